/*
 * Passes entry lists to listingDocument and parses the result with QDomDocument, which checks both
 * that the XML is well formed and that entries sit where a reader going by position finds them.
 */
#include "ftpservice/ListingDocument.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::ftpservice;

// The module reads the listing by position only: each child of each child of the document
// element is one entry, with "name" and "type" children.
TEST(ListingDocument, HasThreeLevelsWithDirectoriesBeforeFiles) {
    // Files and directories alternate in the input, so the grouping must come from
    // listingDocument. The third name holds characters that XML reserves; unescaped, they would
    // make setContent fail.
    const QList<ftp::FtpEntry> entries = {{QStringLiteral("a.txt"), false},
                                          {QStringLiteral("NORTE"), true},
                                          {QStringLiteral("x <&> \"y\".txt"), false},
                                          {QStringLiteral("SUR"), true}};
    QDomDocument document;
    ASSERT_TRUE(document.setContent(listingDocument(QStringLiteral("/NOMINA"), entries)));

    QStringList seen;
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("path")), QStringLiteral("/NOMINA"));
    // Group names are not looked at: the outer loop takes any child of the root, the inner one any
    // child of that.
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
        for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement())
            seen << entry.firstChildElement(QStringLiteral("type")).text() + u':' +
                        entry.firstChildElement(QStringLiteral("name")).text();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("D:NORTE"), QStringLiteral("D:SUR"), QStringLiteral("F:a.txt"),
                                 QStringLiteral("F:x <&> \"y\".txt")}));
}

TEST(ListingDocument, EmptyDirectoryGivesEmptyGroups) {
    QDomDocument document;
    ASSERT_TRUE(document.setContent(listingDocument(QStringLiteral("/"), {})));
    const QDomElement root = document.documentElement();
    // Any element inside a group would be read as an entry, so even a placeholder for an empty
    // directory would be wrong.
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
        EXPECT_TRUE(group.firstChildElement().isNull());
}
