/*
 * Exercises the record navigator by pressing its buttons, first on its own and then bound to a
 * dataset through a data source. Buttons are addressed by index, and the order of the hint list
 * fixes what each index means. Presses travel from the navigator to the dataset, and the dataset's
 * position and state come back as enabled or disabled buttons, so the tests check both directions.
 * Refreshing needs rows that come from a server, hence the separate SQLite test.
 */
#include "QtPrinting.h"
#include "SqliteServer.h"

#include "controls/UZNavegador.h"
#include "platform/Prompts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "support/ScriptedPrompts.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using quenza::PromptButton;
using quenza::dataset::DataSetState;
using quenza::dataset::FieldType;

// The position in this list is the button index used throughout: 0 to 3 move, 4 inserts, 5
// deletes, 6 edits, 7 posts, 8 cancels, 9 refreshes, and 10 and 11 handle the updates. Reordering
// it breaks the bare numbers in the tests below.
const QStringList AllHints{
    QStringLiteral("Primer Registro"), QStringLiteral("Anterior"),
    QStringLiteral("Siguiente"),       QStringLiteral("\u00daltimo Registro"),
    QStringLiteral("Insertar"),        QStringLiteral("Borrar"),
    QStringLiteral("Editar"),          QStringLiteral("Aplicar"),
    QStringLiteral("Cancelar"),        QStringLiteral("Refrescar"),
    QStringLiteral("Aplicar Cambios"), QStringLiteral("Cancelar Cambios"),
};

TEST(NavigatorTest, HidingButtonsKeepsAllTwelveHintsInOrderAndPacksTheVisibleButtonsFromTheLeft) {
    TZNavegador navigator;
    // Leaves out Refresh and the two update buttons, so indexes 0 to 8 stay visible and 9 to 11
    // are hidden.
    navigator.setVisibleButtons(TZNavegador::First | TZNavegador::Prior | TZNavegador::Next | TZNavegador::Last |
                                TZNavegador::Insert | TZNavegador::Delete | TZNavegador::Edit | TZNavegador::Post |
                                TZNavegador::Cancel);

    EXPECT_EQ(navigator.property("Hints").toStringList(), AllHints);
    for (int index = 0; index < TZNavegador::ButtonCount; ++index) {
        SCOPED_TRACE(index);
        const QToolButton *button = navigator.button(index);
        EXPECT_EQ(button->toolTip(), AllHints[index]);
        EXPECT_EQ(button->size(), QSize(24, 18));
        // The navigator is never shown, so isVisible() would be false for all buttons.
        // isVisibleTo() asks whether a button would appear if its parent did.
        EXPECT_EQ(button->isVisibleTo(&navigator), index < 9);
        if (index < 9) {
            // Buttons are 24 pixels wide without gaps: index 4 starts at x = 96, and nine of them
            // make the width of 216 expected below.
            EXPECT_EQ(button->pos(), QPoint(24 * index, 0));
        }
    }
    EXPECT_EQ(navigator.sizeHint(), QSize(9 * 24, 18));
}

TEST(NavigatorTest, TheTenRecordButtonsShowTheirGlyphsAndTheTwoUpdateButtonsNone) {
    TZNavegador navigator;
    for (int index = 0; index < TZNavegador::ButtonCount; ++index) {
        SCOPED_TRACE(index);
        const QIcon icon = navigator.button(index)->icon();
        EXPECT_EQ(icon.isNull(), index >= 10);
        if (index < 10) {
            // The disabled image is the second half of the bitmap, not a greyed copy of the first.
            const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
            const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
            EXPECT_NE(normal, disabled);
        }
        // Without a data source there is no position or state to follow, so the buttons stay
        // enabled.
        EXPECT_TRUE(navigator.button(index)->isEnabled());
    }
}

class BoundNavigatorTest : public ::testing::Test {
protected:
    // Three records with codes 1 to 3, rewound to the first before the navigator is attached, so
    // its starting state is that of the first record.
    void SetUp() override {
        data.addField({QStringLiteral("COD"), FieldType::Integer, 0, false, true});
        data.createDataSet();
        for (int code = 1; code <= 3; ++code) {
            data.append();
            data.fieldByName(QStringLiteral("COD")).setValue(code);
            data.post();
        }
        data.first();
        source.setDataSet(&data);
        navigator.setDataSource(&source);
    }

    bool enabled(int index) const { return navigator.button(index)->isEnabled(); }
    int current() const { return int(data.fieldByName(QStringLiteral("COD")).asInteger()); }

