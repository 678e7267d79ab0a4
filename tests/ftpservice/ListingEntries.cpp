/*
 * Flattens a listing document into plain strings, so that a test can compare a whole listing in
 * one step.
 */
#include "ListingEntries.h"

#include <QDomDocument>

namespace quenza::test {

QStringList entriesOf(const QString &document) {
    QDomDocument dom;
    // Handing the text back as an entry makes it appear in the message of the failing comparison.
    if (!dom.setContent(document))
        return {QStringLiteral("not XML: ") + document};
    QStringList entries;
    const QDomElement root = dom.documentElement();
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
        for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement())
            entries << entry.firstChildElement(QStringLiteral("type")).text() + u':' +
                           entry.firstChildElement(QStringLiteral("name")).text();
    return entries;
}

} // namespace quenza::test
