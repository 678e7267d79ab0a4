/*
 * Stands in for the user when code under test opens prompts. The answer functions append
 * expectations to one queue, and the overridden prompt functions each build a ShownPrompt and hand
 * it to take(), which compares it with the front of that queue alone. A match consumes the entry;
 * a mismatch adds a non-fatal test failure and the prompt function returns its escape value, so
 * the code under test keeps running. The script must therefore be filled in the order the prompts
 * will appear, before they are shown.
 */
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace quenza::test {

namespace {

QStringList namesOf(PromptButtons buttons) {
    QStringList names;
    for (PromptButton button : buttonList(buttons))
        names.append(buttonName(button));
    return names;
}

// Builds the prompt's part of a failure message, for example: message box "Desea guardarlos?"
// (caption "Notas", buttons Yes/No). File and folder dialogs have no text, so theirs shows empty
// quotes and the caption identifies them.
std::string describe(const ShownPrompt &prompt) {
    QString description = kindName(prompt.kind) + QStringLiteral(" \"") + prompt.text +
                          QStringLiteral("\" (caption \"") + prompt.caption + QStringLiteral("\"");
    if (!prompt.buttons.isEmpty())
        description += QStringLiteral(", buttons ") + prompt.buttons.join(QLatin1Char('/'));
    description += QLatin1Char(')');
    return description.toStdString();
}

} // namespace

QString kindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::MessageBox:
        return QStringLiteral("message box");
    case PromptKind::MessageDialog:
        return QStringLiteral("message dialog");
    case PromptKind::Question:
        return QStringLiteral("question");
    case PromptKind::BrowseForFolder:
        return QStringLiteral("folder browser");
    case PromptKind::SaveFile:
        return QStringLiteral("save dialog");
    case PromptKind::OpenFile:
        return QStringLiteral("open dialog");
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new kind is not handled above.
    return QStringLiteral("prompt");
}

ScriptedPrompts &ScriptedPrompts::answerMessageBox(PromptButton answer, const QString &textPart) {
    return expect(PromptKind::MessageBox, textPart, answer);
}

ScriptedPrompts &ScriptedPrompts::answerMessageDialog(PromptButton answer, const QString &textPart) {
    return expect(PromptKind::MessageDialog, textPart, answer);
}

ScriptedPrompts &ScriptedPrompts::answerQuestion(const QString &choice, const QString &textPart) {
    return expect(PromptKind::Question, textPart, choice);
}

// An empty optional is a valid scripted answer: it is handed back unchanged, as a prompt that
// returned no folder.
ScriptedPrompts &ScriptedPrompts::answerBrowseForFolder(std::optional<QString> folder, const QString &captionPart) {
    return expect(PromptKind::BrowseForFolder, captionPart, std::move(folder));
}

ScriptedPrompts &ScriptedPrompts::answerSaveFile(std::optional<QString> path, const QString &captionPart) {
    return expect(PromptKind::SaveFile, captionPart, std::move(path));
}

ScriptedPrompts &ScriptedPrompts::answerOpenFile(std::optional<QString> path, const QString &captionPart) {
    return expect(PromptKind::OpenFile, captionPart, std::move(path));
}

// The kind fixes which alternative the answer holds: a button for message boxes and dialogs, a
// string for questions, an optional string for folders and files. The std::get calls below rely on
// this pairing and would throw if it were broken.
ScriptedPrompts &ScriptedPrompts::expect(PromptKind kind, const QString &part, Answer answer) {
    m_script.push_back({kind, part, std::move(answer)});
    return *this;
}

// Reads the queue without emptying it, so a second call reports the same leftovers again.
void ScriptedPrompts::expectUsedUp() const {
    for (const Expected &expected : m_script)
        ADD_FAILURE() << "Scripted " << kindName(expected.kind).toStdString() << " \"" << expected.part.toStdString()
                      << "\" was never shown";
}

