/*
 * Builds a row of record-navigation buttons and turns each press into a call on the dataset behind
 * the attached data source. A button's index ties everything together: the look table, the button
 * list, the enabled array and the flag bit all use the same order. Signals from the source lead to
 * updateButtons, which recomputes which buttons are enabled; clicks go through BtnClick, which
 * acts on the dataset, updates the buttons again and then emits OnClick. Visibility is separate
 * from enabling and only affects the layout.
 */
#include "controls/UZNavegador.h"

#include "controls/BitmapResources.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Prompts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QToolButton>

using quenza::dataset::DataSetState;

namespace {

struct ButtonLook {
    const char *word; // the glyph is the bitmap "dbn_" + word
    const char *hint;
    const char *objectName;
};

// Entries must stay in the bit order of NavigateButton, because position alone links a look to its
// action.
const ButtonLook Looks[TZNavegador::ButtonCount] = {
    {"PRIMERO", "Primer Registro", "nbPrimero"},
    {"ANTERIOR", "Anterior", "nbAnterior"},
    {"PROXIMO", "Siguiente", "nbProximo"},
    {"ULTIMO", "\u00daltimo Registro", "nbUltimo"},
    {"INSERTAR", "Insertar", "nbInsertar"},
    {"BORRAR", "Borrar", "nbBorrar"},
    {"EDITAR", "Editar", "nbEditar"},
    {"APLICAR", "Aplicar", "nbAplicar"},
    {"CANCELAR", "Cancelar", "nbCancelar"},
    {"REFRESCAR", "Refrescar", "nbRefrescar"},
    {"APLICAR CAMBIOS", "Aplicar Cambios", "nbAplicarCambios"},
    {"CANCELAR CAMBIOS", "Cancelar Cambios", "nbCancelarCambios"},
};

// Maps a position to its flag: index 5 gives 1 << 5 = 0x020, which is Delete.
TZNavegador::NavigateButton buttonAt(int index) {
    return TZNavegador::NavigateButton(1 << index);
}

} // namespace

// 0xFFF sets the twelve low bits, so every button starts out visible.
TZNavegador::TZNavegador(QWidget *parent)
    : QWidget(parent)
    , m_visible(VisibleButtonSet::fromInt(0xFFF)) {
    setObjectName(QStringLiteral("ZNavegador"));
    QStringList hints;
    for (int index = 0; index < ButtonCount; ++index) {
        const ButtonLook &look = Looks[index];
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(look.objectName));
        button->setFixedSize(ButtonWidth, ButtonHeight);
        button->setIconSize(QSize(16, 16));
        const QString glyph = QStringLiteral("dbn_") + QString::fromLatin1(look.word);
        button->setIcon(quenza::controls::glyphIcon(quenza::controls::bitmapResource(glyph), 2));
        button->setEnabled(true);
        const NavigateButton which = buttonAt(index);
        // The flag is captured by value because the click comes long after this loop has ended.
        // The action runs inside runGuarded since BtnClick can throw, for example on a refused
        // refresh.
        connect(button, &QToolButton::clicked, this, [this, which] { quenza::runGuarded([&] { BtnClick(which); }); });
        m_buttons.append(button);
        hints.append(QString::fromUtf8(look.hint));
    }
    // Both calls index all ButtonCount entries of m_buttons, so they must come after the loop has
    // filled the list.
    setHints(hints);
    layoutButtons();
}

void TZNavegador::setHints(const QStringList &hints) {
    m_hints = hints;
    for (int index = 0; index < ButtonCount; ++index)
        m_buttons[index]->setToolTip(m_hints.value(index));
}

void TZNavegador::setVisibleButtons(VisibleButtonSet buttons) {
    m_visible = buttons;
    layoutButtons();
}

// Hidden buttons take no space: with only First and Next visible, they sit at x = 0 and x = 24,
// and sizeHint gives 48 x 18.
void TZNavegador::layoutButtons() {
    int left = 0;
    for (int index = 0; index < ButtonCount; ++index) {
        QToolButton *button = m_buttons[index];
        const bool shown = m_visible.testFlag(buttonAt(index));
        button->setVisible(shown);
        if (shown) {
            button->move(left, 0);
            left += ButtonWidth;
        }
    }
    resize(sizeHint());
    updateGeometry();
}

