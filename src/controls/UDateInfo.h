#pragma once

#include <QDialog>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

// The borderless calendar dialog of the date picker, "Quenza Calendario": a month calendar over a
// background picture, "&Aceptar" (the default button) and a small "X" that cancels. It lives for
// one pick: ExchangeDate shows it modally on a starting date and hands the chosen date back as text.
class TQuenzaDate final : public QDialog {
    Q_OBJECT

public:
    explicit TQuenzaDate(QWidget *owner = nullptr);

    // Shows the dialog on the date that `startText` reads as (today when it is no date) and returns
    // the chosen date in the short date format when the dialog is accepted, otherwise "Unknown".
    // Texts are cut to 255 characters.
    QString ExchangeDate(const QString &startText);

    // The text handed back for a cancelled dialog.
    static QString unknownText() { return QStringLiteral("Unknown"); }

    QLabel *Image2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QCalendarWidget *MnthClndrQuenza = nullptr;
    QPushButton *BtnAceptar = nullptr;

private:
    void setRoundedShape(int ellipseWidth, int ellipseHeight);
    void styleCalendar();
};
