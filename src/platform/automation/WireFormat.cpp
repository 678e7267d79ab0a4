/*
 * Turns errors, argument lists and message bodies into CBOR and back, so that both ends of a
 * connection share one format. errorFrame() stores an error's class as a word next to its text,
 * and raiseIfError() turns that word back into an exception. The argument functions leave the
 * values to quenza::variant and handle just the surrounding array. Failures surface as exceptions,
 * not as return values.
 */
#include "platform/automation/WireFormat.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"

#include <QCborArray>
#include <QCborStreamReader>

namespace quenza::automation::wire {

namespace {

const QString DatabaseKind = QStringLiteral("database");
const QString ConversionKind = QStringLiteral("conversion");
const QString GeneralKind = QStringLiteral("general");

} // namespace

QCborMap parseFrame(const QByteArray &body, const QString &what) {
    QCborStreamReader reader(body);
    const QCborValue value = QCborValue::fromCbor(reader);
    const QCborError error = reader.lastError();
    if (error != QCborError::NoError)
        throw Error(what + QStringLiteral(": malformed CBOR: ") + error.toString());
    // fromCbor() stops after one complete value, so the offset shows whether the body holds more:
    // a 10-byte map in a 12-byte body is refused.
    if (reader.currentOffset() != body.size())
        throw Error(what + QStringLiteral(": unexpected bytes after the CBOR value"));
    if (!value.isMap())
        throw Error(what + QStringLiteral(": the CBOR value is no map"));
    return value.toMap();
}

QCborMap errorFrame(const std::exception &error) {
    QString kind = GeneralKind;
    if (dynamic_cast<const DatabaseError *>(&error))
        kind = DatabaseKind;
    else if (dynamic_cast<const ConversionError *>(&error))
        kind = ConversionKind;
    QCborMap frame = errorFrame(messageOf(error));
    frame.insert(ErrorKindField, kind);
    return frame;
}

QCborMap errorFrame(const QString &message) {
    QCborMap frame;
    frame.insert(ErrorField, message);
    frame.insert(ErrorKindField, GeneralKind);
    return frame;
}

void raiseIfError(const QCborMap &answer) {
    const QCborValue error = answer.value(ErrorField);
    // A missing key reads as undefined, which marks an answer without an error; an error with an
    // empty text still raises.
    if (error.isUndefined())
        return;
    const QString message = error.toString();
    const QString kind = answer.value(ErrorKindField).toString();
    if (kind == DatabaseKind)
        throw DatabaseError(message);
    if (kind == ConversionKind)
        throw ConversionError(message);
    throw Error(message);
}

QCborValue argumentsToCbor(const QVariantList &arguments) {
    QCborArray array;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        try {
            array.append(variant::toCbor(arguments.at(index)));
        } catch (const ConversionError &error) {
            // The index counts from 0, so a failure in the second argument puts "Argument 1: "
            // before the original text.
            throw ConversionError(QStringLiteral("Argument %1: ").arg(index) + error.message());
        }
    }
    return array;
}

QVariantList argumentsFromCbor(const QCborValue &value) {
    if (!value.isArray())
        throw ConversionError(QStringLiteral("The arguments are no array"));
    return variant::fromCbor(value).toList();
}

} // namespace quenza::automation::wire
