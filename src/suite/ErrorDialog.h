#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace quenza::suite {

// The dialog of the error-display library: the process window's title as caption, the kind letter
// with what it means, the message and, as detail, the error's class. "Copiar" puts the whole
// report on the clipboard for support staff.
class ErrorDialog final : public QDialog {
    Q_OBJECT

public:
    struct Report {
        QString title;
        QString kind;
        qint32 helpContext = 0;
        QString message;
        QString className;
    };

    ErrorDialog(const Report &report, QWidget *parent);

    // What a kind letter means; an unknown letter is named as it stands.
    static QString kindDescription(const QString &kind);
    // The report as plain text, as "Copiar" puts it on the clipboard.
    static QString reportText(const Report &report);

private:
    Report m_report;
};

} // namespace quenza::suite