    quenza::dataset::ClientDataSet data;
    quenza::dataset::DataSource source;
    TZNavegador navigator;
};

// On the first record, First and Prior are off. QAbstractButton ignores click() on a disabled
// button, so the moves succeed only if the enabled states have followed the cursor: after Last the
// code is 3, Prior gives 2 and First gives 1.
TEST_F(BoundNavigatorTest, ButtonsMoveTheCursorAndFollowItsPosition) {
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    navigator.button(3)->click();
    EXPECT_EQ(current(), 3);
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(2));
    navigator.button(1)->click();
    EXPECT_EQ(current(), 2);
    navigator.button(0)->click();
    EXPECT_EQ(current(), 1);
}

TEST_F(BoundNavigatorTest, EditingButtonsFollowTheDataSetState) {
    navigator.button(6)->click(); // edit
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_TRUE(enabled(7));
    EXPECT_TRUE(enabled(8));
    EXPECT_FALSE(enabled(6));
    EXPECT_FALSE(enabled(2));
    // Posting the changed code must leave the cursor on the same record, which then reads 10.
    data.fieldByName(QStringLiteral("COD")).setValue(10);
    navigator.button(7)->click(); // post
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_EQ(current(), 10);

    navigator.button(4)->click(); // insert
    EXPECT_EQ(data.state(), DataSetState::Insert);
    // Cancelling drops the record that was being inserted, so the count is back to three.
    navigator.button(8)->click(); // cancel
    EXPECT_EQ(data.recordCount(), 3);
}

TEST_F(BoundNavigatorTest, DeleteAsksFirstAndKeepsTheRecordOnNo) {
    quenza::test::ScriptedPrompts script;
    // The answers are used in order: the first press gets No and keeps three records, the second
    // gets Yes and leaves two.
    script.answerMessageBox(PromptButton::No, QStringLiteral("Borrar el registro"))
        .answerMessageBox(PromptButton::Yes, QStringLiteral("Borrar el registro"));
    quenza::ScopedPrompts installed(script);

    navigator.button(5)->click();
    EXPECT_EQ(data.recordCount(), 3);
    navigator.button(5)->click();
    EXPECT_EQ(data.recordCount(), 2);
    script.expectUsedUp();

    // No answer is left in the script at this point, so the third press has to delete without
    // asking.
    navigator.ConfirmDelete = false;
    navigator.button(5)->click();
    EXPECT_EQ(data.recordCount(), 1);
}

TEST_F(BoundNavigatorTest, RowsWithoutAProviderCannotBeRefreshed) {
    EXPECT_FALSE(enabled(9));
    // Calls the handler directly, because click() on the disabled button would do nothing and
    // prove nothing.
    navigator.BtnClick(TZNavegador::Refresh);
    EXPECT_EQ(data.recordCount(), 3);
}

TEST(NavigatorRefreshTest, RefreshFetchesTheRowsAgainAndStaysOnTheSamePosition) {
    quenza::test::SqliteServer server;
    server.exec(QStringLiteral("CREATE TABLE T (COD INTEGER)"));
    server.exec(QStringLiteral("INSERT INTO T VALUES (1), (2)"));
    quenza::dataset::ClientDataSet data;
    data.setRemoteServer(&server);
    data.setProviderName(QStringLiteral("DtsPTemporal"));
    data.setCommandText(QStringLiteral("SELECT COD FROM T ORDER BY COD"));
    data.open();
    // Puts the cursor on record 2 of 2. After the refresh it must still be 2 of 3, neither back at
    // the first row nor moved on to the new last one.
    data.last();
    quenza::dataset::DataSource source;
    source.setDataSet(&data);
    TZNavegador navigator;
    navigator.setDataSource(&source);

    // Added behind the dataset's back; the open dataset learns of this row only by fetching again.
    server.exec(QStringLiteral("INSERT INTO T VALUES (3)"));
    ASSERT_TRUE(navigator.button(9)->isEnabled());
    navigator.button(9)->click();
    EXPECT_EQ(data.recordCount(), 3);
    EXPECT_EQ(data.recNo(), 2);
}

TEST_F(BoundNavigatorTest, WithoutAnOpenDataSetEveryButtonIsOff) {
    // Closing happens after the navigator was bound, so it also has to notice the dataset being
    // closed under it.
    data.close();
    for (int index = 0; index < TZNavegador::ButtonCount; ++index)
        EXPECT_FALSE(enabled(index)) << index;
}

} // namespace
