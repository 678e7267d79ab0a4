#pragma once

#include "platform/Prompts.h"

namespace quenza::host {

// The prompts of a headless run (--quit-after-screenshot), where no one can answer a dialog: each
// one is written to standard error and answered as if closed (the escape button or choice, no
// folder or file); an error counts as a reported error of the run.
class HeadlessPrompts final : public Prompts {
public:
    PromptButton messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                            PromptIcon icon) override;
    PromptButton messageDialog(const QString &text, DialogType type, PromptButtons buttons) override;
    int question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) override;
    std::optional<QString> browseForFolder(const QString &caption, const QString &startDirectory) override;
    std::optional<QString> saveFile(const FileDialogOptions &options) override;
    std::optional<QString> openFile(const FileDialogOptions &options) override;
};

} // namespace quenza::host
