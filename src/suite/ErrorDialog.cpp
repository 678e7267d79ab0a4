/*
 * Builds a modal error dialog from a report and can turn the same report into plain text. The
 * constructor keeps its own copy of the report, lays out icon, kind, message and a greyed detail
 * line, and wires the two buttons. The dialog and the text share the kind descriptions and the
 * rule for when the class is worth showing, so both leave it out in the same cases.
 */
#include "suite/ErrorDialog.h"

#include "platform/LineBreaks.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace quenza::suite {

namespace {

// The class is shown when it says more than the kind's line: for most errors the readable class
// is the kind's own description ("Error de la aplicación"), which would read twice.
bool namesMoreThanItsKind(const ErrorDialog::Report &report) {
    return !report.className.isEmpty() && report.className != ErrorDialog::kindDescription(report.kind);
}

} // namespace

ErrorDialog::ErrorDialog(const Report &report, QWidget *parent)
    : QDialog(parent)
    , m_report(report) {
    setObjectName(QStringLiteral("DlgMostrarError"));
    // A title of spaces only also gets the fallback caption; any other title is used untrimmed.
    setWindowTitle(report.title.trimmed().isEmpty() ? QStringLiteral("QUENZA HCM") : report.title);
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ImgIcono"));
    const auto pixmap =
        report.kind == QLatin1String("C") ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
    icon->setPixmap(style()->standardIcon(pixmap).pixmap(48, 48));

    // Both values go through one arg() call, so a place marker inside the kind text is not
    // substituted again.
    auto *kind = new QLabel(QStringLiteral("Tipo %1: %2").arg(report.kind, kindDescription(report.kind)), this);
    kind->setObjectName(QStringLiteral("LblTipo"));
    QFont bold = kind->font();
    bold.setBold(true);
    kind->setFont(bold);

    auto *message = new QLabel(withLineFeeds(report.message), this);
    message->setObjectName(QStringLiteral("LblMensaje"));
    message->setWordWrap(true);
    // Plain text makes a message such as "<b>x</b>" appear literally instead of being rendered as
    // markup.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMinimumWidth(360);

    QString detail;
    if (namesMoreThanItsKind(report))
        detail = QStringLiteral("Clase: %1").arg(report.className);
    // The spaces only separate two parts: class "E1" with context 12 gives "Clase: E1    Contexto
    // de ayuda: 12", while context 12 alone starts without them. With neither part the label stays
    // hidden.
    if (report.helpContext != 0)
        detail += (detail.isEmpty() ? QString() : QStringLiteral("    ")) +
                  QStringLiteral("Contexto de ayuda: %1").arg(report.helpContext);
    auto *details = new QLabel(detail, this);
    details->setObjectName(QStringLiteral("LblClase"));
    details->setTextFormat(Qt::PlainText);
    details->setEnabled(false); // greyed: detail for support, not for the user
    details->setVisible(!detail.isEmpty());

    auto *buttons = new QDialogButtonBox(this);
    // The action role emits no accepted signal, so copying leaves the dialog open.
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copiar"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("BtnCopiar"));
    QPushButton *ok = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The handler reads m_report because the constructor's reference may no longer be valid when
    // the button is clicked.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(reportText(m_report));
    });

    auto *layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(kind, 0, 1);
    layout->addWidget(message, 1, 1);
    layout->addWidget(details, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

QString ErrorDialog::kindDescription(const QString &kind) {
    if (kind == QLatin1String("R"))
        return QStringLiteral("Recursos del sistema agotados");
    if (kind == QLatin1String("D"))
        return QStringLiteral("Error de base de datos");
    if (kind == QLatin1String("C"))
        return QStringLiteral("Error de conversión de datos");
    if (kind == QLatin1String("X"))
        return QStringLiteral("Error de la aplicación");
    if (kind == QLatin1String("G"))
        return QStringLiteral("Error general");
    return QStringLiteral("Error de tipo desconocido");
}

// Puts title, kind and message on consecutive lines, then the class and help context only when
// they apply. Kind "D" with context 12 yields "Tipo D: Error de base de datos" as second line and
// "Contexto de ayuda: 12" as last. The title goes in as given, without the caption's fallback.
QString ErrorDialog::reportText(const Report &report) {
    QString text = report.title + QLatin1Char('\n') +
                   QStringLiteral("Tipo %1: %2\n").arg(report.kind, kindDescription(report.kind)) + report.message;
    if (namesMoreThanItsKind(report))
        text += QStringLiteral("\nClase: ") + report.className;
    if (report.helpContext != 0)
        text += QStringLiteral("\nContexto de ayuda: %1").arg(report.helpContext);
    return text;
}

} // namespace quenza::suite
