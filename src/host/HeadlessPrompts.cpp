/*
 * Answers prompts when no user is present, without waiting for input. Message boxes and dialogs
 * share answerUnattended, which sends errors to the unattended error report and other text to
 * tell. The question and the folder and file dialogs print through tell and return their refusal
 * value at once.
 */
#include "host/HeadlessPrompts.h"

#include "platform/UnattendedErrors.h"

#include <cstdio>

namespace quenza::host {

namespace {

void tell(const QString &what, const QString &caption, const QString &text) {
    std::fprintf(stderr, "quenza-host: %s [%s]: %s\n", what.toLocal8Bit().constData(),
                 caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

PromptButton answerUnattended(const QString &caption, const QString &text, PromptButtons buttons, bool isError) {
    if (isError)
        unattended::reportError(QStringLiteral("M"), caption, text);
    else
        tell(QStringLiteral("message"), caption, text);
    // An empty button set counts as a lone Ok, so escapeButton has a button to choose from.
    return escapeButton(buttons == PromptButtons() ? PromptButtons(PromptButton::Ok) : buttons);
}

} // namespace

PromptButton HeadlessPrompts::messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                                         PromptIcon icon) {
    return answerUnattended(caption, text, buttons, icon == PromptIcon::Error);
}

PromptButton HeadlessPrompts::messageDialog(const QString &text, DialogType type, PromptButtons buttons) {
    return answerUnattended(QString(), text, buttons, type == DialogType::Error);
}

// The choices are neither printed nor checked; escapeChoice goes back unchanged, so it must be a
// value the caller handles.
int HeadlessPrompts::question(const QString &caption, const QString &text, const QStringList &, int escapeChoice) {
    tell(QStringLiteral("question left unanswered"), caption, text);
    return escapeChoice;
}

// A closed browser gives nullopt, which callers can tell apart from an empty path.
std::optional<QString> HeadlessPrompts::browseForFolder(const QString &caption, const QString &) {
    tell(QStringLiteral("folder browser closed"), caption, QString());
    return std::nullopt;
}

std::optional<QString> HeadlessPrompts::saveFile(const FileDialogOptions &options) {
    tell(QStringLiteral("save dialog closed"), options.caption, QString());
    return std::nullopt;
}

std::optional<QString> HeadlessPrompts::openFile(const FileDialogOptions &options) {
    tell(QStringLiteral("open dialog closed"), options.caption, QString());
    return std::nullopt;
}

} // namespace quenza::host
