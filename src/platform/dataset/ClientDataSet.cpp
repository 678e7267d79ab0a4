/*
 * Keeps rows fetched from a remote provider in memory, lets one record at a time be edited, and
 * sends the collected changes back. Loading fills a Storage with records that hold both their
 * present and their fetched values. Edits go into a buffer until post() writes them to the record
 * and gives it a place in the change log; moving the cursor posts a pending edit first.
 * applyUpdates() sends the log as a delta, clears what the server accepted and passes each refusal
 * to the reconcile handler. The state decides whether values are read from the buffer or from the
 * current record.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/Variant.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ProviderProtocol.h"

#include <algorithm>

namespace quenza::dataset {

struct ClientDataSet::Record {
    enum Status { Unmodified, Modified, Inserted };

    // Identifies the record while rows shift through inserts and deletes. Ids start at 1, which
    // leaves 0 free to mean "none" in otherRecordWithKey().
    int id = 0;
    QVariantList values;   // one slot per field, calculated and lookup slots included
    QVariantList original; // data values as fetched; empty for an inserted record
    Status status = Unmodified;
    int order = 0; // place in the change log
};

// Holds everything that belongs to one load. Loading and closing replace the whole object, so
// cursor, buffer, ids and change log start over together.
struct ClientDataSet::Storage {
    QList<Record> records;
    QList<Record> deleted; // fetched records that were deleted, kept for the delta
    // Row index counted from 0, or -1 when there is no record. During an insert it still names the
    // record the cursor was on before.
    int current = -1;
    QVariantList buffer; // the record being edited or inserted
    int insertAt = 0;
    int nextId = 1;
    int nextOrder = 1;
    // Set while onCalcFields runs: it stops the handler from being entered again and lets
    // setValueOf() write calculated fields outside edit mode.
    bool calculating = false;
};

// One entry of the change log: a live record (inserted or modified) or a deleted one.
struct ClientDataSet::Change {
    UpdateKind kind;
    // An id instead of a row, because rows move while applyUpdates() works through its copy of the
    // log.
    int id;
    int order;
};

ClientDataSet::ClientDataSet(QObject *parent)
    : QObject(parent)
    , m_storage(std::make_unique<Storage>()) {}

ClientDataSet::~ClientDataSet() = default;

DatabaseError ClientDataSet::error(const QString &message) const {
    return DatabaseError(objectName().isEmpty() ? message : objectName() + QStringLiteral(": ") + message);
}

void ClientDataSet::setProviderName(const QString &name) {
    if (name == m_providerName)
        return;
    // Closing drops the loaded records together with any changes not yet applied. Setting the name
    // it already has returns above and keeps them.
    close();
    m_providerName = name;
}

void ClientDataSet::setRemoteServer(RemoteServer *server) {
    if (server == m_remoteServer)
        return;
    close();
    m_remoteServer = server;
}

void ClientDataSet::setCommandText(const QString &text) {
    if (text == m_commandText)
        return;
    // An open dataset keeps its records: the new text is used by the next open() or execute(). The
    // parameters are rebuilt to match the text, or removed when it is empty.
    m_commandText = text;
    if (text.isEmpty())
        m_params.clear();
    else
        m_params.rebuildFrom(text);
}

automation::Dispatch &ClientDataSet::server() const {
    if (!m_remoteServer)
        throw error(QStringLiteral("Missing remote server"));
    return m_remoteServer->appServer();
}

// ---- fields ----

Field &ClientDataSet::addField(const FieldDef &definition, FieldKind kind) {
    // Records hold one value slot per field, sized when they are loaded or appended. A field added
    // to an open dataset would have an index beyond the end of the existing records.
    if (active())
        throw error(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (findField(definition.name))
        throw error(QStringLiteral("Duplicate field name '%1'").arg(definition.name));
    // The field's index is its position in m_fields and also its slot in every record's values, so
    // the two must stay in step.
    m_fields.push_back(std::make_unique<Field>(*this, definition, kind, int(m_fields.size())));
    // From here on loadFromPacket() matches packet columns to these fields by name instead of
    // making fields from the packet, and close() keeps them.
    m_persistentFields = true;
    return *m_fields.back();
}

void ClientDataSet::clearFields() {
    if (active())
        throw error(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_fields.clear();
    m_persistentFields = false;
}

Field *ClientDataSet::findField(const QString &name) const {
    for (const auto &field : m_fields)
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

Field &ClientDataSet::fieldByName(const QString &name) const {
    if (Field *field = findField(name))
        return *field;
    throw error(QStringLiteral("Field '%1' not found").arg(name));
}

QVariantList ClientDataSet::dataValues(const QVariantList &values) const {
    // The result is indexed by data field, not by field index. With the fields ID (data), TOTAL
    // (calculated) and NAME (data), the values {7, 30, "Ann"} become {7, "Ann"}. Originals, deltas
    // and setDataValues() use this shorter form.
    QVariantList data;
    for (const auto &field : m_fields)
        if (field->kind() == FieldKind::Data)
            data.append(values.at(field->index()));
    return data;
}

// ---- life cycle ----

void ClientDataSet::setState(DataSetState state) {
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void ClientDataSet::requireActive() const {
    if (!active())
        throw error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientDataSet::requireBrowse() const {
    // Despite the name, an edit or insert in progress passes: just a closed or read-only dataset
    // is refused. Callers that need the pending record stored call checkBrowseMode() themselves.
    requireActive();
    if (m_readOnly)
        throw error(QStringLiteral("Cannot modify a read-only dataset"));
}

void ClientDataSet::open() {
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    if (m_providerName.isEmpty())
        throw error(QStringLiteral("Missing data provider or data packet"));
    // The position of each argument matters, since the values that the server changes come back in
    // the same list. ownerData stands at index 6 and is read from there after the call.
    QVariantList arguments{m_providerName, -1, 0, 0, m_commandText, paramsToVariant(m_params.items()), ownerData};
    QVariant answer = server().invoke(QString::fromLatin1(automation::provider::GetRecords), arguments);
    ownerData = arguments.value(6);
    // An answer may be the packet in bytes or a DataPacket object. Anything else is refused here,
    // before loadFromPacket() touches fields or records.
    if (answer.typeId() != QMetaType::QByteArray && answer.metaType() != QMetaType::fromType<DataPacket>())
        throw error(QStringLiteral("The server answered no data packet for provider %1").arg(m_providerName));
    loadFromPacket(DataPacket::fromVariant(std::move(answer)));
    if (afterOpen)
        afterOpen(*this);
}

void ClientDataSet::execute() {
    if (m_providerName.isEmpty())
        throw error(QStringLiteral("Missing data provider or data packet"));
    QVariantList arguments{m_providerName, m_commandText, paramsToVariant(m_params.items()), ownerData};
    server().invoke(QString::fromLatin1(automation::provider::Execute), arguments);
    // The server may hand back changed parameters at index 2. They replace the present ones just
    // when a list came back, so another kind of value there leaves m_params alone.
    if (arguments.value(2).typeId() == QMetaType::QVariantList)
        m_params.assign(paramsFromVariant(arguments.value(2)));
    ownerData = arguments.value(3);
}

void ClientDataSet::createDataSet() {
    if (m_fields.empty())
        throw error(QStringLiteral("Cannot create a dataset without fields"));
    close();
    DataPacket empty;
    for (const auto &field : m_fields)
        if (field->kind() == FieldKind::Data)
            empty.fields.append(field->definition());
    // Loading a packet without rows brings the dataset into the same state as a fetch that found
    // nothing, with no call to the server.
    loadFromPacket(empty);
}

void ClientDataSet::loadFromPacket(const DataPacket &packet) {
    // The other overload consumes the rows it is given, so the caller's packet is copied first.
    loadFromPacket(DataPacket(packet));
}

void ClientDataSet::loadFromPacket(DataPacket &&packet) {
    if (!m_persistentFields) {
        // The Field objects are made anew, so references to fields from an earlier load end here.
        // Fields added through addField() are kept instead.
        m_fields.clear();
        for (const FieldDef &definition : packet.fields)
            m_fields.push_back(std::make_unique<Field>(*this, definition, FieldKind::Data, int(m_fields.size())));
    }
    // Column of the packet that feeds each field (-1 for calculated and lookup fields).
    std::vector<int> source(m_fields.size(), -1);
    for (const auto &field : m_fields) {
        if (field->kind() != FieldKind::Data)
            continue;
        const auto column = std::find_if(packet.fields.begin(), packet.fields.end(), [&](const FieldDef &def) {
            return def.name.compare(field->fieldName(), Qt::CaseInsensitive) == 0;
        });
        // A persistent data field needs its column in the packet. The reverse is allowed: packet
        // columns without a field are ignored.
        if (column == packet.fields.end())
            throw error(QStringLiteral("Field '%1' not found").arg(field->fieldName()));
        source[std::size_t(field->index())] = int(column - packet.fields.begin());
    }
    // Without calculated or lookup fields a record's data values are all its values: the original
    // shares them until the record is edited.
    const bool onlyData = std::all_of(m_fields.begin(), m_fields.end(),
                                      [](const auto &field) { return field->kind() == FieldKind::Data; });
    // When every field is the packet's column of the same place, each row is coerced where it
    // stands and becomes the record's values, instead of being copied value by value.
    bool samePlaces = onlyData && m_fields.size() == std::size_t(packet.fields.size());
    // For packet columns ID, NAME and fields NAME, ID, source is {1, 0}: the first entry differs
    // from its place, so each row is rearranged value by value.
    for (std::size_t i = 0; samePlaces && i < source.size(); ++i)
        samePlaces = source[i] == int(i);
    auto storage = std::make_unique<Storage>();
    storage->records.reserve(packet.rows.size());
    for (QVariantList &row : packet.rows) {
        Record record;
        record.id = storage->nextId++;
        if (samePlaces && row.size() == packet.fields.size()) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                // Coercing at load brings stored values to their field's type. locate() and
                // lookupValue() rely on this: they coerce just the value they search for.
                QVariant &value = row[i];
                value = m_fields[std::size_t(i)]->coerce(value);
            }
            record.values = std::move(row);
        } else {
            record.values.reserve(qsizetype(m_fields.size()));
            for (const auto &field : m_fields) {
                const int column = source[std::size_t(field->index())];
                record.values.append(column < 0 ? variant::null() : field->coerce(row.at(column)));
            }
        }
        record.original = onlyData ? record.values : dataValues(record.values);
        storage->records.append(std::move(record));
    }
    packet.rows.clear();
    // Pending changes of an earlier load disappear with the old storage.
    m_storage = std::move(storage);
    const bool wasActive = active();
    // The state must be Browse before first() runs: first() refuses a closed dataset, and in Edit
    // or Insert it would post a buffer that went with the old storage.
    setState(DataSetState::Browse);
    if (!wasActive)
        Q_EMIT activeChanged(true);
    Q_EMIT recordsChanged();
    first();
}

DataPacket ClientDataSet::toPacket() const {
    DataPacket packet;
    for (const auto &field : m_fields)
        if (field->kind() == FieldKind::Data)
            packet.fields.append(field->definition());
    // Takes the posted values of the live records: a pending edit is left out, and so are deleted
    // records. Posted changes appear as ordinary rows, without any mark.
    for (const Record &record : m_storage->records)
        packet.rows.append(dataValues(record.values));
    return packet;
}

void ClientDataSet::close() {
    if (!active())
        return;
    if (beforeClose)
        beforeClose(*this);
    // A pending edit is thrown away, not posted, and unapplied changes go with it. The fields are
    // cleared after the storage, so no record outlives the fields that index it.
    m_storage = std::make_unique<Storage>();
    if (!m_persistentFields)
        m_fields.clear();
    m_eof = m_bof = true;
    setState(DataSetState::Inactive);
    Q_EMIT activeChanged(false);
    Q_EMIT recordsChanged();
    if (afterClose)
        afterClose(*this);
}

// ---- cursor ----

int ClientDataSet::recordCount() const {
    return active() ? int(m_storage->records.size()) : 0;
}

int ClientDataSet::recNo() const {
    // Record numbers count from 1. A record being inserted has no row yet and gives 0, as does an
    // empty dataset, where current is -1.
    if (m_state == DataSetState::Insert)
        return 0;
    return m_storage->current + 1;
}

void ClientDataSet::scrolled() {
    // Calculated fields come first, so listeners of currentChanged and the afterScroll handler
    // read values that fit the new record.
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterScroll)
        afterScroll(*this);
}

void ClientDataSet::setRecNo(int recNo) {
    requireActive();
    // Posting comes before the range check because it can add a record. With 3 records and a
    // pending append, setRecNo(4) posts the new one and then finds row 4 valid.
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        return;
    m_storage->current = recNo - 1;
    m_bof = m_eof = false;
    scrolled();
}

void ClientDataSet::first() {
    requireActive();
    checkBrowseMode();
    m_storage->current = m_storage->records.isEmpty() ? -1 : 0;
    m_bof = true;
    // Both flags are true together on an empty dataset, so a loop that runs until eof ends without
    // a pass.
    m_eof = m_storage->records.isEmpty();
    scrolled();
}

void ClientDataSet::last() {
    requireActive();
    checkBrowseMode();
    m_storage->current = int(m_storage->records.size()) - 1;
    m_eof = true;
    m_bof = m_storage->records.isEmpty();
    scrolled();
}

void ClientDataSet::next() {
    requireActive();
    checkBrowseMode();
    if (m_storage->current + 1 < m_storage->records.size()) {
        ++m_storage->current;
        m_bof = false;
        scrolled();
    } else {
        // Eof is reached by trying to move past the last record, not by standing on it. With 2
        // records, the first next() moves to row 1 and the second leaves the cursor there and sets
        // m_eof, so a loop sees both records. No scroll is reported for that step.
        m_eof = true;
    }
}

void ClientDataSet::prior() {
    requireActive();
    checkBrowseMode();
    if (m_storage->current > 0) {
        --m_storage->current;
        m_eof = false;
        scrolled();
    } else {
        // The mirror of next(): the cursor stays on the first record, and just the flag tells that
        // the start was reached.
        m_bof = true;
    }
}

bool ClientDataSet::locate(const QStringList &fieldNames, const QVariantList &values, bool caseInsensitive,
                           bool partialKey) {
    requireActive();
    checkBrowseMode();
    std::vector<const Field *> fields;
    // Names are resolved before the search, so an unknown field raises an error even when there
    // are no records.
    for (const QString &name : fieldNames)
        fields.push_back(&fieldByName(name));
    const auto matches = [&](const Record &record) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QVariant &have = record.values.at(fields[i]->index());
            const QVariant want = values.value(qsizetype(i));
            // An empty wanted value matches an empty stored value and nothing else, also with
            // partialKey, where an empty prefix would otherwise fit every text.
            if (variant::isEmpty(want) || variant::isEmpty(have)) {
                if (variant::isEmpty(want) != variant::isEmpty(have))
                    return false;
                continue;
            }
            const auto sensitivity = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // Text on either side makes the comparison textual. With partialKey, "Ber" finds
            // "Berlin" but not "Amber". Other kinds are compared after the wanted value is coerced
            // to the field's type, and partialKey has no effect on them.
            if (have.typeId() == QMetaType::QString || want.typeId() == QMetaType::QString) {
                const QString haveText = have.toString();
                const QString wantText = want.toString();
                if (partialKey ? !haveText.startsWith(wantText, sensitivity)
                               : haveText.compare(wantText, sensitivity) != 0)
                    return false;
            } else if (fields[i]->coerce(want) != have) {
                return false;
            }
        }
        return true;
    };
    for (int row = 0; row < m_storage->records.size(); ++row) {
        if (matches(m_storage->records.at(row))) {
            m_storage->current = row;
            m_bof = m_eof = false;
            scrolled();
            return true;
        }
    }
    // Without a match the cursor and its flags stay as they were, though a pending edit has been
    // posted by then.
    return false;
}

// ---- values ----

QVariant ClientDataSet::valueOf(const Field &field) const {
    if (field.kind() == FieldKind::Lookup)
        return QVariant(); // resolved by Field, which knows its lookup settings
    // Checked before the cursor, because an insert into an empty dataset has values in the buffer
    // while current is still -1.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_storage->buffer.value(field.index());
    if (m_state == DataSetState::Inactive || m_storage->current < 0)
        return variant::null();
    return m_storage->records.at(m_storage->current).values.at(field.index());
}

void ClientDataSet::setValueOf(const Field &field, const QVariant &value) {
    // The exemption covers calculated fields while onCalcFields runs. Data fields that the handler
    // writes still need Edit or Insert.
    const bool calculatedWrite = m_storage->calculating && field.kind() == FieldKind::Calculated;
    if (!calculatedWrite) {
        if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
            throw error(QStringLiteral("Dataset not in edit or insert mode"));
        if (field.kind() != FieldKind::Data || field.readOnly())
            throw error(QStringLiteral("Field '%1' cannot be modified").arg(field.fieldName()));
    }
    const QVariant coerced = field.coerce(value);
    // In Browse, which just calculated writes reach, the value goes straight into the current
    // record. Its status stays the same, so calculating never adds to the change log.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        m_storage->buffer[field.index()] = coerced;
    else if (m_storage->current >= 0)
        m_storage->records[m_storage->current].values[field.index()] = coerced;
    // A calculated write neither starts another calculation nor reports a field change: it is
    // itself part of a calculation started by a method that sends its own signal.
    if (!calculatedWrite) {
        computeCalculatedFields();
        Q_EMIT fieldChanged(field.index());
    }
}

QVariant ClientDataSet::recordValue(int row, int fieldIndex) const {
    if (!active() || row < 0 || row >= m_storage->records.size())
        return variant::null();
    const Field &wanted = field(fieldIndex);
    // The row being edited shows its buffer, so unposted input is visible. A pending insert has no
    // row and cannot be reached through this method.
    const bool editing = m_state == DataSetState::Edit && row == m_storage->current;
    const QVariantList &values = editing ? m_storage->buffer : m_storage->records.at(row).values;
    if (wanted.kind() == FieldKind::Lookup) {
        // The key is taken from the same value list, so a lookup on the edited row follows a key
        // that is not yet posted.
        const Field *key = findField(wanted.keyField());
        return key ? wanted.lookupResult(values.at(key->index())) : variant::null();
    }
    return values.at(fieldIndex);
}

QVariant ClientDataSet::lookupValue(const QString &keyField, const QVariant &key, const QString &resultField) const {
    if (!active() || variant::isEmpty(key))
        return variant::null();
    const Field &keys = fieldByName(keyField);
    const Field &results = fieldByName(resultField);
    // Brings the key to the key field's type, as the stored values already are. The first matching
    // record wins, and values in a pending edit are not seen.
    const QVariant wanted = keys.coerce(key);
    for (const Record &record : m_storage->records)
        if (record.values.at(keys.index()) == wanted)
            return record.values.at(results.index());
    return variant::null();
}

void ClientDataSet::computeCalculatedFields() {
    // Only the current record, or the buffer during an edit, is computed. Rows the cursor has not
    // visited keep the null that loading put into their calculated slots.
    if (!onCalcFields || m_storage->calculating || !active())
        return;
    const bool hasCalculated = std::any_of(m_fields.begin(), m_fields.end(),
                                           [](const auto &field) { return field->kind() == FieldKind::Calculated; });
    // An insert into an empty dataset also has current at -1, but its buffer can be calculated, so
    // just Browse without a record is left out.
    if (!hasCalculated || (m_storage->current < 0 && m_state == DataSetState::Browse))
        return;
    m_storage->calculating = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        // If the flag stayed set after an exception, every later calculation on this storage would
        // return at the top.
        m_storage->calculating = false;
        throw;
    }
    m_storage->calculating = false;
}

// ---- editing ----

void ClientDataSet::checkBrowseMode() {
    // post() may raise, for instance on an empty required field. The caller's move or insert then
    // does not happen, and the record stays in its edit state.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

void ClientDataSet::append() {
    requireBrowse();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // Read after checkBrowseMode(), since posting a pending insert makes the list longer.
    m_storage->insertAt = int(m_storage->records.size());
    m_storage->buffer = QVariantList(qsizetype(m_fields.size()), variant::null());
    // The state changes before onNewRecord runs, so the handler can fill in default values:
    // setValueOf() refuses data fields in Browse.
    setState(DataSetState::Insert);
    m_eof = true;
    if (onNewRecord)
        onNewRecord(*this);
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterInsert)
        afterInsert(*this);
}

void ClientDataSet::insert() {
    requireBrowse();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // The new record takes the current row and pushes that record down: with the cursor on row 2
    // it becomes row 2. An empty dataset has current at -1, which is raised to 0.
    m_storage->insertAt = std::max(0, m_storage->current);
    m_storage->buffer = QVariantList(qsizetype(m_fields.size()), variant::null());
    setState(DataSetState::Insert);
    if (onNewRecord)
        onNewRecord(*this);
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterInsert)
        afterInsert(*this);
}

void ClientDataSet::edit() {
    requireBrowse();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // There is no record to edit, so editing an empty dataset starts a new one.
    if (m_storage->records.isEmpty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // The record itself stays untouched until post(), which is why cancel() can simply drop the
    // buffer.
    m_storage->buffer = m_storage->records.at(m_storage->current).values;
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void ClientDataSet::post() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw error(QStringLiteral("Dataset not in edit or insert mode"));
    // Runs before the check of required fields, so the handler can still supply missing values.
    if (beforePost)
        beforePost(*this);
    // A missing value raises before anything is stored: the buffer and the edit state survive, and
    // the user can complete the record.
    for (const auto &field : m_fields)
        if (field->kind() == FieldKind::Data && field->required() &&
            variant::isEmpty(m_storage->buffer.at(field->index())))
            throw error(QStringLiteral("Field '%1' must have a value").arg(field->displayLabel()));
    Storage &storage = *m_storage;
    if (m_state == DataSetState::Insert) {
        Record record;
        record.id = storage.nextId++;
        record.values = storage.buffer;
        record.status = Record::Inserted;
        record.order = storage.nextOrder++;
        storage.records.insert(storage.insertAt, std::move(record));
        storage.current = storage.insertAt;
    } else {
        Record &record = storage.records[storage.current];
        record.values = storage.buffer;
        // Just the first change gives the record a status and a place in the log. A fetched record
        // edited twice stays one modification in its first place, and an inserted record that is
        // edited again stays an insert.
        if (record.status == Record::Unmodified) {
            record.status = Record::Modified;
            record.order = storage.nextOrder++;
        }
    }
    // Remembered here because setState() below overwrites the state that tells an insert from an
    // edit.
    const bool inserted = m_state == DataSetState::Insert;
    storage.buffer.clear();
    m_bof = m_eof = false;
    // With the state back at Browse, listeners read the stored record, and the calculation further
    // down writes into it instead of the cleared buffer.
    setState(DataSetState::Browse);
    if (inserted)
        Q_EMIT recordsChanged();
    else
        Q_EMIT fieldChanged(-1);
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterPost)
        afterPost(*this);
}

void ClientDataSet::cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    m_storage->buffer.clear();
    setState(DataSetState::Browse);
    // An insert leaves current where it was, so cancelling returns to the record the cursor came
    // from.
    if (m_storage->current >= m_storage->records.size())
        m_storage->current = int(m_storage->records.size()) - 1;
    m_eof = m_storage->records.isEmpty();
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterCancel)
        afterCancel(*this);
}

void ClientDataSet::deleteRecord() {
    requireBrowse();
    // The new record exists just in the buffer, so cancelling the insert is the whole deletion and
    // no stored record is removed.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // Drops an edit of the record about to go, so its values are neither posted nor left in the
    // buffer. In Browse this does nothing.
    cancel();
    if (m_storage->records.isEmpty())
        throw error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    Storage &storage = *m_storage;
    Record record = storage.records.takeAt(storage.current);
    // The server does not know an inserted record, so it leaves no trace. A fetched one is kept
    // for the delta with a new order number: edited at 1 and deleted at 4, it appears once, as a
    // deletion at 4.
    if (record.status != Record::Inserted) {
        record.order = storage.nextOrder++;
        storage.deleted.append(std::move(record));
    }
    // The cursor keeps its row and so lands on the following record. After deleting the last of 3
    // records, current goes from 2 to 1; after deleting the sole record it becomes -1.
    if (storage.current >= storage.records.size())
        storage.current = int(storage.records.size()) - 1;
    m_eof = storage.records.isEmpty();
    m_bof = storage.current <= 0;
    Q_EMIT recordsChanged();
    computeCalculatedFields();
    Q_EMIT currentChanged();
    if (afterDelete)
        afterDelete(*this);
}

// ---- change log ----

std::vector<ClientDataSet::Change> ClientDataSet::changes() const {
    std::vector<Change> log;
    for (const Record &record : m_storage->records) {
        if (record.status == Record::Inserted)
            log.push_back({UpdateKind::Insert, record.id, record.order});
        else if (record.status == Record::Modified)
            log.push_back({UpdateKind::Modify, record.id, record.order});
    }
    for (const Record &record : m_storage->deleted)
        log.push_back({UpdateKind::Delete, record.id, record.order});
    // Live records come in row order and deleted ones after them, so sorting restores the order in
    // which the changes were made. A position in this list is also the position in the delta,
    // which the server's refusals refer to.
    std::sort(log.begin(), log.end(), [](const Change &a, const Change &b) { return a.order < b.order; });
    return log;
}

int ClientDataSet::changeCount() const {
    return active() ? int(changes().size()) : 0;
}

int ClientDataSet::rowOfRecord(int id) const {
    for (int row = 0; row < m_storage->records.size(); ++row)
        if (m_storage->records.at(row).id == id)
            return row;
    return -1;
}

Delta ClientDataSet::delta() const {
    Delta delta;
    for (const auto &field : m_fields)
        if (field->kind() == FieldKind::Data)
            delta.fields.append(field->definition());
    if (!active())
        return delta;
    for (const Change &change : changes()) {
        if (change.kind == UpdateKind::Delete) {
            const auto found = std::find_if(m_storage->deleted.begin(), m_storage->deleted.end(),
                                            [&](const Record &record) { return record.id == change.id; });
            // A deletion carries the values as fetched, not later edits, because those are the
            // values the row was last known to have on the server.
            delta.records.append({UpdateKind::Delete, found->original, {}});
            continue;
        }
        const Record &record = m_storage->records.at(rowOfRecord(change.id));
        const QVariantList current = dataValues(record.values);
        if (change.kind == UpdateKind::Insert) {
            delta.records.append({UpdateKind::Insert, {}, current});
            continue;
        }
        QVariantList changed;
        // Unchanged columns become unassigned: the original {7, "Ann", 5} with the current {7,
        // "Anna", 5} gives {unassigned, "Anna", unassigned}. The type is compared too, as QVariant
        // can call numbers of different types equal.
        for (qsizetype i = 0; i < current.size(); ++i)
            changed.append(current.at(i) == record.original.at(i) &&
                                   current.at(i).typeId() == record.original.at(i).typeId()
                               ? variant::unassigned()
                               : current.at(i));
        delta.records.append({UpdateKind::Modify, record.original, changed});
    }
    return delta;
}

// Expects the list in the form dataValues() returns, one entry per data field. Leaves calculated
// slots, status and original alone, so each caller decides whether the record still counts as
// changed.
void ClientDataSet::setDataValues(int row, const QVariantList &dataValues) {
    Record &record = m_storage->records[row];
    const bool editing = m_state == DataSetState::Edit && row == m_storage->current;
    int dataIndex = 0;
    for (const auto &field : m_fields) {
        if (field->kind() != FieldKind::Data)
            continue;
        record.values[field->index()] = field->coerce(dataValues.value(dataIndex++));
        // The buffer must follow, or posting the edit that is open on this row would write the old
        // values back.
        if (editing)
            m_storage->buffer[field->index()] = record.values[field->index()];
    }
}

int ClientDataSet::applyUpdates(int maxErrors) {
    requireActive();
    // Stores a pending edit so that it takes part in this update.
    checkBrowseMode();
    // delta() below builds the same list again from unchanged records, so entry i of log is record
    // i of the delta. Nothing may alter the records between the two.
    const std::vector<Change> log = changes();
    if (log.empty())
        return 0;
    QVariantList arguments{m_providerName, delta().toBytes(), maxErrors, 0, ownerData};
    const QVariant answer = server().invoke(QString::fromLatin1(automation::provider::ApplyUpdates), arguments);
    ownerData = arguments.value(4);
    const QList<UpdateError> refused = updateErrorsFromBytes(answer.toByteArray());

    Storage &storage = *m_storage;
    // A log entry counts as accepted when no refusal names its position. With three changes and
    // one refusal for index 1, entries 0 and 2 are settled here before the handler sees entry 1.
    std::vector<bool> wasRefused(log.size(), false);
    for (const UpdateError &refusal : refused)
        if (refusal.recordIndex >= 0 && std::size_t(refusal.recordIndex) < log.size())
            wasRefused[std::size_t(refusal.recordIndex)] = true;
    // Accepted changes leave the log.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (wasRefused[i])
            continue;
        if (log[i].kind == UpdateKind::Delete) {
            storage.deleted.removeIf([&](const Record &record) { return record.id == log[i].id; });
        } else {
            Record &record = storage.records[rowOfRecord(log[i].id)];
            record.status = Record::Unmodified;
            // The accepted values become the new starting point, so the next delta holds just what
            // changes after this.
            record.original = dataValues(record.values);
        }
    }
    // Refused changes go to the reconcile handler one by one.
    bool aborted = false;
    bool structureChanged = false;
    for (const UpdateError &refusal : refused) {
        if (aborted || refusal.recordIndex < 0 || std::size_t(refusal.recordIndex) >= log.size())
            continue;
        const Change &change = log[std::size_t(refusal.recordIndex)];
        UpdateErrorInfo info{refusal.message, refusal.errorCode, {}, {}};
        if (change.kind == UpdateKind::Delete) {
            const auto found = std::find_if(storage.deleted.begin(), storage.deleted.end(),
                                            [&](const Record &record) { return record.id == change.id; });
            info.oldValues = found->original;
            info.newValues = found->original;
        } else {
            const Record &record = storage.records.at(rowOfRecord(change.id));
            info.oldValues = record.original;
            info.newValues = dataValues(record.values);
        }
        // Skip is also what happens without a handler: the change stays in the log and is sent
        // again by the next applyUpdates().
        ReconcileAction action = ReconcileAction::Skip;
        if (m_reconcileHandler)
            m_reconcileHandler(*this, info, change.kind, action);
        switch (action) {
        case ReconcileAction::Skip:
            break;
        case ReconcileAction::Abort:
            // The remaining refusals are passed over without asking the handler, and their changes
            // stay in the log.
            aborted = true;
            break;
        case ReconcileAction::Correct:
            // The values from the handler replace the record's, while status and original stay, so
            // the next update sends the corrected change. A deletion has no values to correct.
            if (change.kind != UpdateKind::Delete) {
                setDataValues(rowOfRecord(change.id), info.newValues);
                Q_EMIT fieldChanged(-1);
            }
            break;
        case ReconcileAction::Merge:
            mergeWithServer(change);
            structureChanged = true;
            break;
        case ReconcileAction::Cancel:
            backOut(change);
            structureChanged = true;
            break;
        case ReconcileAction::Refresh:
            refreshFromServer(change);
            structureChanged = true;
            break;
        }
    }
    // Dropping records may leave the cursor beyond the end; with no records left it becomes -1.
    if (storage.current >= storage.records.size())
        storage.current = int(storage.records.size()) - 1;
    if (structureChanged)
        Q_EMIT recordsChanged();
    // Counts the refusals the server reported, including those the handler has resolved meanwhile.
    return int(refused.size());
}

QVariantList ClientDataSet::coercedData(const QVariantList &dataValues) const {
    QVariantList coerced;
    int dataIndex = 0;
    for (const auto &field : m_fields) {
        if (field->kind() == FieldKind::Data)
            coerced.append(field->coerce(dataValues.value(dataIndex++)));
    }
    return coerced;
}

std::optional<QVariantList> ClientDataSet::serverValues(const QVariantList &dataValues) {
    DataPacket request;
    for (const auto &field : m_fields) {
        if (field->kind() == FieldKind::Data)
            request.fields.append(field->definition());
    }
    // The request is a packet with one row, whose values tell the provider which record is meant.
    request.rows = {dataValues};
    QVariantList arguments{m_providerName, request.toBytes(), 0, ownerData};
    const QVariant answer = server().invoke(QString::fromLatin1(automation::provider::RowRequest), arguments);
    ownerData = arguments.value(3);
    const DataPacket current = DataPacket::fromBytes(answer.toByteArray());
    // No row in the answer means that the server has no such record, which callers treat
    // differently from a row with empty values.
    if (current.rows.isEmpty())
        return std::nullopt;
    // Starts from the values that were sent, so a column missing from the answer keeps them.
    // Columns are matched by name, as the server may send them in another order.
    QVariantList values = dataValues;
    for (qsizetype i = 0; i < request.fields.size(); ++i) {
        const auto sent = std::find_if(current.fields.begin(), current.fields.end(), [&](const FieldDef &field) {
            return field.name.compare(request.fields.at(i).name, Qt::CaseInsensitive) == 0;
        });
        if (sent != current.fields.end())
            values[i] = current.rows.constFirst().value(sent - current.fields.begin());
    }
    return coercedData(values);
}

int ClientDataSet::otherRecordWithKey(int row, const QVariantList &data) const {
    QList<int> keys;
    int dataIndex = 0;
    for (const auto &field : m_fields) {
        if (field->kind() != FieldKind::Data)
            continue;
        // Key positions count data fields alone. With TOTAL (calculated), ID (key) and NAME, the
        // position of ID is 0 although its field index is 1.
        if (field->definition().key)
            keys.append(dataIndex);
        ++dataIndex;
    }
    // Needed because all_of() over no keys is true, which would make any other record a match.
    if (keys.isEmpty())
        return 0;
    for (int other = 0; other < m_storage->records.size(); ++other) {
        const QVariantList values = dataValues(m_storage->records.at(other).values);
        if (other != row &&
            std::all_of(keys.begin(), keys.end(), [&](int key) { return values.value(key) == data.value(key); }))
            return m_storage->records.at(other).id;
    }
    return 0;
}

// Drops a live record, leaving the edit of it first.
void ClientDataSet::dropRecord(int row) {
    // Without this the edit would outlive its record, and post() would write the buffer into
    // whichever row took its place.
    if (m_state != DataSetState::Inactive && m_state != DataSetState::Browse && row == m_storage->current)
        cancel();
    m_storage->records.removeAt(row);
}

void ClientDataSet::backOut(const Change &change) {
    Storage &storage = *m_storage;
    if (change.kind == UpdateKind::Delete) {
        const auto found = std::find_if(storage.deleted.begin(), storage.deleted.end(),
                                        [&](const Record &record) { return record.id == change.id; });
        // Copied before the erase that ends the iterator. The record returns at the end of the
        // list, not at its old row, and takes its fetched values in case it was edited before the
        // deletion.
        Record restored = *found;
        storage.deleted.erase(found);
        restored.status = Record::Unmodified;
        storage.records.append(std::move(restored));
        setDataValues(int(storage.records.size()) - 1, storage.records.constLast().original);
    } else if (change.kind == UpdateKind::Insert) {
        dropRecord(rowOfRecord(change.id));
    } else {
        const int row = rowOfRecord(change.id);
        setDataValues(row, storage.records.at(row).original);
        storage.records[row].status = Record::Unmodified;
    }
}

void ClientDataSet::refreshFromServer(const Change &change) {
    Storage &storage = *m_storage;
    if (change.kind == UpdateKind::Delete) {
        const auto found = std::find_if(storage.deleted.begin(), storage.deleted.end(),
                                        [&](const Record &record) { return record.id == change.id; });
        // Asked before backOut(), which removes the entry that found points to. If the call
        // raises, the deletion is still in the log.
        const std::optional<QVariantList> current = serverValues(found->original);
        backOut(change);
        if (!current) {
            // backOut() has just appended the record, so it is the last one. The server no longer
            // has the row, and the local copy goes too.
            storage.records.removeLast();
            return;
        }
        setDataValues(int(storage.records.size()) - 1, *current);
        storage.records.last().original = *current;
        return;
    }
    const int row = rowOfRecord(change.id);
    const Record &record = storage.records.at(row);
    // An inserted record has no original, so its own values identify the row. Otherwise the
    // fetched values do, since an edit may have changed the key.
    const std::optional<QVariantList> current =
        serverValues(change.kind == UpdateKind::Insert ? dataValues(record.values) : record.original);
    // An insert of a row the dataset holds already: the insert goes, and that record shows the
    // server's values unless it has a change of its own.
    const int fetchedId = change.kind == UpdateKind::Insert && current ? otherRecordWithKey(row, *current) : 0;
    if (!current || fetchedId) {
        dropRecord(row);
        // Looked up by id after the drop, because removing the insert may have shifted the other
        // record by one row.
        const int fetched = fetchedId ? rowOfRecord(fetchedId) : -1;
        if (fetched < 0 || storage.records.at(fetched).status != Record::Unmodified)
            return;
        setDataValues(fetched, *current);
        storage.records[fetched].original = *current;
        storage.current = fetched;
        return;
    }
    setDataValues(row, *current);
    // Values and original now agree with the server, so the record leaves the change log.
    storage.records[row].original = *current;
    storage.records[row].status = Record::Unmodified;
}

void ClientDataSet::mergeWithServer(const Change &change) {
    Storage &storage = *m_storage;
    if (change.kind == UpdateKind::Delete) {
        const auto found = std::find_if(storage.deleted.begin(), storage.deleted.end(),
                                        [&](const Record &record) { return record.id == change.id; });
        const std::optional<QVariantList> current = serverValues(found->original);
        if (current)
            found->original = *current;
        else
            storage.deleted.erase(found); // already gone on the server
        return;
    }
    int row = rowOfRecord(change.id);
    const QVariantList mine = dataValues(storage.records.at(row).values);
    QVariantList fetched = storage.records.at(row).original;
    const std::optional<QVariantList> current = serverValues(change.kind == UpdateKind::Insert ? mine : fetched);
    if (!current)
        return; // nothing on the server to merge with: the change stays as it is
    // Starts from the server's row and puts local changes on top. Fetched {7, "Ann", 5}, edited to
    // {7, "Anna", 5}, with {7, "Ann", 9} on the server, gives {7, "Anna", 9}. For an insert, each
    // value that was filled in counts as changed.
    QVariantList merged = *current;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const bool changedHere =
            change.kind == UpdateKind::Insert
                ? !variant::isEmpty(mine.value(i))
                : mine.value(i) != fetched.value(i) || mine.value(i).typeId() != fetched.value(i).typeId();
        if (changedHere)
            merged[i] = mine.value(i);
    }
    // An insert of a row the dataset holds unchanged: that record takes the change, the insert goes.
    if (change.kind == UpdateKind::Insert) {
        if (const int fetchedId = otherRecordWithKey(row, *current);
            fetchedId && storage.records.at(rowOfRecord(fetchedId)).status == Record::Unmodified) {
            // The surviving record takes over the insert's place in the log, so the order of the
            // changes stays the same. It must be read before dropRecord() removes the insert.
            const int order = storage.records.at(row).order;
            dropRecord(row);
            row = rowOfRecord(fetchedId);
            storage.records[row].order = order;
            storage.current = row;
        }
    }
    // With the server's row as original, the next delta sends just the merged differences. An
    // insert becomes a modification here, because the server already has the row.
    storage.records[row].original = *current;
    storage.records[row].status = Record::Modified;
    setDataValues(row, merged);
}

void ClientDataSet::cancelUpdates() {
    if (!active())
        return;
    // Drops the open edit first: the rows it refers to are about to be removed and appended.
    cancel();
    Storage &storage = *m_storage;
    storage.records.removeIf([](const Record &record) { return record.status == Record::Inserted; });
    for (Record &record : storage.deleted)
        storage.records.append(std::move(record));
    storage.deleted.clear();
    // Restored deletions are included, since a record edited before it was deleted still has the
    // status Modified and needs its fetched values back.
    for (int row = 0; row < storage.records.size(); ++row) {
        if (storage.records.at(row).status == Record::Unmodified)
            continue;
        setDataValues(row, storage.records.at(row).original);
        storage.records[row].status = Record::Unmodified;
    }
    Q_EMIT recordsChanged();
    first();
}

void ClientDataSet::mergeChangeLog() {
    if (!active())
        return;
    // Accepts the present values as the starting point without asking the server: changeCount() is
    // 0 afterwards, and these changes can no longer be sent or undone.
    m_storage->deleted.clear();
    for (Record &record : m_storage->records) {
        record.status = Record::Unmodified;
        record.original = dataValues(record.values);
    }
}

} // namespace quenza::dataset
