#pragma once

#include "platform/soap/DataContract.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QIODevice;

// Response envelopes whose one base64 member streams, so that neither side holds a whole file.
namespace quenza::soap {

// Writes, piece by piece, the envelope of `response` holding only its member `bytesElement`:
//
//     StreamedBytesWriter writer(response, u"DownloadFileFromFtpHostResult"_s);
//     send(writer.head());                  // envelope, body, response element, open member element
//     while (chunk = readMore())
//         send(writer.append(chunk));       // base64 of the chunk (0 to 2 bytes carried to the next)
//     send(writer.finish());                // the carried bytes, then every closing tag
//
// Joined, the pieces are an envelope that readEnvelope() reads as if the member held all the bytes.
class StreamedBytesWriter final {
public:
    StreamedBytesWriter(const DataContract &response, const QString &bytesElement);
    ~StreamedBytesWriter();

    QByteArray head();
    QByteArray append(QByteArrayView bytes);
    QByteArray finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Reads a response envelope as it arrives: the base64 text of the member `bytesElement` of
// `response` is decoded into `sink` chunk by chunk; everything else of the response is read into
// `response` as readEnvelope() would. A fault, or a member sent as nil or empty, is read from the
// whole (small) document at finish().
class StreamedBytesReader final {
public:
    StreamedBytesReader(DataContract &response, const QString &bytesElement, QIODevice &sink);
    ~StreamedBytesReader();

    // Raises quenza::Error when the sink cannot be written or the text is no base64.
    void addData(QByteArrayView bytes);
    // Raises SoapFault for a fault, quenza::Error for an incomplete or bad envelope.
    void finish();
    // Bytes written to the sink so far.
    qint64 bytesWritten() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quenza::soap