const ScriptedPrompts::Answer *ScriptedPrompts::take(const ShownPrompt &prompt) {
    // Recorded before any check, so that shown() also holds the prompts that fail below.
    m_shown.append(prompt);
    const bool textual = prompt.kind == PromptKind::MessageBox || prompt.kind == PromptKind::MessageDialog ||
                         prompt.kind == PromptKind::Question;
    const QString &matched = textual ? prompt.text : prompt.caption;
    if (m_script.empty()) {
        ADD_FAILURE() << "Unexpected " << describe(prompt) << "; the script is used up";
        return nullptr;
    }
    const Expected &next = m_script.front();
    // The entry stays at the front after a mismatch. A later prompt that fits can still take it;
    // otherwise every following prompt fails against it and expectUsedUp() reports it too.
    if (next.kind != prompt.kind || !matched.contains(next.part)) {
        ADD_FAILURE() << "Unexpected " << describe(prompt) << "; the script expects a "
                      << kindName(next.kind).toStdString() << " containing \"" << next.part.toStdString() << "\"";
        return nullptr;
    }
    // The answer is moved into the member before pop_front() destroys its entry, so the returned
    // pointer does not refer into the queue. The next successful take() overwrites it.
    m_taken = std::move(m_script.front().answer);
    m_script.pop_front();
    return &m_taken;
}

PromptButton ScriptedPrompts::pressedButton(const ShownPrompt &prompt, PromptButtons buttons) {
    const Answer *answer = take(prompt);
    if (!answer)
        return escapeButton(buttons);
    const PromptButton pressed = std::get<PromptButton>(*answer);
    // The entry is already consumed at this point. A scripted Yes for a prompt offering just Ok
    // fails the test, returns the escape button, and leaves the next prompt to the next entry.
    if (!buttons.testFlag(pressed)) {
        ADD_FAILURE() << "Scripted answer " << buttonName(pressed).toStdString() << " is not offered by "
                      << describe(prompt);
        return escapeButton(buttons);
    }
    return pressed;
}

PromptButton ScriptedPrompts::messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                                         PromptIcon icon) {
    // An empty set becomes Ok before the prompt is built, so the record lists that button and a
    // scripted Ok counts as offered.
    if (buttons == PromptButtons())
        buttons = PromptButton::Ok;
    return pressedButton(
        {.kind = PromptKind::MessageBox, .caption = caption, .text = text, .buttons = namesOf(buttons), .icon = icon},
        buttons);
}

PromptButton ScriptedPrompts::messageDialog(const QString &text, DialogType type, PromptButtons buttons) {
    if (buttons == PromptButtons())
        buttons = PromptButton::Ok;
    return pressedButton(
        {.kind = PromptKind::MessageDialog, .text = text, .buttons = namesOf(buttons), .dialogType = type}, buttons);
}

int ScriptedPrompts::question(const QString &caption, const QString &text, const QStringList &choices,
                              int escapeChoice) {
    ShownPrompt prompt{.kind = PromptKind::Question,
                       .caption = caption,
                       .text = text,
                       .buttons = choices,
                       .icon = PromptIcon::Question};
    const Answer *answer = take(prompt);
    if (!answer)
        return escapeChoice;
    const QString &choice = std::get<QString>(*answer);
    // The scripted choice must equal a whole entry, including case. With the choices "Todas" and
    // "Ninguna", the answer "Ninguna" returns 1; a missing one gives -1, which is turned into a
    // failure and the escape choice.
    const qsizetype index = choices.indexOf(choice);
    if (index < 0) {
        ADD_FAILURE() << "Scripted choice \"" << choice.toStdString() << "\" is not offered by " << describe(prompt);
        return escapeChoice;
    }
    return int(index);
}

std::optional<QString> ScriptedPrompts::browseForFolder(const QString &caption, const QString &startDirectory) {
    const Answer *answer =
        take({.kind = PromptKind::BrowseForFolder, .caption = caption, .directory = startDirectory});
    // The caller sees an empty optional both for a scripted one and for an unmatched prompt; the
    // unmatched one has also failed the test in take().
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<QString> ScriptedPrompts::saveFile(const FileDialogOptions &options) {
    // The filters are stored as buttons, so a failure message lists them after the caption, joined
    // with slashes.
    const Answer *answer = take({.kind = PromptKind::SaveFile,
                                               .caption = options.caption,
                                               .buttons = options.filters,
                                               .directory = options.directory,
                                               .file = options});
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<QString> ScriptedPrompts::openFile(const FileDialogOptions &options) {
    const Answer *answer = take({.kind = PromptKind::OpenFile,
                                               .caption = options.caption,
                                               .buttons = options.filters,
                                               .directory = options.directory,
                                               .file = options});
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

} // namespace quenza::test
