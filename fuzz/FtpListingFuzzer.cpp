// A directory listing as an FTP server sends it on the data connection (MLSD or LIST lines),
// turned into the listing document the file-transfer service answers with, which the module
// reads back as XML.

#include "FuzzInput.h"

#include "ftpservice/FtpListing.h"
#include "ftpservice/ListingDocument.h"

#include <QDomDocument>

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray listing = fuzz::bytes(data, size);
    for (const auto format : {ftpservice::ListingFormat::Mlsd, ftpservice::ListingFormat::List}) {
        const QList<ftpservice::FtpEntry> entries = ftpservice::parseListing(listing, format);
        const QString document = ftpservice::listingDocument(QStringLiteral("/fuzz"), entries);
        QDomDocument parsed;
        fuzz::require(bool(parsed.setContent(document)), "the listing document is well-formed XML");
        fuzz::require(parsed.elementsByTagName(QStringLiteral("Entry")).size() == entries.size(),
                      "the listing document holds every entry");
    }
    return 0;
}
