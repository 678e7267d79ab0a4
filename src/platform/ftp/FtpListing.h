#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quenza::ftp {

// One entry of a remote directory: what a listing line says about it (the file-transfer service
// puts it in its listing document; the window reads the lines the service hands over).
struct FtpEntry {
    FtpEntry() = default;
    FtpEntry(QString entryName, bool directory, qint64 bytes = -1, QString changed = {})
        : name(std::move(entryName))
        , isDirectory(directory)
        , size(bytes)
        , modified(std::move(changed)) {}

    QString name;
    bool isDirectory = false;
    qint64 size = -1; // bytes; -1 when the listing does not say
    // When the entry last changed, as the listing gives it (MLSD's modify fact, "20261220100000";
    // a LIST line's date columns, "Dec 20 10:00"); empty when it does not say. A client compares
    // it with what it saw before to tell whether the file changed.
    QString modified;

    friend bool operator==(const FtpEntry &, const FtpEntry &) = default;
};

// The two listing commands the engine speaks: MLSD (machine-readable facts, RFC 3659) where the
// server announces it, LIST (the server's human-readable lines) otherwise.
enum class ListingFormat { Mlsd, List };

// One MLSD line: "fact=value;fact=value; name". The entries of the directory itself ("cdir") and
// of its parent ("pdir") give nothing; so do lines without a name or without facts.
std::optional<FtpEntry> parseMlsdLine(const QString &line);

// One LIST line in the Unix style ("drwxr-xr-x 2 owner group 4096 Dec 20 10:00 name") or the DOS
// style ("12-20-26  10:00AM  <DIR>  name"). A symbolic link is listed under its own name, as a file.
// Totals, "." and ".." and lines of no known style give nothing.
std::optional<FtpEntry> parseListLine(const QString &line);

// A whole listing as received on the data connection (UTF-8), with what could not be taken as an
// entry: names holding a control character (a name with a newline would otherwise read as two
// names) and MLSD lines without facts. Skipped names and lines are kept with their control
// characters written out ("a\nb.txt"), to tell the user.
struct DirectoryListing {
    QList<FtpEntry> entries;
    QStringList skipped;
};

// Lines end with CRLF, as the protocol has them; a bare LF then belongs to a name. A listing
// without any CRLF is split on LF.
DirectoryListing parseDirectoryListing(const QByteArray &data, ListingFormat format);

// The entries of parseDirectoryListing().
QList<FtpEntry> parseListing(const QByteArray &data, ListingFormat format);

} // namespace quenza::ftp
