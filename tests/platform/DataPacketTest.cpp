#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/dataset/DataPacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::dataset;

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
    EXPECT_EQ(back.rows[0][0].typeId(), QMetaType::Short);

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

    const QList<UpdateError> errors{{1, QStringLiteral("duplicate key"), 19}};
    EXPECT_EQ(updateErrorsFromBytes(updateErrorsToBytes(errors)), errors);
}

TEST(DataPacket, MalformedBytesRaiseDatabaseErrors) {
    EXPECT_THROW(DataPacket::fromBytes("not cbor"), DatabaseError);
    EXPECT_THROW(Delta::fromBytes(QCborValue(QCborArray{}).toCbor()), DatabaseError);
    EXPECT_THROW(paramsFromVariant(QStringLiteral("x")), DatabaseError);

    // Numbers that are no whole number of the range: converting them would be undefined.
    const struct {
        const char *name;
        QCborValue number;
    } numbers[] = {{"1e300", QCborValue(1e300)}, {"2.5", QCborValue(2.5)}, {"2^40", QCborValue(qint64(1) << 40)}};
    for (const auto &[name, number] : numbers) {
        SCOPED_TRACE(name);
        const QCborArray fields{QCborArray{QStringLiteral("A"), int(FieldType::String), number, false, false}};
        const QCborMap packet{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), QCborArray{}}};
        const QCborMap delta{{QStringLiteral("fields"), fields}, {QStringLiteral("records"), QCborArray{}}};
        EXPECT_THROW(DataPacket::fromBytes(packet.toCborValue().toCbor()), DatabaseError);
        EXPECT_THROW(Delta::fromBytes(delta.toCborValue().toCbor()), DatabaseError);
        EXPECT_THROW(updateErrorsFromBytes(QCborValue(QCborArray{QCborArray{number, QStringLiteral("x"), 0}}).toCbor()),
                     DatabaseError);
    }
}
