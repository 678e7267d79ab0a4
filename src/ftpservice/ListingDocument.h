#pragma once

#include "platform/ftp/FtpListing.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::ftpservice {

// The XML document a listing answers with, in three levels: the document element "Listing" (with
// the listed directory as its "path" attribute), the grouping elements "Directories" and "Files",
// and one "Entry" per directory entry holding "name" and "type" ("D" directory, "F" file); a file's
// entry also holds "size" (bytes) and "modified" (ftp::FtpEntry::modified) when the listing gave them.
// Directories come first, then files, each group in the server's order. After the groups, one
// empty element "Skipped" per name the listing could not carry, its "name" attribute the name with
// its control characters written out.
QString listingDocument(const QString &directory, const QList<ftp::FtpEntry> &entries, const QStringList &skipped = {});

} // namespace quenza::ftpservice
