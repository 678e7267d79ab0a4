/*
 * Pins down the rules for the loosely typed values used across the program and for their CBOR
 * form. Unassigned and null are two different states, conversions raise an error instead of
 * cutting a value short, and each supported kind keeps its type through CBOR. The last test fixes
 * the exact bytes, so a change that reads its own output correctly but writes it differently still
 * fails.
 */
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/VariantCbor.h"

#include <QCborArray>
#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quenza;

TEST(Variant, UnassignedNullAndArrayBounds) {
    EXPECT_TRUE(variant::isUnassigned(variant::unassigned()));
    EXPECT_FALSE(variant::isNull(variant::unassigned()));
    EXPECT_TRUE(variant::isNull(variant::null()));
    EXPECT_FALSE(variant::isUnassigned(variant::null()));
    // The bound is the last index, so an empty list gives -1 and three elements give 2. A value
    // that is no list raises an error.
    EXPECT_EQ(variant::highBound(QVariantList{}), -1);
    EXPECT_EQ(variant::highBound(QVariantList{1, 2, 3}), 2);
    EXPECT_THROW(variant::highBound(QStringLiteral("x")), ConversionError);
}

TEST(Variant, ConversionsRaiseNamingTheText) {
    // Blanks around the number are accepted, and null turns into an empty text without an error.
    EXPECT_EQ(variant::toInteger(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(variant::toText(variant::null()), QString());
    try {
        // The whole text must be a number; the leading 4 is not enough, and the message quotes the
        // text as given.
        variant::toInteger(QStringLiteral("4x"));
        FAIL() << "no error";
    } catch (const ConversionError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("'4x'")));
    }
    // Doubles round half away from zero; those outside the 64-bit range (a peer may send 1e300)
    // and NaN do not convert.
    EXPECT_EQ(variant::toInteger(2.5), 3);
    EXPECT_EQ(variant::toInteger(-2.5), -3);
    // The range is not symmetrical for doubles: -2^63 is exactly the lowest 64-bit integer, while
    // 2^63 is one above the highest and is refused below.
    EXPECT_EQ(variant::toInteger(-0x1p63), std::numeric_limits<qint64>::min());
    for (const double outside : {1e300, -1e300, 0x1p63, std::nan("")})
        EXPECT_THROW(variant::toInteger(outside), ConversionError) << outside;
}

TEST(Variant, ToIntRefusesWhatAnIntCannotHold) {
    EXPECT_EQ(variant::toInt(QVariant::fromValue(qint64(std::numeric_limits<int>::max()))),
              std::numeric_limits<int>::max());
    EXPECT_EQ(variant::toInt(QStringLiteral("-2147483648")), std::numeric_limits<int>::min());
    // The first value is 4294967297; cut to 32 bits it would pass as 1. The other two lie just one
    // step outside each end of int.
    for (const qint64 outside : {(qint64(1) << 32) + 1, qint64(std::numeric_limits<int>::max()) + 1,
                                 qint64(std::numeric_limits<int>::min()) - 1})
        EXPECT_THROW(variant::toInt(QVariant::fromValue(outside)), ConversionError) << outside;
}

// The list at the end also covers nesting, with an empty list inside it.
TEST(VariantCbor, EveryKindSurvivesTheRoundTrip) {
    const QDateTime when(QDate(2024, 2, 1), QTime(10, 15, 0), Qt::UTC);
    const QVariantList values{variant::unassigned(),
                              variant::null(),
                              true,
                              QVariant::fromValue(qint16(-7)),
                              QVariant(int(100000)),
                              QVariant::fromValue(qint64(1) << 40),
                              2.5,
                              QStringLiteral("ñandú"),
                              when,
                              QByteArray("\x00\x01", 2),
                              QVariantList{1, QStringLiteral("a"), QVariantList{}}};
    for (const QVariant &value : values) {
        // Goes through real bytes, not just the value tree, so what the encoder cannot tell apart
        // on the wire shows up here.
        const QByteArray bytes = variant::toCbor(value).toCbor();
        const QVariant back = variant::fromCbor(QCborValue::fromCbor(bytes));
        // Checked apart from equality, which would accept a qint16 that returned as an int.
        EXPECT_EQ(back.typeId(), value.typeId()) << value.typeName();
        if (value.isValid())
            EXPECT_EQ(back, value) << value.typeName();
        else
            EXPECT_FALSE(back.isValid());
    }
}

TEST(VariantCbor, UnknownKindsAreRefused) {
    // The first is a QVariant kind with no CBOR form. The next two are valid CBOR whose tag or
    // simple type has no QVariant kind.
    EXPECT_THROW(variant::toCbor(QVariant(QSize(1, 2))), ConversionError);
    EXPECT_THROW(variant::fromCbor(QCborValue(QCborTag(77777), QCborValue(1))), ConversionError);
    EXPECT_THROW(variant::fromCbor(QCborValue(QCborSimpleType(99))), ConversionError);
}

// Daemons and older clients read these bytes: each kind must be written exactly as the CBOR
// tree of its value always was.
TEST(VariantCbor, WireBytesAreThoseOfTheValueTrees) {
    const QDateTime local(QDate(2026, 12, 22), QTime(9, 0, 1, 5));
    const QDateTime utc(QDate(2024, 2, 1), QTime(10, 15), Qt::UTC);
    // A 16-bit and a 64-bit integer carry their own tags and a plain int carries none; that is how
    // the reader can give back the same type. The double 2.0 must stay a floating-point value
    // although it is whole.
    const struct {
        QVariant value;
        QCborValue tree;
    } cases[] = {
        {variant::unassigned(), QCborValue(QCborSimpleType::Undefined)},
        {variant::null(), QCborValue(nullptr)},
        {false, QCborValue(false)},
        {QVariant::fromValue(qint16(-7)), QCborValue(QCborTag(65016), QCborValue(-7))},
        {-100000, QCborValue(-100000)},
        {QVariant::fromValue(qint64(1) << 40), QCborValue(QCborTag(65064), QCborValue(qint64(1) << 40))},
        {2.0, QCborValue(2.0)},
        {QStringLiteral("ñandú"), QCborValue(QStringLiteral("ñandú"))},
        {local, QCborValue(local)},
        {utc, QCborValue(utc)},
        {QByteArray("\x00\x01", 2), QCborValue(QByteArray("\x00\x01", 2))},
        {QVariantList{1, QStringLiteral("a")}, QCborArray{1, QStringLiteral("a")}},
    };
    // Compares encoded bytes, so the expected side is encoded by Qt from the tree and not by the
    // code under test.
    for (const auto &[value, tree] : cases)
        EXPECT_EQ(variant::toCbor(value).toCbor(), tree.toCbor()) << value.typeName();
}
