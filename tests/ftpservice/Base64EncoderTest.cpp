/*
 * Checks that Base64Encoder, fed in pieces of varying size, gives the same text as
 * QByteArray::toBase64 on the whole input.
 */
#include "ftpservice/Base64Encoder.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

using quenza::ftpservice::Base64Encoder;

namespace {

QByteArray encodeInChunks(const QByteArray &input, const QList<int> &chunkSizes) {
    Base64Encoder encoder;
    QByteArray output;
    qsizetype at = 0;
    for (int size : chunkSizes) {
        output += encoder.encode(input.constData() + at, std::size_t(size));
        at += size;
    }
    // Whatever the listed sizes leave over goes in one last piece, and finish must follow it to
    // close the final group.
    output += encoder.encode(input.constData() + at, std::size_t(input.size() - at));
    output += encoder.finish();
    return output;
}

} // namespace

TEST(Base64Encoder, ChunksSplitAnywhereGiveTheTextOfTheWholeInput) {
    // The explicit length keeps the NUL byte inside the input: 43 letters and spaces plus 3 bytes.
    // As 46 is 15 * 3 + 1, the last group needs padding.
    const QByteArray input = QByteArray("The quick brown fox jumps over the lazy dog\x00\xff\x7f", 46);
    const QList<QList<int>> splits = {
        {}, {1}, {2}, {3}, {1, 1, 1, 1}, {2, 2, 2}, {0, 5, 0, 7}, {45}, {44, 1}, {1, 44},
    };
    for (const QList<int> &split : splits)
        EXPECT_EQ(encodeInChunks(input, split), input.toBase64()) << "split " << split.size();
}

TEST(Base64Encoder, PadsTheLastGroupOnlyAtTheEnd) {
    for (int length : {0, 1, 2, 3, 4, 5}) {
        const QByteArray input(length, 'x');
        QList<int> ones(length, 1);
        EXPECT_EQ(encodeInChunks(input, ones), input.toBase64()) << "length " << length;
    }
}
