/*
 * Turns a button press into a rebuilt and reopened dataset query. Initialising stores the
 * dataset's command text as the base query and collects the searchable fields; Click then lends
 * the fields and the extra filters to a dialog shared by all buttons. Accepted criteria go to
 * Kquery, or to KqueryJoin when extra filters are set, and end in openWith. The base query is
 * taken only at initialisation, which therefore has to come before the query methods.
 */
#include "controls/ZDBQBE.h"

#include "controls/BitmapResources.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"

using quenza::controls::QbeField;
using quenza::dataset::FieldKind;
using quenza::dataset::FieldType;

namespace {

TZSDBQbe::Dialog &installedDialog() {
    static TZSDBQbe::Dialog dialog;
    return dialog;
}

QChar typeCode(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::FixedString:
        return QLatin1Char('S');
    case FieldType::DateTime:
        return QLatin1Char('D');
    default:
        return QLatin1Char('I');
    }
}

bool isAuditColumn(const QString &name) {
    return name == QLatin1String("ACT_USUA") || name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA");
}

} // namespace

void TZSDBQbe::setDialog(Dialog dialog) {
    installedDialog() = std::move(dialog);
}

TZSDBQbe::TZSDBQbe(QWidget *owner)
    : QToolButton(owner) {
    setObjectName(QStringLiteral("ZSDBQbe"));
    setAutoRaise(true);
    setFixedSize(28, 28);
    setToolTip(QStringLiteral("Query By Example"));
    setIcon(quenza::controls::glyphIcon(quenza::controls::bitmapResource(QStringLiteral("QBE")), 2));
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, quenza::guarded(this, &TZSDBQbe::Click));
}

void TZSDBQbe::Inicializar(bool Auditor) {
    m_auditor = Auditor;
    m_shape.join = false;
    m_shape.alias = false;
    buildFieldList();
    if (m_dataset)
        m_baseQuery = m_dataset->commandText();
    m_initialised = true;
}

void TZSDBQbe::buildFieldList() {
    m_fields.clear();
    if (!m_dataset)
        return;
    const QString casCont = QStringLiteral("CAS_CONT");
    // The button edits the owner's exclusion list itself: CAS_CONT is searchable only while the
    // dataset has it as a visible field.
    const quenza::dataset::Field *casField = m_dataset->findField(casCont);
    if (casField && casField->visible())
        ExcluirCampos.removeAll(casCont);
    else if (!ExcluirCampos.contains(casCont, Qt::CaseInsensitive))
        ExcluirCampos.append(casCont);

    // With Refrescar set, the shape is taken from the base query each time a query is prepared
    // instead.
    if (!Refrescar)
        m_shape = quenza::controls::analyseQuery(m_dataset->commandText());

    for (int index = 0; index < m_dataset->fieldCount(); ++index) {
        const quenza::dataset::Field &field = m_dataset->field(index);
        const QString name = field.fieldName();
        if (name == QLatin1String("COD_EMPR") && !Refrescar)
            continue;
        if (field.kind() != FieldKind::Data || ExcluirCampos.contains(name.trimmed(), Qt::CaseInsensitive))
            continue;
        if (!m_auditor && isAuditColumn(name))
            continue;
        QString sqlName = name;
        // selectItems is indexed by dataset position, not by place in m_fields: when field 0 is
        // skipped, field 1 still takes item 1. Past the end value() gives empty text.
        if (m_shape.join)
            sqlName = m_shape.selectItems.value(index);
        else if (m_shape.alias)
            sqlName = m_shape.mainTable + QLatin1Char('.') + name;
        m_fields.append({sqlName.left(255), field.displayLabel(), typeCode(field.dataType()), {}});
    }
}

bool TZSDBQbe::prepararConsultaBase() {
    if (!m_dataset)
        return false;
    m_dataset->close();
    m_dataset->setCommandText(QString());
    m_dataset->setCommandText(m_baseQuery);
    if (Refrescar)
        m_shape = quenza::controls::analyseQuery(m_baseQuery);
    const QString empresa = quenza::controls::companyFilter(m_shape, FCodEmpr, Tag != 0);
    m_dataset->setCommandText(m_dataset->commandText().trimmed() + empresa);
    // The company filter is already in the text here. Callers read the command text again
    // afterwards, so a change made by the callback is kept.
    if (OnSetupParametros)
        OnSetupParametros();
    return true;
}

void TZSDBQbe::Kquery(const QString &pStConsulta) {
    if (!prepararConsultaBase())
        return;
    openWith(m_dataset->commandText().trimmed() + pStConsulta);
    // A field list that is still empty gets another try now that the dataset is open.
    if (Refrescar && m_fields.isEmpty())
        buildFieldList();
}

void TZSDBQbe::KqueryFiltroHost(const QString &filtroReducido) {
    if (!prepararConsultaBase())
        return;
    // True when the text already has a WHERE, from the base query or the company filter: Tag 0
    // with company "3" gives true, Tag 0 with company "0" gives false.
    const bool conWhere = Tag != 0 || hasCompanyFilter();
    openWith(quenza::controls::withCondition(m_dataset->commandText().trimmed(), conWhere,
                                             quenza::controls::hostFilterCondition(filtroReducido)));
}

void TZSDBQbe::KqueryJoin(const QString &pStConsulta) {
    if (!m_dataset)
        return;
    m_dataset->close();
    m_dataset->setCommandText(QString());
    if (Refrescar)
        m_shape = quenza::controls::analyseQuery(m_baseQuery);
    const quenza::controls::QbeJoinedQuery joined =
        quenza::controls::joinedQuery(m_baseQuery, m_shape, m_fields, m_filters, FCodEmpr, Tag != 0, pStConsulta);
    m_dataset->setCommandText(joined.query);
    if (OnSetupParametros)
        OnSetupParametros();
    // finalText was computed before the callback ran, so, unlike in Kquery, a change the callback
    // makes to the command text is replaced here.
    openWith(joined.finalText);
}

void TZSDBQbe::openWith(const QString &commandText) {
    m_dataset->setCommandText(commandText);
    try {
        m_dataset->open();
    } catch (const quenza::DatabaseError &error) {
        m_dataset->close();
        m_errorText = error.message() + QStringLiteral("\rCriterio de Busqueda :\r") + m_dataset->commandText();
        throw quenza::DatabaseError(m_errorText);
    }
}

void TZSDBQbe::Click() {
    Q_EMIT OnClick();
    // This path leaves the audit columns out; an owner that wants them calls Inicializar(true)
    // beforehand, at the latest in its OnClick handler.
    if (!m_initialised)
        Inicializar(false);
    const Dialog &dialog = installedDialog();
    if (!dialog)
        throw quenza::Error(QStringLiteral("El di\u00e1logo de consulta QBE no est\u00e1 disponible."));

    // Fields and filters are passed by reference, so what the dialog writes into them stays even
    // when it is cancelled. whereMode is 1 only for Tag 0 without a company filter.
    TZQbeRequest request{m_shape.contractJoin,
                         m_shape.employeeJoin,
                         FormatoFecha,
                         PregTodo,
                         Restingir,
                         Tag == 0 && !hasCompanyFilter() ? 1 : 0,
                         m_fields,
                         m_filters,
                         m_shape.mainTable,
                         PermiteFiltro};
    QString criteria;
    if (!dialog(this, request, criteria))
        return;
    if (m_filters.contracts || m_filters.employees || !m_filters.indicatorLetters.isEmpty())
        KqueryJoin(criteria);
    else
        Kquery(criteria);
}
