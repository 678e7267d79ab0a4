#pragma once

#include "platform/LogSink.h"
#include "platform/Prompts.h"

#include <QString>

namespace quenza::cli {

// What to do with a file or folder that is already at its destination.
enum class OnExists { Skip, Replace, Ask };

// The policy named on the command line ("skip", "replace", "ask"); none for another text.
std::optional<OnExists> onExistsFromText(const QString &text);

// The prompts of an unattended run. The questions the window would ask about existing files and
// folders are answered by the policy: a folder is merged, a file of the same name is skipped or
// replaced; with Ask each question is put on the terminal. Messages go to `log` as lines and are
// answered with their escape button; any other question gets its escape choice, and says so.
class PolicyPrompts final : public Prompts {
public:
    PolicyPrompts(OnExists policy, LogSink &log);

    PromptButton messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                            PromptIcon icon) override;
    PromptButton messageDialog(const QString &text, DialogType type, PromptButtons buttons) override;
    int question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) override;
    std::optional<QString> browseForFolder(const QString &caption, const QString &startDirectory) override;
    std::optional<QString> saveFile(const FileDialogOptions &options) override;
    std::optional<QString> openFile(const FileDialogOptions &options) override;

private:
    int askOnTerminal(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice);

    OnExists m_policy;
    LogSink &m_log;
};

} // namespace quenza::cli
