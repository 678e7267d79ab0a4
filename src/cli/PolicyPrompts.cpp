/*
 * Answers the prompts of the operations without windows, writing each message and question to the
 * log. Message boxes get their escape button and file or folder choosers get no selection,
 * whatever the policy. Only question consults the policy: Ask reads the answer from standard
 * input, while Skip and Replace answer the two known captions and leave other questions to the
 * escape choice.
 */
#include "cli/PolicyPrompts.h"

#include "platform/Shell.h"

#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// question compares these with the caption it receives, character for character; if the wording
// differs from the asker's, the policy no longer applies and the escape choice is returned.
const QString mergeCaption = u"Confirmar combinación de carpetas"_s;
const QString replaceCaption = u"Confirmar reemplazo de archivo"_s;

} // namespace

// The match is exact and case-sensitive: "Skip" or an empty text gives nullopt, leaving the caller
// to decide.
std::optional<OnExists> onExistsFromText(const QString &text) {
    if (text == u"skip")
        return OnExists::Skip;
    if (text == u"replace")
        return OnExists::Replace;
    if (text == u"ask")
        return OnExists::Ask;
    return std::nullopt;
}

PolicyPrompts::PolicyPrompts(OnExists policy, LogSink &log)
    : m_policy(policy)
    , m_log(log) {}

PromptButton PolicyPrompts::messageBox(const QString &text, const QString &caption, PromptButtons buttons, PromptIcon) {
    m_log.append(caption.isEmpty() ? text : caption + u": "_s + text);
    return escapeButton(buttons);
}

PromptButton PolicyPrompts::messageDialog(const QString &text, DialogType, PromptButtons buttons) {
    m_log.append(text);
    return escapeButton(buttons);
}

int PolicyPrompts::question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) {
    if (m_policy == OnExists::Ask)
        return askOnTerminal(caption, text, choices, escapeChoice);
    QString answer;
    if (caption == mergeCaption)
        answer = mergeFolderChoices().at(0); // "Combinar": each file of the same name is asked about next
    else if (caption == replaceCaption)
        answer = replaceFileChoices().at(m_policy == OnExists::Replace ? 1 : 3); // "Reemplazar todos" / "Omitir todos"
    // The answer is looked up by its text, so the result is an index into the caller's own
    // `choices`, whatever their order. An unknown caption or an answer not offered gives -1 and
    // falls back to escapeChoice.
    const qsizetype index = answer.isEmpty() ? -1 : choices.indexOf(answer);
    if (index < 0) {
        m_log.append(u"%1: %2 — sin respuesta en una ejecución desatendida: %3"_s.arg(caption, text,
                                                                                      choices.value(escapeChoice)));
        return escapeChoice;
    }
    m_log.append(u"%1: %2 — %3"_s.arg(caption, text, answer));
    return int(index);
}

int PolicyPrompts::askOnTerminal(const QString &caption, const QString &text, const QStringList &choices,
                                 int escapeChoice) {
    // Through the log, which takes the progress line away first.
    m_log.append(caption);
    for (const QString &line : text.split(u'\n'))
        m_log.append(line);
    for (qsizetype i = 0; i < choices.size(); ++i)
        m_log.append(u"  %1) %2"_s.arg(i + 1).arg(choices.at(i)));
    for (;;) {
        m_log.append(u"Respuesta (1-%1):"_s.arg(choices.size()));
        // std::cin keeps what it read ahead for the next question.
        std::string line;
        // At the end of input no answer can come any more, so the escape choice ends a loop that
        // would otherwise repeat forever.
        if (!std::getline(std::cin, line))
            return escapeChoice;
        bool number = false;
        const int chosen = QString::fromStdString(line).trimmed().toInt(&number);
        // Choices are shown from 1 but returned from 0: "2" returns 1. Text that is not a number,
        // "0" or a number past the last choice asks again.
        if (number && chosen >= 1 && chosen <= choices.size())
            return chosen - 1;
    }
}

// No value stands for a chooser closed without a selection; unlike the questions, this leaves no
// line in the log.
std::optional<QString> PolicyPrompts::browseForFolder(const QString &, const QString &) {
    return std::nullopt;
}

std::optional<QString> PolicyPrompts::saveFile(const FileDialogOptions &) {
    return std::nullopt;
}

std::optional<QString> PolicyPrompts::openFile(const FileDialogOptions &) {
    return std::nullopt;
}

} // namespace quenza::cli
