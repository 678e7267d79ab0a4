/*
 * Turns a directory listing into XML text. listingDocument opens the document and runs writeGroup
 * twice over the same entries, once for directories and once for files, then adds the skipped
 * names. Each start element needs its matching end call, as the writer closes whichever element is
 * innermost.
 */
#include "ftpservice/ListingDocument.h"

#include <QXmlStreamWriter>

namespace quenza::ftpservice {

namespace {

// Filters without sorting: for file a, directory b and file c, the directory group holds b and the
// file group a, then c. A group with no match is still written, as an empty element.
void writeGroup(QXmlStreamWriter &xml, const QString &groupName, const QList<ftp::FtpEntry> &entries,
                bool directories) {
    xml.writeStartElement(groupName);
    for (const ftp::FtpEntry &entry : entries) {
        if (entry.isDirectory != directories)
            continue;
        xml.writeStartElement(QStringLiteral("Entry"));
        xml.writeTextElement(QStringLiteral("name"), entry.name);
        xml.writeTextElement(QStringLiteral("type"), directories ? QStringLiteral("D") : QStringLiteral("F"));
        // Zero is a real size and is written; a negative one leaves the element out.
        if (!directories && entry.size >= 0)
            xml.writeTextElement(QStringLiteral("size"), QString::number(entry.size));
        if (!directories && !entry.modified.isEmpty())
            xml.writeTextElement(QStringLiteral("modified"), entry.modified);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

QString listingDocument(const QString &directory, const QList<ftp::FtpEntry> &entries, const QStringList &skipped) {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Listing"));
    xml.writeAttribute(QStringLiteral("path"), directory);
    writeGroup(xml, QStringLiteral("Directories"), entries, true);
    writeGroup(xml, QStringLiteral("Files"), entries, false);
    // Empty elements beside the groups: a reader that takes every child of a group as an entry
    // finds none in them.
    for (const QString &name : skipped) {
        xml.writeEmptyElement(QStringLiteral("Skipped"));
        xml.writeAttribute(QStringLiteral("name"), name);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

} // namespace quenza::ftpservice
