// A directory listing as an FTP server sends it on the data connection (MLSD or LIST lines),
// turned into the listing document the file-transfer service answers with, and that document as
// the module reads it back. The input is also read as such a document, as a service could send.

#include "FuzzInput.h"

#include "ftpservice/ListingDocument.h"
#include "platform/Errors.h"
#include "platform/ftp/FtpListing.h"
#include "transfer/ListadoServicio.h"

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray listing = fuzz::bytes(data, size);
    for (const auto format : {ftp::ListingFormat::Mlsd, ftp::ListingFormat::List}) {
        const ftp::DirectoryListing parsed = ftp::parseDirectoryListing(listing, format);
        const QString document = ftpservice::listingDocument(QStringLiteral("/fuzz"), parsed.entries, parsed.skipped);
        QList<transfer::EntradaDirectorio> read;
        QStringList skipped;
        try {
            read = transfer::leerListadoServicio(document);
            skipped = transfer::leerOmitidosServicio(document);
        } catch (const Error &) {
            fuzz::require(false, "the module reads the listing document the service writes");
        }
        fuzz::require(read.size() == parsed.entries.size(), "the listing document holds every entry");
        fuzz::require(skipped == parsed.skipped, "the listing document names every skipped line");
        // Directories come first in the document; each keeps its name (up to the 100 characters
        // the module keeps) and its kind.
        qsizetype at = 0;
        for (const bool directories : {true, false}) {
            for (const ftp::FtpEntry &entry : parsed.entries) {
                if (entry.isDirectory != directories)
                    continue;
                fuzz::require(read.at(at).Name == entry.name.left(100), "an entry keeps its name");
                fuzz::require(read.at(at).esArchivo() == !entry.isDirectory, "an entry keeps its kind");
                ++at;
            }
        }
    }
    try {
        transfer::leerListadoServicio(fuzz::utf8(data, size));
        transfer::leerOmitidosServicio(fuzz::utf8(data, size));
    } catch (const Error &) {
    }
    return 0;
}
