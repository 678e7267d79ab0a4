#pragma once

#include "platform/Prompts.h"

namespace quenza {

// The prompts a person sees: Qt message boxes, file dialogs and progress dialogs, modal and
// parented to the application's owner window so that they belong to the host's frame.
class QtPrompts final : public Prompts {
public:
    PromptButton messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                            PromptIcon icon) override;
    PromptButton messageDialog(const QString &text, DialogType type, PromptButtons buttons) override;
    int question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) override;
    std::optional<QString> browseForFolder(const QString &caption, const QString &startDirectory) override;
    std::optional<QString> saveFile(const FileDialogOptions &options) override;
    std::optional<QString> openFile(const FileDialogOptions &options) override;
};

} // namespace quenza
