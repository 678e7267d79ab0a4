/*
 * Drives the date picker button and its modal calendar dialog through real clicks, with and
 * without a bound dataset field. A click does not return until the dialog closes, so a test arms a
 * CalendarScript first and clicks afterwards; the script runs inside the dialog's event loop,
 * notes the date shown and closes the dialog. The assertions then look at the picker's text, the
 * dataset state and the field. The expected texts depend on the process-wide short date format,
 * which the fixture sets before a test and restores after it.
 */
#include "QtPrinting.h"
#include "controls/UDateInfo.h"
#include "controls/ZsFecha.h"
#include "platform/DateTimeText.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using quenza::dataset::DataSetState;
using quenza::dataset::FieldType;

// Answers the next calendar dialog: records the date it opened on, then lets `act` close it.
class CalendarScript {
public:
    // Must be created before the click that opens the dialog and must live until that click
    // returns, because the timer's lambda holds a bare `this`. If no calendar is active when the
    // timer fires, the assertion leaves the lambda early and `shown` stays false.
    explicit CalendarScript(std::function<void(TQuenzaDate &)> act)
        : m_act(std::move(act)) {
        // A zero-delay timer waits for the next pass of an event loop; with the click following
        // directly, that is the loop of the modal dialog.
        QTimer::singleShot(0, [this] {
            auto *dialog = qobject_cast<TQuenzaDate *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no calendar dialog is showing";
            shown = true;
            // Read before `m_act` runs, since that may select another date or close the dialog.
            openedOn = dialog->MnthClndrQuenza->selectedDate();
            m_act(*dialog);
        });
    }

    bool shown = false;
    QDate openedOn;

private:
    std::function<void(TQuenzaDate &)> m_act;
};

// The date has to be selected before the button is pressed, because the press ends the dialog with
// whatever is selected then.
void choose(TQuenzaDate &dialog, QDate date) {
    dialog.MnthClndrQuenza->setSelectedDate(date);
    dialog.BtnAceptar->click();
}

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedFormat = quenza::formatSettings().shortDateFormat;
        quenza::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    }
    void TearDown() override { quenza::formatSettings().shortDateFormat = m_savedFormat; }

    // A dataset with a date field FEC_ALER on one record, bound through `source`.
    void bind(TZsFecha &picker, const QVariant &value) {
        // The field is defined before the dataset is created. Posting the record leaves the
        // dataset in Browse state, so an Edit state seen later in a test comes from the picker.
        data.addField({QStringLiteral("FEC_ALER"), FieldType::DateTime});
        data.createDataSet();
        data.append();
        data.fieldByName(QStringLiteral("FEC_ALER")).setValue(value);
        data.post();
        source.setDataSet(&data);
        picker.setDataSource(&source);
        picker.setDatField(QStringLiteral("FEC_ALER"));
    }

    // The pickers are locals of the tests, so they are destroyed before this parent widget and
    // before the source and dataset they are bound to.
    QWidget owner;
    quenza::dataset::ClientDataSet data;
    quenza::dataset::DataSource source;

private:
    QString m_savedFormat;
};

TEST_F(DatePickerTest, UnboundPickerOpensOnTodayAndHandsTheChosenDateToTheOwnersHandler) {
    TZsFecha picker(&owner);
    QString seenByOwner;
    // Reads the picker from inside the handler, which proves that the new date is already stored
    // when OnClick is emitted.
    QObject::connect(&picker, &TZsFecha::OnClick, [&] { seenByOwner = picker.Fecha(); });

    CalendarScript script([](TQuenzaDate &dialog) { choose(dialog, QDate(2025, 3, 3)); });
    picker.click();

    EXPECT_TRUE(script.shown);
    EXPECT_EQ(script.openedOn, QDate::currentDate());
    EXPECT_EQ(picker.Fecha(), QStringLiteral("03/03/2025"));
    EXPECT_EQ(seenByOwner, QStringLiteral("03/03/2025"));

    // The next click opens on the last chosen date.
    CalendarScript again([](TQuenzaDate &dialog) { dialog.BtnAceptar->click(); });
    // This script accepts without selecting anything, so the date it records is the one the picker
    // itself supplied.
    picker.click();
    EXPECT_EQ(again.openedOn, QDate(2025, 3, 3));
}

TEST_F(DatePickerTest, CancellingGivesUnknownAndTheNextClickOpensOnToday) {
    TZsFecha picker(&owner);
    // With the format dd/MM/yyyy this text reads as 15 June 2020, the date the dialog must open
    // on.
    picker.setFecha(QStringLiteral("15/06/2020"));
    QString seenByOwner;
    QObject::connect(&picker, &TZsFecha::OnClick, [&] { seenByOwner = picker.Fecha(); });

    CalendarScript cancel([](TQuenzaDate &dialog) { dialog.SpeedButton1->click(); });
    picker.click();
    EXPECT_EQ(cancel.openedOn, QDate(2020, 6, 15));
    EXPECT_EQ(picker.Fecha(), QStringLiteral("Unknown"));
    EXPECT_EQ(seenByOwner, QStringLiteral("Unknown"));

    // "Unknown" cannot be read as a date, so the dialog falls back to today and not to the
    // 15/06/2020 held before the cancel.
    CalendarScript next([](TQuenzaDate &dialog) { dialog.SpeedButton1->click(); });
    picker.click();
    EXPECT_EQ(next.openedOn, QDate::currentDate());
}

