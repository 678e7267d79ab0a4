/*
 * Checks that a base64 member can be written and read piece by piece. streamedEnvelope() drives
 * the writer with a head, one append per piece and a finish, while readInChunks() feeds the reader
 * and then finishes it. The whole-message functions serve as the other side, so both ways must
 * agree on the format.
 */
#include "TestContracts.h"

#include "platform/Errors.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/SoapFault.h"
#include "platform/soap/StreamedBase64.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::soap;
using namespace soaptest;
using namespace Qt::StringLiterals;

namespace {

// 7919 is odd, so 256 bytes in a row contain each byte value once. The data starts with 13, 252,
// 235.
QByteArray sampleBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919 + 13) % 256);
    return bytes;
}

// The envelope of a streamed answer, the file handed to the writer in pieces of `pieceSize`.
QByteArray streamedEnvelope(const QByteArray &file, qsizetype pieceSize) {
    Download response;
    StreamedBytesWriter writer(response, u"Data"_s);
    QByteArray envelope = writer.head();
    for (qsizetype at = 0; at < file.size(); at += pieceSize)
        envelope += writer.append(QByteArrayView(file).sliced(at, qMin(pieceSize, file.size() - at)));
    return envelope + writer.finish();
}

QByteArray readInChunks(const QByteArray &envelope, qsizetype chunkSize) {
    Download response;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    StreamedBytesReader reader(response, u"Data"_s, sink);
    for (qsizetype at = 0; at < envelope.size(); at += chunkSize)
        reader.addData(QByteArrayView(envelope).sliced(at, qMin(chunkSize, envelope.size() - at)));
    // An answer that stops too early can be noticed only here. What addData() or finish() throws
    // passes on to the test.
    reader.finish();
    EXPECT_EQ(reader.bytesWritten(), sink.data().size());
    return sink.data();
}

class StreamedBase64 : public ::testing::Test {
protected:
    void SetUp() override { registerTestContracts(); }
};

} // namespace

TEST_F(StreamedBase64, WrittenPiecesMakeAnEnvelopeTheWholeReaderAccepts) {
    // Sizes 0 to 5 give each remainder of three, with and without a full group before it. Pieces
    // of 1 and 2 bytes make the writer carry bytes over to the next append.
    for (qsizetype size : {0, 1, 2, 3, 4, 5, 1000}) {
        for (qsizetype piece : {1, 2, 3, 64}) {
            const QByteArray file = sampleBytes(size);
            Download read;
            readEnvelope(streamedEnvelope(file, piece), read);
            EXPECT_EQ(read.Data.get(), file) << "size " << size << ", pieces of " << piece;
        }
    }
    const QByteArray large = sampleBytes(100000);
    // The base64 must be one unbroken run. 52 bytes are 17 groups and one byte over, so a writer
    // that padded each piece would put == in the middle.
    for (qsizetype piece : {52, 53, 4096, 100000})
        EXPECT_TRUE(streamedEnvelope(large, piece).contains(large.toBase64())) << "pieces of " << piece;
}

TEST_F(StreamedBase64, ReaderDecodesWhateverWayTheBytesArrive) {
    const QByteArray file = sampleBytes(10000);
    const QByteArray streamed = streamedEnvelope(file, 1000);
    Download whole;
    whole.Data.set(file);
    const QByteArray written = writeEnvelope(whole); // other prefixes, one text node
    // Chunks of one byte split tags and base64 groups everywhere; 1 << 20 delivers the envelope in
    // one go.
    for (qsizetype chunk : {1, 3, 7, 4096, 1 << 20}) {
        EXPECT_EQ(readInChunks(streamed, chunk), file) << "streamed, chunks of " << chunk;
        EXPECT_EQ(readInChunks(written, chunk), file) << "whole, chunks of " << chunk;
    }
}

TEST_F(StreamedBase64, ReaderFindsTheMemberWhateverThePeersLayout) {
    // Declaration, CR LF line ends, a header, a default namespace and base64 broken into lines.
    const QByteArray envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
                                "<e:Header><Note xmlns=\"urn:x\">año</Note></e:Header>\r\n"
                                "<e:Body><Download xmlns=\"urn:test:service\">\r\n"
                                "  <Data>QUJD\r\nREVG\r\nRw==</Data>\r\n"
                                "</Download></e:Body></e:Envelope>\r\n";
    // The three lines decode to ABC, DEF and G. One-byte chunks also cut the two bytes of ñ in the
    // header.
    for (qsizetype chunk : {1, 5, 1024})
        EXPECT_EQ(readInChunks(envelope, chunk), QByteArray("ABCDEFG")) << "chunks of " << chunk;
}

TEST_F(StreamedBase64, EmptyOrNilMemberGivesNoBytes) {
    Download empty;
    // This array is empty but not null, while the default one below is null; both must leave the
    // sink empty.
    empty.Data.set(QByteArray(""));
    Download nil;
    nil.Data.set(QByteArray());
    EXPECT_TRUE(readInChunks(writeEnvelope(empty), 5).isEmpty());
    EXPECT_TRUE(readInChunks(writeEnvelope(nil), 5).isEmpty());
}

TEST_F(StreamedBase64, FaultAndBrokenAnswersRaise) {
    EXPECT_THROW(readInChunks(writeFaultEnvelope(u"s:Server"_s, u"FTP login failed"_s), 4), SoapFault);

    const QByteArray streamed = streamedEnvelope(sampleBytes(300), 100);
    // The text begins 5 characters after the first "Data", so this is offset 95 in the 400
    // characters that 300 bytes make.
    const qsizetype insideText = streamed.indexOf("Data") + 100;
    EXPECT_THROW(readInChunks(streamed.left(insideText), 16), Error) << "ends inside the text";
    // Here the base64 has arrived in full and only the closing tag of the envelope is cut.
    EXPECT_THROW(readInChunks(streamed.left(streamed.size() - 5), 16), Error) << "ends before the envelope closes";

    QByteArray corrupt = streamed;
    corrupt[insideText] = '!';
    EXPECT_THROW(readInChunks(corrupt, 16), Error) << "no base64";
}

TEST_F(StreamedBase64, EveryCharacterOutsideTheAlphabetIsRefusedWhereverItStands) {
    // Long enough for the wide decoding steps; the character goes at the start, inside and at the
    // end of a 32-character block.
    const QByteArray file = sampleBytes(3000);
    const QByteArray streamed = streamedEnvelope(file, 3000);
    const qsizetype text = streamed.indexOf("Data>") + 5;
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // White space may break up the text, = is padding and < starts markup, so these are left out
    // of the check.
    const QByteArray allowed = alphabet + " \t\r\n<=";
    for (int value = 1; value < 256; ++value) {
        const char character = char(value);
        if (allowed.contains(character))
            continue;
        // 3000 bytes make 4000 characters. Counting blocks from the start of the text, 0 and 32
        // begin one, 31 and 2047 end one, and 1000 is the ninth character of its block.
        for (qsizetype at : {0, 31, 32, 1000, 2047}) {
            QByteArray corrupt = streamed;
            corrupt[text + at] = character;
            EXPECT_THROW(readInChunks(corrupt, 1 << 20), Error) << "character " << value << " at " << at;
        }
    }
}