QSize TZNavegador::sizeHint() const {
    int shown = 0;
    for (int index = 0; index < ButtonCount; ++index)
        if (m_visible.testFlag(buttonAt(index)))
            ++shown;
    return {shown * ButtonWidth, ButtonHeight};
}

void TZNavegador::setDataSource(quenza::dataset::DataSource *source) {
    if (source == m_dataSource)
        return;
    // Without this, the previous source would go on triggering updates here after being replaced.
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_dataSource = source;
    if (source) {
        // By the time destroyed is emitted the QPointer is already null, so that last update finds
        // no dataset and disables every button.
        m_connections << connect(source, &quenza::dataset::DataSource::dataChanged, this, [this] { updateButtons(); })
                      << connect(source, &quenza::dataset::DataSource::stateChanged, this, [this] { updateButtons(); })
                      << connect(source, &QObject::destroyed, this, [this] { updateButtons(); });
    }
    updateButtons();
}

void TZNavegador::updateButtons() {
    const quenza::dataset::ClientDataSet *records = m_dataSource ? m_dataSource->DataSet() : nullptr;
    // The flags below all build on this one, so records is not dereferenced when it is null.
    const bool active = records && records->active() && m_dataSource->Enabled();
    const bool editing = active && (records->state() == DataSetState::Edit || records->state() == DataSetState::Insert);
    const bool canModify = active && !records->readOnly();
    const bool browsing = active && !editing;
    const bool atStart = active && records->bof();
    const bool atEnd = active && records->eof();
    const bool changes = active && records->changeCount() > 0;
    // Only rows fetched from a provider can be fetched again.
    const bool refetchable = browsing && !records->providerName().isEmpty();
    // Same order as NavigateButton. On an open, writable but empty dataset in browse state, Insert
    // and Edit are enabled while Delete, Post and Cancel are not.
    const bool enabled[ButtonCount] = {
        browsing && !atStart,
        browsing && !atStart,
        browsing && !atEnd,
        browsing && !atEnd,
        canModify,
        canModify && !records->isEmpty() && !editing,
        canModify && browsing,
        canModify && editing,
        canModify && editing,
        refetchable,
        changes || editing,
        changes || editing,
    };
    for (int index = 0; index < ButtonCount; ++index)
        m_buttons[index]->setEnabled(enabled[index]);
}

// Does nothing without a dataset. An exception from the action leaves before the buttons are
// updated and OnClick is emitted.
void TZNavegador::BtnClick(NavigateButton which) {
    quenza::dataset::ClientDataSet *records = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!records)
        return;
    switch (which) {
    case First:
        records->first();
        break;
    case Prior:
        records->prior();
        break;
    case Next:
        records->next();
        break;
    case Last:
        records->last();
        break;
    case Insert:
        records->insert();
        break;
    case Delete:
        if (!ConfirmDelete || quenza::prompts().messageBox(QStringLiteral("\u00bfBorrar el registro?"), QString(),
                                                           quenza::PromptButton::Yes | quenza::PromptButton::No,
                                                           quenza::PromptIcon::Question) == quenza::PromptButton::Yes)
            records->deleteRecord();
        break;
    case Edit:
        records->edit();
        break;
    case Post:
        records->post();
        break;
    case Cancel:
        records->cancel();
        break;
    case Refresh: {
        // The rows are fetched again; the cursor returns to the same position where it still exists.
        // Rows without a provider, or changes not yet applied, would be lost.
        if (records->providerName().isEmpty())
            return;
        if (records->changeCount() > 0)
            throw quenza::DatabaseError(QStringLiteral("Debe aplicar los cambios antes de refrescar los datos."));
        const int position = records->recNo();
        records->close();
        records->open();
        // If the cursor was on record 8 and only 7 come back, it stays where open() left it.
        if (position > 0 && position <= records->recordCount())
            records->setRecNo(position);
        break;
    }
    case ApplyUpdates:
        // This button is also enabled during an edit, so the dataset is brought to browse state
        // before the updates are applied.
        records->checkBrowseMode();
        records->applyUpdates(0);
        break;
    case CancelUpdates:
        // The edit in progress is dropped first, then the changes already held in the dataset.
        records->cancel();
        records->cancelUpdates();
        break;
    }
    // Buttons are updated before the signal, so OnClick handlers see them matching the new state.
    updateButtons();
    Q_EMIT OnClick(which);
}
