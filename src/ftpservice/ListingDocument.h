#pragma once

#include "platform/ftp/FtpListing.h"

#include <QList>
#include <QString>

namespace quenza::ftpservice {

// The XML document a listing answers with, in three levels: the document element "Listing" (with
// the listed directory as its "path" attribute), the grouping elements "Directories" and "Files",
// and one "Entry" per directory entry holding "name" and "type" ("D" directory, "F" file).
// Directories come first, then files, each group in the server's order.
QString listingDocument(const QString &directory, const QList<ftp::FtpEntry> &entries);

} // namespace quenza::ftpservice
