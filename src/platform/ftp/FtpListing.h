#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quenza::ftp {

// One entry of a remote directory: what a listing line says about it (the file-transfer service
// puts it in its listing document; the window reads the lines the service hands over).
struct FtpEntry {
    QString name;
    bool isDirectory = false;

    friend bool operator==(const FtpEntry &, const FtpEntry &) = default;
};

// The two listing commands the engine speaks: MLSD (machine-readable facts, RFC 3659) where the
// server announces it, LIST (the server's human-readable lines) otherwise.
enum class ListingFormat { Mlsd, List };

// One MLSD line: "fact=value;fact=value; name". The entries of the directory itself ("cdir") and
// of its parent ("pdir") give nothing; so do lines without a name.
std::optional<FtpEntry> parseMlsdLine(const QString &line);

// One LIST line in the Unix style ("drwxr-xr-x 2 owner group 4096 Dec 20 10:00 name") or the DOS
// style ("12-20-26  10:00AM  <DIR>  name"). A symbolic link is listed under its own name, as a file.
// Totals, "." and ".." and lines of no known style give nothing.
std::optional<FtpEntry> parseListLine(const QString &line);

// A whole listing as received on the data connection (UTF-8, lines ended by CRLF or LF).
QList<FtpEntry> parseListing(const QByteArray &data, ListingFormat format);

} // namespace quenza::ftp
