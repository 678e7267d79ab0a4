/*
 * Checks combo boxes that show texts while holding a code for each, first alone and then bound to
 * a dataset field. In the bound tests a stored code travels from the dataset through the data
 * source to the box, and a clicked or typed text travels back as a code. The dataset's state tells
 * whether the box has begun an edit, and the stored value is compared after a post.
 */
#include "QtPrinting.h"
#include "controls/Zdbcmcod.h"
#include "controls/ZsCmCod.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using quenza::dataset::DataSetState;
using quenza::dataset::FieldType;

// Items and codes pair by position, so index 1 gives "EMPRESA, DOS" and code "2". The comma in
// that text shows that an item stays whole, and index -1 yields an empty code.
TEST(CodeComboTest, CodeComboCarriesTheCodeOfEachShownText) {
    TZsCmbCodigo companies;
    companies.setProperty("Items", QStringList{QStringLiteral("EMPRESA UNO"), QStringLiteral("EMPRESA, DOS")});
    QStringList codes{QStringLiteral("1"), QStringLiteral("2")};
    companies.setProperty("Codigos", codes);
    codes.append(QStringLiteral("3")); // the control keeps its own copy

    companies.setProperty("ItemIndex", 1);
    EXPECT_EQ(companies.property("Text").toString(), QStringLiteral("EMPRESA, DOS"));
    EXPECT_EQ(companies.Codigos(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(companies.selectedCode(), QStringLiteral("2"));
    companies.setProperty("ItemIndex", -1);
    EXPECT_EQ(companies.selectedCode(), QString());
}

// The notes form's priority box over a one-record dataset.
class PriorityBoxTest : public ::testing::Test {
protected:
    // Leaves one posted record whose PRI_ALER has not been set, so each test stores its own
    // starting code. The fields are added before createDataSet, which builds the dataset from
    // them. The lists pair Alta with 0, Media with 1 and Baja with 2.
    void SetUp() override {
        data.addField({QStringLiteral("PRI_ALER"), FieldType::String, 1});
        data.addField({QStringLiteral("RMT_NOTA"), FieldType::Integer});
        data.createDataSet();
        data.append();
        data.fieldByName(QStringLiteral("RMT_NOTA")).setValue(1);
        data.post();
        source.setDataSet(&data);
        box.setProperty("Items", QStringList{QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
        box.setProperty("Codigos", QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
        box.setDataSource(&source);
        box.setDataField(QStringLiteral("PRI_ALER"));
        window.resize(200, 60);
        box.setParent(&window);
        window.show();
    }

    // Ends with a post, so the dataset is back in Browse and a later Edit state can only come from
    // the box.
    void storePriority(const QString &code) {
        data.edit();
        data.fieldByName(QStringLiteral("PRI_ALER")).setValue(code);
        data.post();
    }

    // Opens the list and clicks the item, as a user does.
    void chooseFromList(int row) {
        // The popup is opened first so that the list is laid out and the item has a rectangle to
        // click. That rectangle is in viewport coordinates, hence the click on the viewport.
        box.showPopup();
        QAbstractItemView *list = box.view();
        const QRect item = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
    }

    QString stored() const { return data.fieldByName(QStringLiteral("PRI_ALER")).asString(); }

    // Members are destroyed in reverse order: the box goes first, while its data source and
    // dataset still exist. It also leaves its parent window before the window dies, so the window
    // never tries to delete a member.
    QWidget window;
    quenza::dataset::ClientDataSet data;
    quenza::dataset::DataSource source;
    TDBCmbCodigoBox box;
};

TEST_F(PriorityBoxTest, ShowsTheTextOfTheStoredCodeAndStoresTheCodeOfTheChosenText) {
    storePriority(QStringLiteral("1"));
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Media"));

    chooseFromList(2);
    // Choosing an item only opens the edit; the post below completes it.
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Baja"));
    data.post();
    EXPECT_EQ(stored(), QStringLiteral("2"));
}

// Code 7 is in no list position, so the box has index -1 and an empty text. Showing it must not
// start an edit, or the unknown value could be lost just by viewing the record.
TEST_F(PriorityBoxTest, AValueThatIsNoCodeShowsAnEmptyBoxAndStoresNothingUntilAnItemIsChosen) {
    storePriority(QStringLiteral("7"));
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.property("Text").toString(), QString());
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_EQ(stored(), QStringLiteral("7"));

    chooseFromList(0);
    data.post();
    EXPECT_EQ(stored(), QStringLiteral("0"));
}

TEST_F(PriorityBoxTest, FollowsTheRecordAndTheCodeListAsTheyChange) {
    storePriority(QStringLiteral("0"));
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Alta"));
    data.append();
    // The appended record has no priority yet, so nothing is selected; cancelling returns to the
    // record that holds "0".
    EXPECT_EQ(box.currentIndex(), -1);
    data.cancel();
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Alta"));

    // New codes show the field again.
    box.setProperty("Codigos", QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")});
    // The field still holds "0", but that code is now third in the list, so the third text is
    // shown.
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Baja"));
}

TEST_F(PriorityBoxTest, EscapeRestoresTheFieldsValue) {
    storePriority(QStringLiteral("1"));
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("Alta"));
    // Typing alone starts the edit, before any post or loss of focus.
    EXPECT_EQ(data.state(), DataSetState::Edit);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Media"));
    // Escape brings back the text of code "1" and selects it whole, so further typing would
    // replace it.
    EXPECT_EQ(box.lineEdit()->selectedText(), QStringLiteral("Media"));
}

TEST_F(PriorityBoxTest, TypingTheTextOfAnItemStoresItsCode) {
    storePriority(QStringLiteral("1"));
    box.setFocus();
    box.lineEdit()->selectAll();
    // The lower-case text still matches the item "Baja". The post comes while the box has focus,
    // so the typed text has to reach the field without a focus change.
    QTest::keyClicks(&box, QStringLiteral("baja"));
    data.post();
    EXPECT_EQ(stored(), QStringLiteral("2"));
}

TEST_F(PriorityBoxTest, ADataSetThatCannotBeEditedUndoesTheChoiceAndIgnoresTheArrowKeys) {
    storePriority(QStringLiteral("1"));
    // With AutoEdit off the box may not put the dataset into Edit by itself, so both a click and
    // an arrow key must leave "Media" showing.
    source.setProperty("AutoEdit", false);

    chooseFromList(2);
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Media"));

    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.property("Text").toString(), QStringLiteral("Media"));
    EXPECT_EQ(stored(), QStringLiteral("1"));
}

// Here AutoEdit is left alone, and the box's own ReadOnly property is what keeps the dataset in
// Browse and locks the line edit.
TEST_F(PriorityBoxTest, ReadOnlyKeepsTheFieldUnchanged) {
    storePriority(QStringLiteral("1"));
    box.setProperty("ReadOnly", true);
    chooseFromList(0);
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
    EXPECT_EQ(stored(), QStringLiteral("1"));
}

// The bound field is an integer, so the letters of "a1b2" are dropped as they are typed and the
// digits remain as "12". The filter applies per character: "12" is neither a text nor a code in
// the lists, yet it stays in the box.
TEST(CodeBoxTest, ACharacterANumberFieldDoesNotAcceptIsDropped) {
    quenza::dataset::ClientDataSet data;
    data.addField({QStringLiteral("COD_TIPO"), FieldType::Integer});
    data.createDataSet();
    data.append();
    data.post();
    quenza::dataset::DataSource source;
    source.setDataSet(&data);
    QWidget window;
    TDBCmbCodigoBox box(&window);
    box.setItems({QStringLiteral("Uno"), QStringLiteral("Dos")});
    box.setCodigos({QStringLiteral("1"), QStringLiteral("2")});
    box.setDataSource(&source);
    box.setDataField(QStringLiteral("COD_TIPO"));
    window.show();
    box.setFocus();

    QTest::keyClicks(&box, QStringLiteral("a1b2"));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("12"));
}

} // namespace
