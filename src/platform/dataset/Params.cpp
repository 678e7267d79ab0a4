/*
 * Finds the :name placeholders in a command text and keeps a parameter list in step with them.
 * rebuildFrom scans the text and carries over parameters that are still used, found by name
 * without regard to case, as in every search here.
 */
#include "platform/dataset/Params.h"

#include "platform/Errors.h"

namespace quenza::dataset {

namespace {

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// One pass that skips quoted text. A doubled quote inside a literal closes and reopens it at once,
// so the scan stays in step.
QStringList ParamList::placeholderNames(const QString &commandText) {
    QStringList names;
    QChar quote;
    const qsizetype length = commandText.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = commandText.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        if (i + 1 < length && commandText.at(i + 1) == QLatin1Char(':')) {
            ++i; // "::" is a literal colon
            continue;
        }
        // A colon right after a name character starts no placeholder, so 12:30 yields none.
        if (i > 0 && isNameCharacter(commandText.at(i - 1)))
            continue;
        qsizetype end = i + 1;
        while (end < length && isNameCharacter(commandText.at(end)))
            ++end;
        if (end == i + 1)
            continue;
        const QString name = commandText.mid(i + 1, end - i - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
        // Stops on the name's last character, because the loop's own step then moves to the one
        // after it.
        i = end - 1;
    }
    return names;
}

// The order follows the text. A kept parameter retains its value, type, direction and old
// spelling; one no longer mentioned is dropped.
void ParamList::rebuildFrom(const QString &commandText) {
    QList<Param> rebuilt;
    for (const QString &name : placeholderNames(commandText)) {
        if (const Param *previous = find(name))
            rebuilt.append(*previous);
        else
            rebuilt.append({name, QVariant(), FieldType::String, ParamDirection::Input});
    }
    m_params = std::move(rebuilt);
}

// The pointer leads into the list, so it must not be kept across a rebuild or an append.
Param *ParamList::find(const QString &name) {
    for (Param &param : m_params)
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    return nullptr;
}

const Param *ParamList::find(const QString &name) const {
    return const_cast<ParamList *>(this)->find(name);
}

Param &ParamList::byName(const QString &name) {
    if (Param *param = find(name))
        return *param;
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void ParamList::set(const Param &param) {
    if (Param *existing = find(param.name))
        *existing = param;
    else
        m_params.append(param);
}

} // namespace quenza::dataset
