#include "controls/ZsFecha.h"

#include "controls/BitmapResources.h"
#include "controls/UDateInfo.h"
#include "platform/DateTimeText.h"
#include "platform/DialogOwner.h"
#include "platform/FormatSettings.h"
#include "platform/Guarded.h"

#include <QDateTime>

using quenza::dataset::DataSetState;

TZsFecha::TZsFecha(QWidget *owner)
    : QToolButton(owner) {
    setObjectName(QStringLiteral("ZsFecha"));
    setAutoRaise(true);
    setFixedSize(28, 28);
    setIcon(quenza::controls::glyphIcon(quenza::controls::bitmapResource(QStringLiteral("Fecha")), 2));
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, quenza::guarded(this, &TZsFecha::Click));
}

void TZsFecha::Click() {
    quenza::FormatSettings &settings = quenza::formatSettings();
    if (settings.shortDateFormat.trimmed().isEmpty())
        settings.shortDateFormat = QStringLiteral("dd/MM/yyyy");

    QString start = startingText();
    if (start.isEmpty() || start == TQuenzaDate::unknownText())
        start = quenza::dateToStr(QDate::currentDate());

    // The dialog belongs to the host's window, never to the form, which disables itself while the
    // dialog is modal; it is freed when the exchange ends, also by an error.
    const std::unique_ptr<TQuenzaDate> dialog = std::make_unique<TQuenzaDate>(quenza::dialogParent());
    m_fecha = dialog->ExchangeDate(start);

    if (DataSource() && m_fecha != TQuenzaDate::unknownText())
        storeInField(m_fecha);
    Q_EMIT OnClick();
}

QString TZsFecha::startingText() const {
    if (!DataSource())
        return m_fecha;
    const quenza::dataset::ClientDataSet *records = m_link.dataSet();
    if (!records || !records->active())
        return {};
    return records->fieldByName(DatField()).asString();
}

void TZsFecha::storeInField(const QString &text) {
    quenza::dataset::ClientDataSet *records = m_link.dataSet();
    if (!records || !records->active())
        return;
    if (m_link.autoEdit()) {
        if (!m_link.editing())
            records->edit();
    } else if (records->state() != DataSetState::Insert) {
        return;
    }
    // The dataset layer reads date texts in ISO form only, so a date field gets the date itself.
    quenza::dataset::Field &field = records->fieldByName(DatField());
    if (field.dataType() == quenza::dataset::FieldType::DateTime)
        field.setValue(quenza::strToDateTime(text));
    else
        field.setAsString(text);
}
