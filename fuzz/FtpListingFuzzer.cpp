// A directory listing as an FTP server sends it on the data connection (MLSD or LIST lines),
// turned into the listing document the file-transfer service answers with, and that document as
// the module reads it back. The input is also read as such a document, as a service could send.

#include "FuzzInput.h"

#include "ftpservice/FtpListing.h"
#include "ftpservice/ListingDocument.h"
#include "platform/Errors.h"
#include "transfer/ListadoServicio.h"

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray listing = fuzz::bytes(data, size);
    for (const auto format : {ftpservice::ListingFormat::Mlsd, ftpservice::ListingFormat::List}) {
        const QList<ftpservice::FtpEntry> entries = ftpservice::parseListing(listing, format);
        QList<transfer::EntradaDirectorio> read;
        try {
            read = transfer::leerListadoServicio(ftpservice::listingDocument(QStringLiteral("/fuzz"), entries));
        } catch (const Error &) {
            fuzz::require(false, "the module reads the listing document the service writes");
        }
        fuzz::require(read.size() == entries.size(), "the listing document holds every entry");
        // Directories come first in the document; each keeps its name (up to the 100 characters
        // the module keeps) and its kind.
        qsizetype at = 0;
        for (const bool directories : {true, false}) {
            for (const ftpservice::FtpEntry &entry : entries) {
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
    } catch (const Error &) {
    }
    return 0;
}
