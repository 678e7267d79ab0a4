/*
 * Shows the prompts as modal Qt dialogs and translates between the module's own types and Qt's.
 * Message boxes turn the button set into Qt buttons through one table and turn the clicked button
 * back through the same table. File and folder dialogs start in a folder that exists, take their
 * options from prepare() and all end in runFileDialog(), which reduces the outcome to a path or
 * nothing. Each call builds its dialog on the stack, so nothing is kept between calls.
 */
#include "platform/QtPrompts.h"

#include "platform/Application.h"
#include "platform/DialogOwner.h"
#include "platform/LineBreaks.h"
#include "platform/SpanishDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <utility>

namespace quenza {

namespace {

// Searched in both directions by toStandard() and fromStandard(). Each value appears once per
// column, so a button survives the round trip; a new PromptButton needs a row here.
constexpr std::array<std::pair<PromptButton, QMessageBox::StandardButton>, 12> standardButtons{{
    {PromptButton::Ok, QMessageBox::Ok},
    {PromptButton::Cancel, QMessageBox::Cancel},
    {PromptButton::Yes, QMessageBox::Yes},
    {PromptButton::No, QMessageBox::No},
    {PromptButton::Abort, QMessageBox::Abort},
    {PromptButton::Retry, QMessageBox::Retry},
    {PromptButton::Ignore, QMessageBox::Ignore},
    {PromptButton::YesToAll, QMessageBox::YesToAll},
    {PromptButton::NoToAll, QMessageBox::NoToAll},
    {PromptButton::Close, QMessageBox::Close},
    {PromptButton::Help, QMessageBox::Help},
    {PromptButton::None, QMessageBox::NoButton},
}};

QMessageBox::StandardButton toStandard(PromptButton button) {
    for (const auto &[own, standard] : standardButtons) {
        if (own == button)
            return standard;
    }
    return QMessageBox::NoButton;
}

// A Qt button outside the table comes back as None.
PromptButton fromStandard(QMessageBox::StandardButton button) {
    for (const auto &[own, standard] : standardButtons) {
        if (standard == button)
            return own;
    }
    return PromptButton::None;
}

QMessageBox::Icon toQtIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

PromptIcon iconOf(DialogType type) {
    switch (type) {
    case DialogType::Warning:
        return PromptIcon::Warning;
    case DialogType::Error:
        return PromptIcon::Error;
    case DialogType::Information:
        return PromptIcon::Information;
    case DialogType::Confirmation:
        return PromptIcon::Question;
    case DialogType::Custom:
        return PromptIcon::None;
    }
    return PromptIcon::None;
}

// The caption of a message dialog when the application has no title.
QString captionOf(DialogType type) {
    switch (type) {
    case DialogType::Warning:
        return QStringLiteral("Advertencia");
    case DialogType::Error:
        return QStringLiteral("Error");
    case DialogType::Information:
        return QStringLiteral("Información");
    case DialogType::Confirmation:
        return QStringLiteral("Confirmación");
    case DialogType::Custom:
        return {};
    }
    return {};
}

QWidget *owner() {
    return dialogParent();
}

// The folder a file dialog opens in: the one asked for, or, when it does not exist (yet), its
// nearest parent that does. Qt would otherwise open the process's working folder with the missing
// folder's name typed in as the file name.
QString existingFolder(const QString &folder) {
    if (folder.isEmpty())
        return folder;
    // Made absolute first, so that a relative folder has parents to climb through.
    QString path = QDir(folder).absolutePath();
    // If only "/data" exists, "/data/logs/old" ends as "/data". The root test is what ends the
    // loop when not even the root is a folder, since a root is its own parent.
    while (!QFileInfo(path).isDir() && !QDir(path).isRoot())
        path = QFileInfo(path).path();
    return path;
}

// Applies the options that saving and opening share; the callers set the accept and file modes
// beforehand.
void prepare(QFileDialog &dialog, const FileDialogOptions &options) {
    if (!options.filters.isEmpty()) {
        dialog.setNameFilters(options.filters);
        // The filters must be set before one can be selected. An index outside the list falls back
        // to the first filter.
        dialog.selectNameFilter(options.filters.value(options.selectedFilter, options.filters.constFirst()));
    }
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
}

std::optional<QString> runFileDialog(QFileDialog &dialog) {
    speakSpanish(dialog);
    // An accepted dialog without a selection counts as cancelled, which also keeps constFirst()
    // below from meeting an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

PromptButton QtPrompts::messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                                   PromptIcon icon) {
    // Gives the box a button of its own, and the same one that escapeButton() names for an empty
    // set.
    if (buttons == PromptButtons())
        buttons = PromptButton::Ok;
    // Starts without buttons because the loop below adds them one by one.
    QMessageBox box(toQtIcon(icon), caption, withLineFeeds(text), QMessageBox::NoButton, owner());
    box.setObjectName(QStringLiteral("DlgMensaje"));
    for (PromptButton button : buttonList(buttons))
        box.addButton(toStandard(button));
    // Has to follow the loop, as button() finds only buttons already added. For Yes and No,
    // pressing Esc then answers No.
    box.setEscapeButton(box.button(toStandard(escapeButton(buttons))));
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // The fallback gives the same answer as Esc when Qt reports no clicked button.
    return clicked ? fromStandard(box.standardButton(clicked)) : escapeButton(buttons);
}

// Only picks the caption and icon; the handling of an empty button set and of Esc comes from
// messageBox().
PromptButton QtPrompts::messageDialog(const QString &text, DialogType type, PromptButtons buttons) {
    const QString title = Application::instance().title();
    return messageBox(text, title.isEmpty() ? captionOf(type) : title, buttons, iconOf(type));
}

int QtPrompts::question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) {
    QMessageBox box(QMessageBox::Question, caption, withLineFeeds(text), QMessageBox::NoButton, owner());
    box.setObjectName(QStringLiteral("DlgPregunta"));
    QList<QAbstractButton *> buttons; // in the order of the choices
    // The action role does not tell Qt which button means cancel, so the escape button is set
    // explicitly below.
    for (const QString &choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::ActionRole));
    // A value outside the list, such as -1, is allowed: no button is tied to Esc, and the value
    // serves only as the result when no choice was pressed.
    if (escapeChoice >= 0 && escapeChoice < buttons.size())
        box.setEscapeButton(buttons.at(escapeChoice));
    box.exec();
    // The position in `buttons` is the index of the choice. A click on none of them, or no click
    // at all, gives -1 and so escapeChoice.
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    return pressed < 0 ? escapeChoice : int(pressed);
}

std::optional<QString> QtPrompts::browseForFolder(const QString &caption, const QString &startDirectory) {
    QFileDialog dialog(owner(), caption, existingFolder(startDirectory));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, so the two settings belong together.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runFileDialog(dialog);
}

std::optional<QString> QtPrompts::saveFile(const FileDialogOptions &options) {
    QFileDialog dialog(owner(), options.caption, existingFolder(options.directory));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet, as saving a new file requires.
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, options);
    return runFileDialog(dialog);
}

std::optional<QString> QtPrompts::openFile(const FileDialogOptions &options) {
    QFileDialog dialog(owner(), options.caption, existingFolder(options.directory));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the answer to a single file that is already there.
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog, options);
    return runFileDialog(dialog);
}

} // namespace quenza