TEST_F(DatePickerTest, DoubleClickOnTheCalendarAccepts) {
    TZsFecha picker(&owner);
    CalendarScript script([](TQuenzaDate &dialog) {
        dialog.MnthClndrQuenza->setSelectedDate(QDate(2024, 12, 31));
        // QCalendarWidget emits `activated` on a double click or Enter. Emitting it by hand must
        // close the dialog without the accept button; otherwise the click below would not return.
        Q_EMIT dialog.MnthClndrQuenza->activated(QDate(2024, 12, 31));
    });
    picker.click();
    EXPECT_EQ(picker.Fecha(), QStringLiteral("31/12/2024"));
}

TEST_F(DatePickerTest, BoundPickerWritesTheDateIntoTheFieldOfADataSourceThatEditsAutomatically) {
    TZsFecha picker(&owner);
    // An invalid QTime beside a valid date gives midnight, so the comparisons in this test need
    // only the date part.
    bind(picker, QDateTime(QDate(2024, 1, 20), QTime()));

    CalendarScript script([](TQuenzaDate &dialog) { choose(dialog, QDate(2025, 3, 3)); });
    picker.click();

    EXPECT_EQ(script.openedOn, QDate(2024, 1, 20));
    // The picker puts the record into Edit state and writes the field but does not post; saving is
    // left to the user of the dataset.
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_EQ(data.fieldByName(QStringLiteral("FEC_ALER")).asDateTime().date(), QDate(2025, 3, 3));
}

TEST_F(DatePickerTest, BoundPickerLeavesTheFieldAloneInBrowseStateWithoutAutomaticEditing) {
    TZsFecha picker(&owner);
    bind(picker, QDateTime(QDate(2024, 1, 20), QTime()));
    // With automatic editing off the picker may not start an edit by itself. Its own text still
    // takes the chosen date, while the field keeps 20 January.
    source.setProperty("AutoEdit", false);

    CalendarScript script([](TQuenzaDate &dialog) { choose(dialog, QDate(2025, 3, 3)); });
    picker.click();

    EXPECT_EQ(picker.Fecha(), QStringLiteral("03/03/2025"));
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_EQ(data.fieldByName(QStringLiteral("FEC_ALER")).asDateTime().date(), QDate(2024, 1, 20));

    // While a record is being inserted the date is written all the same.
    data.append();
    // The appended record is already open for writing, so the picker needs no edit of its own and
    // AutoEdit plays no part.
    CalendarScript inserting([](TQuenzaDate &dialog) { choose(dialog, QDate(2025, 4, 1)); });
    picker.click();
    EXPECT_EQ(data.fieldByName(QStringLiteral("FEC_ALER")).asDateTime().date(), QDate(2025, 4, 1));
}

TEST_F(DatePickerTest, BoundPickerOnAnEmptyFieldOpensOnTodayAndACancelWritesNothing) {
    TZsFecha picker(&owner);
    bind(picker, QVariant::fromValue(nullptr));

    CalendarScript script([](TQuenzaDate &dialog) { dialog.SpeedButton1->click(); });
    picker.click();

    EXPECT_EQ(script.openedOn, QDate::currentDate());
    // Browse state shows that a cancel does not even begin an edit, although AutoEdit was left as
    // it was.
    EXPECT_EQ(data.state(), DataSetState::Browse);
    EXPECT_TRUE(data.fieldByName(QStringLiteral("FEC_ALER")).isNull());
}

TEST_F(DatePickerTest, ABlankShortDateFormatBecomesDayMonthYearForTheWholeProcess) {
    // Two spaces rather than an empty text: a format made up of blanks must count as missing too.
    quenza::formatSettings().shortDateFormat = QStringLiteral("  ");
    TZsFecha picker(&owner);
    CalendarScript script([](TQuenzaDate &dialog) { choose(dialog, QDate(2025, 3, 3)); });
    picker.click();

    EXPECT_EQ(quenza::formatSettings().shortDateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(picker.Fecha(), QStringLiteral("03/03/2025"));
    // 04/05/2026 is ambiguous on purpose: day first gives 4 May, month first would give 5 April.
    // The parser outside the picker must follow the replaced format as well.
    EXPECT_EQ(quenza::strToDate(QStringLiteral("04/05/2026")), QDate(2026, 5, 4));
}

TEST_F(DatePickerTest, CalendarDialogIsABorderlessRoundedWindowWithItsControls) {
    TQuenzaDate dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quenza Calendario"));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.size(), QSize(220, 228));
    EXPECT_TRUE(dialog.BtnAceptar->isDefault());
    EXPECT_EQ(dialog.SpeedButton1->size(), QSize(17, 17));
    EXPECT_FALSE(dialog.Image2->pixmap().isNull());
    // The corners are cut off by the window's shape.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    // (110, 114) is the centre of the 220 by 228 window, so the mask must keep it while dropping
    // the corner pixel.
    EXPECT_TRUE(dialog.mask().contains(QPoint(110, 114)));

    dialog.MnthClndrQuenza->setSelectedDate(QDate(2025, 3, 3));
    dialog.show();
    // Lets the pending show and paint events run before the window is grabbed.
    QApplication::processEvents();
    const QString screenshot = quenza::test::buildDir() + QStringLiteral("/calendar-dialog.png");
    EXPECT_TRUE(dialog.grab().save(screenshot));
}

} // namespace
