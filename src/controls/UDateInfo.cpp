/*
 * Builds a frameless calendar dialog, runs it once on a starting date and turns the picked day
 * back into text. The constructor creates the widgets, rounds the window, styles the calendar and
 * centres the dialog on a screen. ExchangeDate then selects the start date, blocks in exec() and
 * reads the calendar afterwards. A double-click on a day, Enter and the accept button end in the
 * same accept(), while the small cross rejects.
 */
#include "controls/UDateInfo.h"

#include "controls/BitmapResources.h"
#include "platform/DateTimeText.h"

#include <QCalendarWidget>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

constexpr int MaxText = 255;
const QColor TitleBackground(47, 124, 187);
const QColor NeighbourMonthDays(192, 192, 192);

// Paints the days of the neighbouring months in silver; the standard calendar only colours by
// weekday.
class QuenzaCalendar final : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;

protected:
    // A cell belongs to the page shown when both its month and its year match. Other cells bypass
    // the base painting, so a selection highlight does not appear on them.
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override {
        if (date.month() == monthShown() && date.year() == yearShown()) {
            QCalendarWidget::paintCell(painter, rect, date);
            return;
        }
        // The painter is shared by the cells of one repaint, so the grey pen must not leak into
        // the next cell.
        painter->save();
        painter->fillRect(rect, Qt::white);
        painter->setPen(NeighbourMonthDays);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

} // namespace

TQuenzaDate::TQuenzaDate(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("QuenzaDate"));
    setWindowTitle(QStringLiteral("Quenza Calendario"));
    setFixedSize(220, 228);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(rect());
    Image2->setScaledContents(true);
    Image2->setPixmap(quenza::controls::bitmapResource(QStringLiteral("FondoCalendario")));
    // The picture covers the whole dialog; mouse events have to pass through it. It is created
    // first, so the later siblings are stacked above it.
    Image2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image2->setAttribute(Qt::WA_TranslucentBackground);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setAutoRaise(true);
    // 220 - 17 - 4 = 199, which leaves a margin of 4 pixels on the right.
    SpeedButton1->setGeometry(width() - 17 - 4, 3, 17, 17);
    QFont crossFont(QStringLiteral("Arial"));
    crossFont.setBold(true);
    SpeedButton1->setFont(crossFont);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::reject);

    MnthClndrQuenza = new QuenzaCalendar(this);
    MnthClndrQuenza->setObjectName(QStringLiteral("MnthClndrQuenza"));
    MnthClndrQuenza->setGeometry(6, 24, 208, 166);
    MnthClndrQuenza->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The lambda reads BtnAceptar when it runs, so connecting before the button exists is fine.
    connect(MnthClndrQuenza, &QCalendarWidget::activated, this, [this] { BtnAceptar->click(); });

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setGeometry(72, 196, 76, 25);
    BtnAceptar->setDefault(true);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);

    // 220 / 10 and 228 / 10 both give 22; ExchangeDate replaces this shape with a corner size of
    // 17.
    setRoundedShape(width() / 10, height() / 10);
    styleCalendar();
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TQuenzaDate::ExchangeDate(const QString &startText) {
    setRoundedShape(17, 17);
    const std::optional<QDate> start = quenza::tryStrToDate(startText.left(MaxText));
    MnthClndrQuenza->setSelectedDate(start ? *start : QDate::currentDate());
    // The dialog is only hidden after exec(), so the selected date can still be read below.
    if (exec() != QDialog::Accepted)
        return unknownText();
    return quenza::dateToStr(MnthClndrQuenza->selectedDate()).left(MaxText);
}

// The arguments are whole ellipse widths and heights, while addRoundedRect wants radii: 17 becomes
// 8.5. The mask also stops mouse input in the cut corners.
void TQuenzaDate::setRoundedShape(int ellipseWidth, int ellipseHeight) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), ellipseWidth / 2.0, ellipseHeight / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void TQuenzaDate::styleCalendar() {
    QFont bold = MnthClndrQuenza->font();
    bold.setBold(true);
    MnthClndrQuenza->setFont(bold);

    QPalette colours = MnthClndrQuenza->palette();
    colours.setColor(QPalette::Window, palette().color(QPalette::Window));
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    colours.setColor(QPalette::AlternateBase, Qt::white);
    MnthClndrQuenza->setPalette(colours);

    // Weekday names stay in the day-text colour (the standard calendar paints weekends red).
    QTextCharFormat dayText;
    dayText.setForeground(palette().color(QPalette::WindowText));
    MnthClndrQuenza->setWeekdayTextFormat(Qt::Saturday, dayText);
    MnthClndrQuenza->setWeekdayTextFormat(Qt::Sunday, dayText);
    // Month and day names in Spanish; the header shows the one-letter day names (L M X J V S D),
    // which fit the narrow columns where the abbreviations would be cut.
    MnthClndrQuenza->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    MnthClndrQuenza->setFirstDayOfWeek(Qt::Monday);
    MnthClndrQuenza->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QTextCharFormat header;
    header.setFontWeight(QFont::Normal);
    MnthClndrQuenza->setHeaderTextFormat(header);

    // This is the object name Qt gives its own navigation bar. When no such child is found, the
    // bar keeps its standard colours.
    if (QWidget *title = MnthClndrQuenza->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette titleColours = title->palette();
        titleColours.setColor(QPalette::Window, TitleBackground);
        titleColours.setColor(QPalette::Button, TitleBackground);
        titleColours.setColor(QPalette::WindowText, Qt::white);
        titleColours.setColor(QPalette::ButtonText, Qt::white);
        title->setPalette(titleColours);
        // Without this the bar would not paint the palette's Window colour itself.
        title->setAutoFillBackground(true);
        for (QWidget *child : title->findChildren<QWidget *>())
            child->setPalette(titleColours);
    }
}
