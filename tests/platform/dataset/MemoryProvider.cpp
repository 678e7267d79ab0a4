/*
 * Plays the server side of a dataset: it keeps one table in memory and answers the provider calls
 * that fetch records, apply a delta and re-read rows. A call comes in through invoke, which
 * records it, checks the provider name and picks the request; rows are found by their key columns.
 * Applied changes alter the same public table that later fetches read, so tests can look at it or
 * change it directly between calls.
 */
#include "MemoryProvider.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/automation/ProviderProtocol.h"

namespace quenza::test {

using namespace dataset;

MemoryProvider::MemoryProvider(QString providerName, DataPacket initial)
    : table(std::move(initial))
    , m_providerName(std::move(providerName)) {}

QVariant MemoryProvider::invoke(const QString &method, QVariantList &arguments) {
    // The call is recorded before the name is checked, so calls that end in an error are listed
    // too.
    calls.append(method);
    if (arguments.value(0).toString() != m_providerName)
        throw Error(QStringLiteral("Provider not found: %1").arg(arguments.value(0).toString()));
    if (method == QLatin1String(automation::provider::GetRecords)) {
        lastCommandText = arguments.value(4).toString();
        lastParams = paramsFromVariant(arguments.value(5));
        // Results beside the return value go back through the argument list: the row count in
        // position 2 here, the error count in position 3 for updates. The caller must therefore
        // pass lists long enough to hold them.
        arguments[2] = int(table.rows.size());
        return table.toBytes();
    }
    if (method == QLatin1String(automation::provider::ApplyUpdates)) {
        const QList<UpdateError> errors = apply(Delta::fromBytes(arguments.value(1).toByteArray()));
        arguments[3] = int(errors.size());
        return updateErrorsToBytes(errors);
    }
    if (method == QLatin1String(automation::provider::RowRequest)) {
        const DataPacket asked = DataPacket::fromBytes(arguments.value(1).toByteArray());
        // Rows no longer in the table are left out, so the answer may hold fewer rows than were
        // asked for, or none.
        DataPacket current;
        current.fields = table.fields;
        for (const QVariantList &row : asked.rows) {
            if (const int found = rowByKey(row); found >= 0)
                current.rows.append(table.rows.at(found));
        }
        return current.toBytes();
    }
    throw Error(QStringLiteral("Unknown method %1").arg(method));
}

// Compares key columns only and returns the first match, or -1. Other columns changed meanwhile do
// not prevent a match.
int MemoryProvider::rowByKey(const QVariantList &values) const {
    for (int row = 0; row < table.rows.size(); ++row) {
        bool same = true;
        for (int column = 0; column < table.fields.size(); ++column)
            if (table.fields[column].key && table.rows[row][column] != values.value(column))
                same = false;
        if (same)
            return row;
    }
    return -1;
}

// Each record is handled by itself: a refused one adds an error with its index in the delta, and
// the others are still applied, with no rollback.
QList<UpdateError> MemoryProvider::apply(const Delta &delta) {
    QList<UpdateError> errors;
    const auto refuses = [&](const QVariantList &values) {
        // An empty text turns refusal off. Otherwise a whole value must equal it; a part of a
        // longer text does not count.
        return !refusedText.isEmpty() && values.contains(QVariant(refusedText));
    };
    for (int index = 0; index < delta.records.size(); ++index) {
        const DeltaRecord &record = delta.records[index];
        switch (record.kind) {
        case UpdateKind::Insert:
            if (rowByKey(record.newValues) >= 0)
                errors.append({index, QStringLiteral("UNIQUE constraint failed"), 19});
            else if (refuses(record.newValues))
                errors.append({index, QStringLiteral("value refused"), 1});
            else
                table.rows.append(record.newValues);
            break;
        case UpdateKind::Modify: {
            // The old values identify the row, since an unchanged key is unassigned in the new
            // ones.
            const int row = rowByKey(record.oldValues);
            if (row < 0) {
                errors.append({index, QStringLiteral("Record not found or changed by another user"), 2});
                break;
            }
            // Changes go into a copy first, so a refused record leaves the table as it was.
            QVariantList changed = table.rows[row];
            for (int column = 0; column < record.newValues.size(); ++column)
                if (!variant::isUnassigned(record.newValues[column]))
                    changed[column] = record.newValues[column];
            if (refuses(changed))
                errors.append({index, QStringLiteral("value refused"), 1});
            else
                table.rows[row] = changed;
            break;
        }
        case UpdateKind::Delete: {
            const int row = rowByKey(record.oldValues);
            if (row < 0)
                errors.append({index, QStringLiteral("Record not found or changed by another user"), 2});
            else
                table.rows.removeAt(row);
            break;
        }
        }
    }
    return errors;
}

} // namespace quenza::test
