/*
 * Checks two readers of an in-memory ClientDataSet: the XML text written from it and the Qt item
 * model that shows it. Both tests build the same table with fill(), which leaves one posted row.
 * The XML test parses the text back and compares attributes; the model test attaches the model
 * before any field exists and then changes the data set under it.
 */
#include "platform/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/XmlDataPacket.h"

#include <QAbstractItemModelTester>
#include <QDomDocument>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::dataset;

namespace {

// FTP_DRIP is left unset on purpose, so the row holds a null for the XML test to look for.
void fill(ClientDataSet &dataSet) {
    dataSet.addField({QStringLiteral("ACT_USUA"), FieldType::String, 8, true, false});
    dataSet.addField({QStringLiteral("ACT_HORA"), FieldType::DateTime, 0, true, false});
    dataSet.addField({QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true});
    dataSet.addField({QStringLiteral("FTP_DRIP"), FieldType::String, 20, false, false});
    dataSet.createDataSet();
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("ACT_USUA")).setValue(QStringLiteral("ana"));
    // The 250 milliseconds show how the XML writes a time: 10:15:07.250 becomes "10:15:07250",
    // with no separator before them.
    dataSet.fieldByName(QStringLiteral("ACT_HORA")).setValue(QDateTime(QDate(2014, 3, 12), QTime(10, 15, 7, 250)));
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(3);
    dataSet.post();
}

} // namespace

TEST(XmlDataPacket, WritesMetadataAndRowsOfTheAcceptedFields) {
    ClientDataSet dataSet;
    fill(dataSet);
    const QByteArray xml =
        toXmlDataPacket(dataSet, [](const Field &field) { return field.fieldName() != QLatin1String("ACT_USUA"); });
    QDomDocument document;
    ASSERT_TRUE(document.setContent(xml)) << xml.constData();
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("DATAPACKET"));
    EXPECT_EQ(root.attribute(QStringLiteral("Version")), QStringLiteral("2.0"));
    const QDomNodeList fields = root.elementsByTagName(QStringLiteral("FIELD"));
    // Four fields less the refused ACT_USUA leave ACT_HORA, COD_EMPR and FTP_DRIP at 0, 1 and 2.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(0).toElement().attribute(QStringLiteral("attrname")), QStringLiteral("ACT_HORA"));
    EXPECT_EQ(fields.at(1).toElement().attribute(QStringLiteral("fieldtype")), QStringLiteral("i2"));
    EXPECT_EQ(fields.at(2).toElement().attribute(QStringLiteral("WIDTH")), QStringLiteral("20"));
    const QDomElement row = root.elementsByTagName(QStringLiteral("ROW")).at(0).toElement();
    EXPECT_EQ(row.attribute(QStringLiteral("ACT_HORA")), QStringLiteral("20140312T10:15:07250"));
    EXPECT_EQ(row.attribute(QStringLiteral("COD_EMPR")), QStringLiteral("3"));
    EXPECT_FALSE(row.hasAttribute(QStringLiteral("FTP_DRIP"))) << "null values are left out";
    EXPECT_FALSE(row.hasAttribute(QStringLiteral("ACT_USUA"))) << "fields the filter refuses are left out";
}

TEST(DataSetModel, FollowsTheDataSetAndPassesTheModelTester) {
    ClientDataSet dataSet;
    DataSetModel model(&dataSet);
    // In Fatal mode a broken model rule aborts the run, so the steps below are checks even without
    // an EXPECT. The tester must exist before fill() to see the columns and the row arrive.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(dataSet);
    // The hidden field must stay hidden after the data set is closed and created anew, which also
    // drops the row from fill().
    dataSet.field(0).setVisible(false);
    dataSet.close();
    dataSet.createDataSet();
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ACT_HORA"));
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(1);
    dataSet.fieldByName(QStringLiteral("ACT_USUA")).setValue(QStringLiteral("x"));
    dataSet.fieldByName(QStringLiteral("ACT_HORA")).setValue(QDateTime::currentDateTime());
    dataSet.post();
    ASSERT_EQ(model.rowCount(), 1);
    // Model columns count visible fields: with ACT_USUA hidden, column 1 is COD_EMPR and column 2
    // is FTP_DRIP.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("1"));
    dataSet.edit();
    dataSet.fieldByName(QStringLiteral("FTP_DRIP")).setValue(QStringLiteral("ftp.local"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("ftp.local")) << "edits show while editing";
    dataSet.post();
    dataSet.deleteRecord();
    EXPECT_EQ(model.rowCount(), 0);
}
