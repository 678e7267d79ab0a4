#pragma once

#include "platform/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <variant>

namespace quenza::test {

enum class PromptKind { MessageBox, MessageDialog, Question, BrowseForFolder, SaveFile, OpenFile };
QString kindName(PromptKind kind);

// One prompt as the code under test showed it.
struct ShownPrompt {
    PromptKind kind = PromptKind::MessageBox;
    QString caption{};
    QString text{};                         // empty for folder and file dialogs
    QStringList buttons{};                  // button names ("Yes", "No") or the choices of a question
    PromptIcon icon = PromptIcon::None;     // message boxes and dialogs
    std::optional<DialogType> dialogType{}; // message dialogs
    QString directory{};                    // folder and file dialogs: the folder shown first
    FileDialogOptions file{};               // file dialogs
};

// Prompts for tests: answers from a script of expected prompts, in order, and records every prompt
// shown. A prompt that does not match the next scripted one (another kind, or a text that does not
// contain the expected part) fails the test with the prompt's text and gets the escape answer.
// Install it with quenza::ScopedPrompts for the test's scope.
//
//   ScriptedPrompts script;
//   script.answerMessageDialog(PromptButton::Yes, QStringLiteral("Desea guardarlos?"));
//   ScopedPrompts installed(script);
//   ... run the code ...
//   script.expectUsedUp();
class ScriptedPrompts final : public Prompts {
public:
    // `textPart` is looked for in the prompt's text (message boxes, dialogs, questions) or in its
    // caption (folder and file dialogs); empty matches any prompt of the kind.
    ScriptedPrompts &answerMessageBox(PromptButton answer, const QString &textPart = {});
    ScriptedPrompts &answerMessageDialog(PromptButton answer, const QString &textPart = {});
    ScriptedPrompts &answerQuestion(const QString &choice, const QString &textPart = {});
    ScriptedPrompts &answerBrowseForFolder(std::optional<QString> folder, const QString &captionPart = {});
    ScriptedPrompts &answerSaveFile(std::optional<QString> path, const QString &captionPart = {});
    ScriptedPrompts &answerOpenFile(std::optional<QString> path, const QString &captionPart = {});


    // Every prompt shown so far, expected or not, in order.
    const QList<ShownPrompt> &shown() const { return m_shown; }
    // Fails the test when scripted prompts were never shown.
    void expectUsedUp() const;

    PromptButton messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                            PromptIcon icon) override;
    PromptButton messageDialog(const QString &text, DialogType type, PromptButtons buttons) override;
    int question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) override;
    std::optional<QString> browseForFolder(const QString &caption, const QString &startDirectory) override;
    std::optional<QString> saveFile(const FileDialogOptions &options) override;
    std::optional<QString> openFile(const FileDialogOptions &options) override;

private:

    using Answer = std::variant<PromptButton, QString, std::optional<QString>>;
    struct Expected {
        PromptKind kind;
        QString part;
        Answer answer;
    };

    ScriptedPrompts &expect(PromptKind kind, const QString &part, Answer answer);
    // Records the prompt and takes the matching scripted answer, or fails the test and returns
    // null. The answer stays valid until the next call.
    const Answer *take(const ShownPrompt &prompt);
    // The scripted button for a message box or dialog; the escape button when it is not offered.
    PromptButton pressedButton(const ShownPrompt &prompt, PromptButtons buttons);

    std::deque<Expected> m_script;
    Answer m_taken; // the answer take() returned last
    QList<ShownPrompt> m_shown;
};

} // namespace quenza::test
