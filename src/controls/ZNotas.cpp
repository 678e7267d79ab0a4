/*
 * Shows by the button's image whether notes exist, and opens the notes window on a click. Two
 * events refresh the image: a scroll or post of the bound dataset, through recordChanged, and the
 * return of the notes window after a click. Both end in refreshGlyph, which asks notesExistFor and
 * picks the bitmap. Without Campo the question is put with an empty field and value, meaning the
 * form as a whole.
 */
#include "controls/ZNotas.h"

#include "controls/BitmapResources.h"
#include "controls/NotesExistence.h"
#include "platform/DialogOwner.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/dataset/Field.h"

#include <QDialog>

using quenza::dataset::ClientDataSet;
using quenza::dataset::FieldType;

namespace {

const QString NoNotes = QStringLiteral("NOTAS");
const QString WithNotes = QStringLiteral("NOTASB");

// Until the notes window is installed: an empty window with the notes window's caption.
void placeholderWindow(const TZNotasRequest &request) {
    QDialog window(request.owner);
    window.setObjectName(QStringLiteral("FrmNotas"));
    // Form title "Casos", field title "Contrato" and value "12" give "Casos-Contrato-12"; at form
    // level the title is just "Casos".
    window.setWindowTitle(request.field.isEmpty() ? request.formTitle
                                                  : request.formTitle + QLatin1Char('-') + request.fieldTitle +
                                                        QLatin1Char('-') + request.value);
    window.resize(375, 466);
    window.exec();
}

TZNotas::NotesWindow &installedWindow() {
    static TZNotas::NotesWindow window = placeholderWindow;
    return window;
}

// The value a note is about, as text: integers in decimal, numbers and dates in the current
// format, texts as they are; other kinds give empty text.
QString valueText(const quenza::dataset::Field &field) {
    switch (field.dataType()) {
    case FieldType::String:
    case FieldType::FixedString:
    case FieldType::Memo:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::DateTime:
        return field.asString();
    default:
        return {};
    }
}

} // namespace

void TZNotas::setNotesWindow(NotesWindow window) {
    // An empty function brings the placeholder back, so Click can call the installed window
    // without testing it; calling an empty std::function would throw.
    installedWindow() = window ? std::move(window) : NotesWindow(placeholderWindow);
}

TZNotas::TZNotas(QWidget *owner)
    : QToolButton(owner) {
    setObjectName(QStringLiteral("ZNotas"));
    setAutoRaise(true);
    setFixedSize(28, 28);
    setIconSize(QSize(20, 20));
    showGlyph(NoNotes);
    connect(this, &QToolButton::clicked, this, quenza::guarded(this, &TZNotas::Click));
}

void TZNotas::showGlyph(const QString &name) {
    m_glyphName = name;
    setIcon(quenza::controls::glyphIcon(quenza::controls::bitmapResource(name), 2));
}

bool TZNotas::notesExistFor(const QString &field, const QString &value) const {
    if (!m_servidor)
        throw quenza::Error(QStringLiteral("La propiedad Servidor no ha sido asignada."));
    return quenza::controls::notesExist(*m_servidor, {Usuario, Forma, field, value});
}

bool TZNotas::ExistenNotas() const {
    return notesExistFor(QString(), QString());
}

void TZNotas::refreshGlyph(const QString &field, const QString &value) {
    // Without a server the image stays as it is; notesExistFor would throw at each scroll.
    if (m_servidor)
        showGlyph(notesExistFor(field, value) ? WithNotes : NoNotes);
}

void TZNotas::setDataSet(ClientDataSet *dataSet) {
    m_dataSet = dataSet;
    if (!dataSet)
        return;
    // The hooks outlive a change of DataSet or the button itself; they then only chain.
    const QPointer<TZNotas> button(this);
    const auto chain = [button](ClientDataSet::Notify previous) {
        return [button, previous](ClientDataSet &records) {
            if (previous)
                previous(records);
            if (button && button->DataSet() == &records)
                button->recordChanged(records);
        };
    };
    // This wraps the handler set at this moment. A handler assigned to the dataset later replaces
    // the wrapper and ends the refresh, so owners set theirs first.
    dataSet->afterScroll = chain(dataSet->afterScroll);
    dataSet->afterPost = chain(dataSet->afterPost);
}

void TZNotas::recordChanged(ClientDataSet &dataSet) {
    // Form-level notes do not depend on the current record, so a scroll needs no lookup.
    if (Campo.isEmpty())
        return;
    const quenza::dataset::Field *field = dataSet.findField(Campo);
    if (field && !field->isNull())
        refreshGlyph(Campo, valueText(*field));
}

void TZNotas::Click() {
    Q_EMIT OnClick();
    // Built after OnClick is emitted, so a handler can still change Campo, Usuario or Forma for
    // this same click.
    TZNotasRequest request{quenza::dialogParent(), m_servidor, Usuario, Forma, TituloForma, {}, {}, {}};
    if (!Campo.isEmpty()) {
        if (!m_dataSet)
            throw quenza::Error(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
        const quenza::dataset::Field &field = m_dataSet->fieldByName(Campo);
        request.field = Campo;
        request.fieldTitle = field.displayLabel();
        if (!field.isNull())
            request.value = valueText(field);
    }
    installedWindow()(request);
    // The user may have added or removed notes in the window, so the server is asked again for the
    // same field and value.
    refreshGlyph(request.field, request.value);
}
