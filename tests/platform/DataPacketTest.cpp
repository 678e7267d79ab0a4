/*
 * Checks the formats that carry table data: packets of fields and rows, deltas of changed records,
 * parameters and update errors. Each is written, read back and compared, and malformed input must
 * raise an error. A packet is also compared byte by byte with a CBOR map built by hand, since its
 * bytes have to match what other programs read. The reader is then given the same content in two
 * key orders and must give equal rows for both.
 */
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/VariantCbor.h"
#include "platform/dataset/DataPacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::dataset;

// Field values travel as variants, so the test looks at types and at the two kinds of "empty" as
// well as at plain equality.
TEST(DataPacket, PacketDeltaAndParamsRoundTrip) {
    DataPacket packet;
    packet.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                     {QStringLiteral("FTP_DRIP"), FieldType::String, 20, false, false}};
    packet.rows = {{QVariant::fromValue(qint16(1)), QStringLiteral("127.0.0.1")},
                   {QVariant::fromValue(qint16(2)), variant::null()}};
    const DataPacket back = DataPacket::fromBytes(packet.toBytes());
    EXPECT_EQ(back.fields, packet.fields);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_TRUE(variant::isNull(back.rows[1][1]));
    // A 16-bit value must come back as one; widened to int it would still compare equal in number,
    // so the type id is checked.
    EXPECT_EQ(back.rows[0][0].typeId(), QMetaType::Short);

    // One record of each kind. Modify fills both the old and the new row, Insert has no old row
    // and Delete no new one. The unassigned COD_EMPR in the modified row must come back
    // unassigned, not null.
    Delta delta{packet.fields,
                {{UpdateKind::Modify, packet.rows[0], {variant::unassigned(), QStringLiteral("ftp")}},
                 {UpdateKind::Insert, {}, packet.rows[1]},
                 {UpdateKind::Delete, packet.rows[0], {}}}};
    const Delta deltaBack = Delta::fromBytes(delta.toBytes());
    ASSERT_EQ(deltaBack.records.size(), 3);
    EXPECT_EQ(deltaBack.records[2].kind, UpdateKind::Delete);
    EXPECT_TRUE(variant::isUnassigned(deltaBack.records[0].newValues[0]));

    const QList<Param> params{
        {QStringLiteral("P_COD_EMPR"), QVariant::fromValue(qint16(3)), FieldType::SmallInt, ParamDirection::Input}};
    EXPECT_EQ(paramsFromVariant(paramsToVariant(params)), params);

    // The fields are the record's index in the delta, the message and the numeric code.
    const QList<UpdateError> errors{{1, QStringLiteral("duplicate key"), 19}};
    EXPECT_EQ(updateErrorsFromBytes(updateErrorsToBytes(errors)), errors);
}

TEST(DataPacket, MalformedBytesRaiseDatabaseErrors) {
    // These letters are read as CBOR: 'n' is 0x6e, the head of a 14-byte text, and only 7 bytes
    // follow.
    EXPECT_THROW(DataPacket::fromBytes("not cbor"), DatabaseError);
    // Well-formed CBOR of the wrong shape: an array where a map is expected.
    EXPECT_THROW(Delta::fromBytes(QCborValue(QCborArray{}).toCbor()), DatabaseError);
    EXPECT_THROW(paramsFromVariant(QStringLiteral("x")), DatabaseError);

    // Numbers that are no whole number of the range: converting them would be undefined.
    const struct {
        const char *name;
        QCborValue number;
    } numbers[] = {{"1e300", QCborValue(1e300)}, {"2.5", QCborValue(2.5)}, {"2^40", QCborValue(qint64(1) << 40)}};
    // 1e300 is beyond every integer type, 2.5 has a fraction, and 2^40 (1099511627776) is whole
    // but does not fit in 32 bits.
    for (const auto &[name, number] : numbers) {
        SCOPED_TRACE(name);
        // The number stands where the field size belongs. The rest is well formed and the row and
        // record lists are empty, so only the size can be refused.
        const QCborArray fields{QCborArray{QStringLiteral("A"), int(FieldType::String), number, false, false}};
        const QCborMap packet{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), QCborArray{}}};
        const QCborMap delta{{QStringLiteral("fields"), fields}, {QStringLiteral("records"), QCborArray{}}};
        EXPECT_THROW(DataPacket::fromBytes(packet.toCborValue().toCbor()), DatabaseError);
        EXPECT_THROW(Delta::fromBytes(delta.toCborValue().toCbor()), DatabaseError);
        // Here the number stands in the first place of the error entry, where the round trip above
        // has the record index 1.
        EXPECT_THROW(updateErrorsFromBytes(QCborValue(QCborArray{QCborArray{number, QStringLiteral("x"), 0}}).toCbor()),
                     DatabaseError);
    }
}

