#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenza {

// The buttons a message box or message dialog can offer; the answer is the one that was pressed.
enum class PromptButton : unsigned {
    None = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    YesToAll = 1u << 7,
    NoToAll = 1u << 8,
    Close = 1u << 9,
    Help = 1u << 10,
};
Q_DECLARE_FLAGS(PromptButtons, PromptButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PromptButtons)

// The icon of a message box.
enum class PromptIcon { None, Information, Warning, Error, Question };

// The kind of a message dialog: it chooses the icon, and the caption when the dialog has none.
enum class DialogType { Warning, Error, Information, Confirmation, Custom };

// What a file dialog starts with. Filters are Qt name filters ("Archivo de log (*.log)"); see
// filtersFromPipeText() for the "description|mask|description|mask" form.
struct FileDialogOptions {
    QString caption{};
    QString directory{};     // the folder shown first; empty: the current folder
    QString fileName{};      // the name proposed in the name box
    QStringList filters{};   // shown in this order
    int selectedFilter = 0;  // index into filters
    QString defaultSuffix{}; // added to a typed name without extension ("log", without the dot)
};

// Turns "Archivo de log [*.log]|*.log|Todos los archivos [*.*]|*.*" into Qt name filters, one per
// description and mask pair; a mask list separated by ';' becomes a space-separated one.
QStringList filtersFromPipeText(const QString &pipeText);

// A short name of a button for logs and test reports ("Yes", "Cancel").
QString buttonName(PromptButton button);

// The buttons of a set, in the order of PromptButton.
QList<PromptButton> buttonList(PromptButtons buttons);

// The answer of a message box closed without pressing a button: Cancel, else No, else the first
// button offered (Ok when none is).
PromptButton escapeButton(PromptButtons buttons);

// Every message box, question, folder browser and file dialog of the module goes through this
// interface, so that forms stay testable: the Qt implementation shows real dialogs, the test one
// answers from a script. Every call blocks until the user answers, as the dialogs are modal.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with the given caption, buttons and icon. Returns the pressed button, or the
    // escape button (Cancel, No, or the only button) when the box is closed otherwise.
    virtual PromptButton messageBox(const QString &text, const QString &caption, PromptButtons buttons,
                                    PromptIcon icon) = 0;

    // A message dialog: the caption is the application title, the icon follows the type.
    virtual PromptButton messageDialog(const QString &text, DialogType type, PromptButtons buttons) = 0;

    // A question with buttons of its own ("Reemplazar", "Omitir todos", ...). Returns the index of
    // the pressed choice, or escapeChoice when the dialog is closed without one.
    virtual int question(const QString &caption, const QString &text, const QStringList &choices, int escapeChoice) = 0;

    // A folder browser showing only folders. Empty when cancelled.
    virtual std::optional<QString> browseForFolder(const QString &caption, const QString &startDirectory) = 0;

    // Save and open dialogs. Empty when cancelled. A save dialog asks before replacing a file.
    virtual std::optional<QString> saveFile(const FileDialogOptions &options) = 0;
    virtual std::optional<QString> openFile(const FileDialogOptions &options) = 0;
};

// The process-wide prompts that forms use; a QtPrompts unless another one is installed.
Prompts &prompts();

// Makes `replacement` current for the lifetime of this object and restores the previous one; the
// replacement must outlive it.
class ScopedPrompts final {
public:
    explicit ScopedPrompts(Prompts &replacement);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts &) = delete;
    ScopedPrompts &operator=(const ScopedPrompts &) = delete;

private:
    Prompts *m_previous;
};

} // namespace quenza
