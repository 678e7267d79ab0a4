/*
 * Decides which Prompts object is current and converts filter texts and button sets. prompts()
 * consults one shared pointer, which ScopedPrompts sets and later restores, and falls back to a
 * QtPrompts built on first need. Nested ScopedPrompts must end in reverse order, since each puts
 * back the pointer it found.
 */
#include "platform/Prompts.h"

#include "platform/QtPrompts.h"

namespace quenza {

namespace {

// Returns a reference to the pointer so that ScopedPrompts can assign through it; null means that
// nothing is installed.
Prompts *&installedPrompts() {
    static Prompts *installed = nullptr;
    return installed;
}

} // namespace

Prompts &prompts() {
    if (Prompts *installed = installedPrompts())
        return *installed;
    static QtPrompts dialogs;
    return dialogs;
}

ScopedPrompts::ScopedPrompts(Prompts &replacement)
    : m_previous(installedPrompts()) {
    installedPrompts() = &replacement;
}

ScopedPrompts::~ScopedPrompts() {
    installedPrompts() = m_previous;
}

QStringList filtersFromPipeText(const QString &pipeText) {
    const QStringList parts = pipeText.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs and drops a last description without a mask. "Log|*.log;*.txt"
    // gives "Log (*.log *.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts.at(i + 1).trimmed();
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts.at(i).trimmed() + QStringLiteral(" (") + masks + QLatin1Char(')'));
    }
    return filters;
}

QString buttonName(PromptButton button) {
    switch (button) {
    case PromptButton::None:
        return QStringLiteral("None");
    case PromptButton::Ok:
        return QStringLiteral("Ok");
    case PromptButton::Cancel:
        return QStringLiteral("Cancel");
    case PromptButton::Yes:
        return QStringLiteral("Yes");
    case PromptButton::No:
        return QStringLiteral("No");
    case PromptButton::Abort:
        return QStringLiteral("Abort");
    case PromptButton::Retry:
        return QStringLiteral("Retry");
    case PromptButton::Ignore:
        return QStringLiteral("Ignore");
    case PromptButton::YesToAll:
        return QStringLiteral("YesToAll");
    case PromptButton::NoToAll:
        return QStringLiteral("NoToAll");
    case PromptButton::Close:
        return QStringLiteral("Close");
    case PromptButton::Help:
        return QStringLiteral("Help");
    }
    return QStringLiteral("Unknown");
}

QList<PromptButton> buttonList(PromptButtons buttons) {
    QList<PromptButton> list;
    // Starts at bit 1, so None is never listed, and stops at Help: a button with a higher bit
    // would need a new bound here.
    for (unsigned bit = 1; bit <= unsigned(PromptButton::Help); bit <<= 1) {
        if (buttons.testFlag(PromptButton(bit)))
            list.append(PromptButton(bit));
    }
    return list;
}

PromptButton escapeButton(PromptButtons buttons) {
    if (buttons.testFlag(PromptButton::Cancel))
        return PromptButton::Cancel;
    if (buttons.testFlag(PromptButton::No))
        return PromptButton::No;
    const QList<PromptButton> list = buttonList(buttons);
    return list.isEmpty() ? PromptButton::Ok : list.constFirst();
}

} // namespace quenza