// The packet written as a stream must be the very bytes of the CBOR map that daemons and older
// clients build and read, and a packet handed over in process must reach the wire as those bytes.
TEST(DataPacket, StreamedBytesAreTheWireMapAndInProcessPacketsTravelAsThem) {
    DataPacket packet;
    packet.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                     {QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, false, false}};
    // The position in this list is also the row number in the packet. A CBOR head holds values up
    // to 23 in its first byte, then needs 1, 2, 4 or 8 more: 24 and 255 take 1, 256 takes 2, 65536
    // takes 4 and 2^40 takes 8. Negative n is stored as -1-n, so -24 becomes 23 and -25 becomes
    // 24. The long text and bytes test the same steps for lengths.
    const QVariantList kinds{variant::unassigned(),
                             variant::null(),
                             true,
                             QVariant::fromValue(qint16(-7)),
                             -100000,
                             QVariant::fromValue(qint64(1) << 40),
                             2.5,
                             QStringLiteral("ñandú"),
                             QDateTime(QDate(2026, 12, 22), QTime(9, 0, 1, 5)),
                             QDateTime(QDate(2024, 2, 1), QTime(10, 15), Qt::UTC),
                             QByteArray("\x00\x01", 2),
                             // Heads of every length.
                             23, 24, 255, 256, 65535, 65536, -24, -25, -65537,
                             QString(300, QLatin1Char('x')), QByteArray(70000, 'y')};
    for (const QVariant &value : kinds)
        packet.rows.append({value, value});

    // Built by hand with Qt's CBOR classes, so the expected bytes do not depend on toBytes(). The
    // order within a field (name, type, size, required, key) and "fields" before "rows" are part
    // of the format.
    QCborArray fields;
    for (const FieldDef &field : packet.fields)
        fields.append(QCborArray{field.name, int(field.type), field.size, field.required, field.key});
    QCborArray rows;
    for (const QVariantList &row : packet.rows)
        rows.append(variant::toCbor(row));
    const QByteArray wire =
        QCborMap{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}}.toCborValue().toCbor();
    EXPECT_EQ(packet.toBytes(), wire);

    const DataPacket back = DataPacket::fromBytes(wire);
    ASSERT_EQ(back.rows.size(), packet.rows.size());
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // The type id is compared first because QVariant equality converts between numeric types,
        // which would hide a 16-bit value read back as int.
        EXPECT_EQ(back.rows[i][0].typeId(), kinds[i].typeId()) << kinds[i].typeName();
        if (kinds[i].isValid()) {
            EXPECT_EQ(back.rows[i][0], kinds[i]) << kinds[i].typeName();
        }
    }
    // Row 9 is the UTC date. QDateTime equality compares moments in time, so a date that came back
    // as local time could still pass the loop above.
    EXPECT_EQ(back.rows[9][0].toDateTime().timeSpec(), Qt::UTC);

    // The variant must work both ways: turned into CBOR or bytes it gives exactly the wire form,
    // and read back directly it gives an equal packet. Plain bytes in a variant are accepted too,
    // a text is not.
    const QVariant handedOver = packet.toVariant();
    EXPECT_EQ(variant::toCbor(handedOver), QCborValue(wire));
    EXPECT_EQ(handedOver.toByteArray(), wire);
    EXPECT_EQ(DataPacket::fromVariant(handedOver), packet);
    EXPECT_EQ(DataPacket::fromVariant(wire).rows.size(), packet.rows.size());
    EXPECT_THROW(DataPacket::fromVariant(QStringLiteral("no packet")), DatabaseError);
    // Without its last three bytes, the final 70000-byte value is shorter than its head declares.
    EXPECT_THROW(DataPacket::fromBytes(wire.first(wire.size() - 3)), DatabaseError);

    // Our writer's layout is read straight from the bytes, any other value by value: both read the
    // same packet and refuse the same broken text.
    QByteArray reordered;
    {
        // Same content with "rows" before "fields", so the reader meets the rows before it knows
        // the field definitions.
        QCborStreamWriter writer(&reordered);
        writer.startMap(2);
        writer.append(QLatin1StringView("rows"));
        QCborValue(rows).toCbor(writer);
        writer.append(QLatin1StringView("fields"));
        QCborValue(fields).toCbor(writer);
        writer.endMap();
    }
    const DataPacket reorderedBack = DataPacket::fromBytes(reordered);
    ASSERT_EQ(reorderedBack.rows.size(), back.rows.size());
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(reorderedBack.rows[i][0].typeId(), back.rows[i][0].typeId()) << kinds[i].typeName();
    EXPECT_EQ(reorderedBack.rows, back.rows);
    // The damage is done to both key orders, so both ways of reading must notice it.
    for (const QByteArray &bytes : {wire, reordered}) {
        QByteArray broken = bytes;
        // The two bytes are the UTF-8 form of "ñ". Only the second is replaced, so all lengths
        // stay right and the text itself is the only thing wrong.
        const qsizetype text = broken.indexOf(QByteArray("\xc3\xb1"));
        ASSERT_GE(text, 0);
        broken[text + 1] = 'x'; // a lead byte without its continuation
        EXPECT_THROW(DataPacket::fromBytes(broken), Error);
    }
}
