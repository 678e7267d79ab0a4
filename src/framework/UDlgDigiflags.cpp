/*
 * Fills a read-only grid from the application server each time the dialog is shown. The
 * constructor only wires the pieces together: the dataset feeds a model and the model feeds the
 * table view, but no query runs there. A show event runs two queries in a fixed order, because the
 * country read by the first is a parameter of the second. The description column is calculated
 * locally from a hidden memo field.
 */
#include "framework/UDlgDigiflags.h"

#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "framework/DigiflagsQuery.h"
#include "platform/Application.h"
#include "platform/Guarded.h"
#include "platform/dataset/DataSetModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

using quenza::dataset::FieldDef;
using quenza::dataset::FieldKind;
using quenza::dataset::FieldType;

namespace {

const QString TemporalProvider = QStringLiteral("DtsPTemporal");

// The value is cut to 16 bits, so it must lie between -32768 and 32767. Call this after prepare(),
// since the parameter looked up by name belongs to the command text set there.
void setSmallIntParam(SClientDataSet &dataSet, const QString &name, qint64 value) {
    quenza::dataset::Param &param = dataSet.paramByName(name);
    param.type = FieldType::SmallInt;
    param.value = QVariant::fromValue(qint16(value));
}

} // namespace

TDlgDigiflags::TDlgDigiflags(QWidget *AOwner, quenza::dataset::RemoteServer *pConexionDcom,
                             const QStringList &pSlCodDigi)
    : QDialog(AOwner)
    , fArCodVari(pSlCodDigi)
    , fDcomConnection(pConexionDcom) {
    setObjectName(QStringLiteral("DlgDigiflags"));
    setWindowTitle(QStringLiteral("Digiflags asociados al proceso"));
    // A dialog window (not a tool window), so that it is activated and takes the keyboard: Escape
    // closes it, and the grid has the focus.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(632, 192);

    QryTemporal = new SClientDataSet(this);
    QryTemporal->setObjectName(QStringLiteral("QryTemporal"));
    QryTemporal->setReadOnly(true);

    QryGnDigif = new SClientDataSet(this);
    QryGnDigif->setObjectName(QStringLiteral("QryGnDigif"));
    QryGnDigif->setReadOnly(true);
    // The order of the addField() calls matters to the column widths set further down: code,
    // description and value come first, and the hidden memo is last.
    QryGnDigif->addField(FieldDef{QStringLiteral("COD_VARI"), FieldType::FixedString, 8, true})
        .setDisplayLabel(QStringLiteral("Código"));
    QryGnDigif->addField(FieldDef{QStringLiteral("DtfDesVari"), FieldType::String, 4000}, FieldKind::Calculated)
        .setDisplayLabel(QStringLiteral("Descripción"));
    QryGnDigif->addField(FieldDef{QStringLiteral("VAL_VARI"), FieldType::FixedString, 20, true})
        .setDisplayLabel(QStringLiteral("Valor"));
    auto &description = QryGnDigif->addField(FieldDef{QStringLiteral("DES_VARI"), FieldType::Memo});
    description.setDisplayLabel(QStringLiteral("Descripción"));
    description.setVisible(false);
    QryGnDigif->onCalcFields = [this](quenza::dataset::ClientDataSet &) { QryGnDigifCalcFields(); };

    DtsGnDigif = new SDataSource(this);
    DtsGnDigif->setObjectName(QStringLiteral("DtsGnDigif"));
    DtsGnDigif->setDataSet(QryGnDigif);

    DbgGnDigif = new QTableView(this);
    DbgGnDigif->setObjectName(QStringLiteral("DbgGnDigif"));
    m_model = new quenza::dataset::DataSetModel(QryGnDigif, this);
    DbgGnDigif->setModel(m_model);
    // Qt remembers a focus request made before the window is visible and applies it when the
    // dialog is activated.
    DbgGnDigif->setFocus();
    DbgGnDigif->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbgGnDigif->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbgGnDigif->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DbgGnDigif->verticalHeader()->setDefaultSectionSize(18);
    // Widths follow the visible fields. They add up to 584 of the 632 pixels, which leaves room
    // for the row header.
    const int widths[] = {76, 412, 96};
    for (int column = 0; column < 3; ++column)
        DbgGnDigif->setColumnWidth(column, widths[column]);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DbgGnDigif);
}

TDlgDigiflags::~TDlgDigiflags() = default;

// Each show event queries the server again, so showing the same dialog twice gives current values.
void TDlgDigiflags::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    quenza::runGuarded([this] { FormShow(); });
}

// The datasets are reused from one show to the next, so the dataset is closed before its server,
// provider and command text change.
void TDlgDigiflags::prepare(SClientDataSet &dataSet, const QString &commandText) {
    dataSet.close();
    dataSet.setRemoteServer(fDcomConnection);
    dataSet.setProviderName(TemporalProvider);
    dataSet.setCommandText(QString());
    dataSet.setCommandText(commandText);
}

void TDlgDigiflags::FormShow() {
    const qint64 company = qint16(quenza::Application::instance().tag());

    prepare(*QryTemporal, quenza::framework::companyCountryCommandText());
    setSmallIntParam(*QryTemporal, QStringLiteral("CODEMPR"), company);
    QryTemporal->open();
    // Set again on each show, so that a company without a record gets 1 and not the country of an
    // earlier show.
    fSmPaiEmpr = 1;
    if (!QryTemporal->isEmpty()) {
        QryTemporal->first();
        fSmPaiEmpr = qint16(QryTemporal->fieldByName(QStringLiteral("PAI_EMPR")).asInteger());
    }

    // Must follow the first query: PAIVARI takes the country found there. The variable codes are
    // built into the command text, while company and country travel as parameters.
    prepare(*QryGnDigif, quenza::framework::digiflagsCommandText(fArCodVari));
    setSmallIntParam(*QryGnDigif, QStringLiteral("EMPVARI"), company);
    setSmallIntParam(*QryGnDigif, QStringLiteral("PAIVARI"), fSmPaiEmpr);
    QryGnDigif->open();
    // Calculated values are kept per record once computed; visit every record so the grid shows
    // the description in each row.
    for (QryGnDigif->first(); !QryGnDigif->eof(); QryGnDigif->next()) {
    }
    // The loop ends past the last record, so the cursor goes back to the top row.
    QryGnDigif->first();
}

// Runs for the dataset's current record and copies the memo as plain text into the visible column.
void TDlgDigiflags::QryGnDigifCalcFields() {
    QryGnDigif->fieldByName(QStringLiteral("DtfDesVari"))
        .setValue(QryGnDigif->fieldByName(QStringLiteral("DES_VARI")).asString());
}
