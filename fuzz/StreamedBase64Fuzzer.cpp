// A download answer of the file-transfer service as the module reads it while it arrives: the
// base64 member streams into a file, the rest is read as the envelope reader would. The input is
// cut into pieces of a size its first byte gives, as a network would cut it.

#include "FuzzInput.h"

#include "data/SFTPServiceManager.h"
#include "platform/Errors.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/StreamedBase64.h"

#include <QBuffer>

#include <algorithm>
#include <optional>

using namespace quenza;
using SFTPServiceManager::DownloadFileFromFtpHostResponse;

namespace {

const QString BytesElement = QStringLiteral("DownloadFileFromFtpHostResult");

// Reads `document` in pieces of `piece` bytes; the bytes the member held, or nothing when the
// reader refused the document.
std::optional<QByteArray> readStreamed(const QByteArray &document, qsizetype piece) {
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    DownloadFileFromFtpHostResponse response;
    soap::StreamedBytesReader reader(response, BytesElement, sink);
    try {
        for (qsizetype at = 0; at < document.size(); at += piece)
            reader.addData(QByteArrayView(document).sliced(at, std::min(piece, document.size() - at)));
        reader.finish();
    } catch (const Error &) {
        return std::nullopt;
    }
    fuzz::require(reader.bytesWritten() == sink.data().size(), "the count of bytes written is the sink's size");
    // An empty or nil member is read from the whole document into the response instead.
    return sink.data().isEmpty() ? response.DownloadFileFromFtpHostResult.get() : sink.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] + 1;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);

    // The rest as a document: what streams must be what the whole-document reader reads. Bytes
    // that are no UTF-8 the streaming reader replaces, where the whole reader refuses them.
    const bool isUtf8 = QString::fromUtf8(rest).toUtf8() == rest;
    const auto streamed = readStreamed(rest, piece);
    if (streamed && isUtf8) {
        DownloadFileFromFtpHostResponse whole;
        try {
            soap::readEnvelope(rest, whole);
        } catch (const Error &) {
            fuzz::require(false, "a document read streaming is read whole too");
        }
        fuzz::require(whole.DownloadFileFromFtpHostResult.get() == *streamed,
                      "streaming and whole reading give the same bytes");
    }

    // The rest as a file sent in pieces of one size and read in pieces of another.
    DownloadFileFromFtpHostResponse response;
    soap::StreamedBytesWriter writer(response, BytesElement);
    QByteArray document = writer.head();
    const qsizetype sent = qsizetype(piece % 7) + 1;
    for (qsizetype at = 0; at < rest.size(); at += sent)
        document += writer.append(QByteArrayView(rest).sliced(at, std::min(sent, rest.size() - at)));
    document += writer.finish();
    const auto received = readStreamed(document, piece);
    fuzz::require(received && *received == rest, "a streamed file arrives whole");
    return 0;
}
