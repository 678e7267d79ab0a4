#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace quenza::dataset {

// The field kinds a dataset can hold. Values are the variant kinds of VariantCbor: text as
// QString, SmallInt as qint16, Integer as int, LargeInt as qint64, Float as double, DateTime as
// QDateTime, Memo as QString, Blob as QByteArray, Boolean as bool; a NULL is variant::null().
enum class FieldType : int {
    String = 1,      // variable-length text of at most `size` characters
    FixedString = 2, // fixed-length text of `size` characters
    SmallInt = 3,    // 16-bit integer
    Integer = 4,     // 32-bit integer
    LargeInt = 5,    // 64-bit integer
    Float = 6,
    DateTime = 7,
    Memo = 8,
    Blob = 9,
    Boolean = 10,
};

QString fieldTypeName(FieldType type);

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters for text kinds, 0 otherwise
    bool required = false;
    bool key = false; // part of the provider's key (rows are found by it when applying)

    bool operator==(const FieldDef &) const = default;
};

// A provider's answer to a fetch: the field definitions and the rows, each a list of values in
// field order. Crosses a process boundary as CBOR bytes, as the original's data packets are
// variant byte arrays; within one process the packet itself is handed over (toVariant), and it
// still reads as those bytes wherever a byte array is asked of it (QVariant::toByteArray, the
// wire's variant encoding).
struct DataPacket {
    QList<FieldDef> fields;
    QList<QVariantList> rows;

    QByteArray toBytes() const;
    // Raises DatabaseError on bytes that are no data packet.
    static DataPacket fromBytes(const QByteArray &bytes);

    QVariant toVariant() const;
    // The packet a provider answered: handed over whole in process, or as its bytes. Raises
    // DatabaseError on anything else.
    static DataPacket fromVariant(const QVariant &answer);
    // The same, taking the packet out of an answer no one else holds.
    static DataPacket fromVariant(QVariant &&answer);

    bool operator==(const DataPacket &) const = default;
};

enum class UpdateKind : int { Modify = 0, Insert = 1, Delete = 2 };

// One change of a delta. `oldValues` holds the record as it was fetched (empty for an insert);
// `newValues` the record as changed (empty for a delete); in a modification, a field left unchanged
// is Unassigned in `newValues`.
struct DeltaRecord {
    UpdateKind kind = UpdateKind::Modify;
    QVariantList oldValues;
    QVariantList newValues;

    bool operator==(const DeltaRecord &) const = default;
};

struct Delta {
    QList<FieldDef> fields;
    QList<DeltaRecord> records;

    QByteArray toBytes() const;
    static Delta fromBytes(const QByteArray &bytes);

    bool operator==(const Delta &) const = default;
};

// A record of the delta that the server could not apply, with the database's message.
struct UpdateError {
    int recordIndex = 0; // index into Delta::records
    QString message;
    int errorCode = 0;

    bool operator==(const UpdateError &) const = default;
};

// The answer of an apply: the rejected records (empty when everything was applied).
QByteArray updateErrorsToBytes(const QList<UpdateError> &errors);
QList<UpdateError> updateErrorsFromBytes(const QByteArray &bytes);

enum class ParamDirection : int { Input = 1, Output = 2, InputOutput = 3 };

// A command parameter; crosses the server boundary as the variant array
// [name, value, field type, direction], a list of parameters as an array of those.
struct Param {
    QString name;
    QVariant value;
    FieldType type = FieldType::String;
    ParamDirection direction = ParamDirection::Input;

    bool operator==(const Param &) const = default;
};

QVariant paramsToVariant(const QList<Param> &params);
// Raises DatabaseError on a variant that is no parameter list.
QList<Param> paramsFromVariant(const QVariant &value);

} // namespace quenza::dataset

Q_DECLARE_METATYPE(quenza::dataset::DataPacket)
