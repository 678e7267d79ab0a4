/*
 * Runs a modal query-by-example dialog in which each field of a request is a grid row with an
 * expression to fill in. Iniciar loads the request into the widgets, the handlers edit them, and
 * accepting writes the expressions and extra filters back into the request and builds the criteria
 * text. The request is held by pointer during the run and must outlive it. Saved sets are read
 * from and written to disk through m_sets while the dialog is open. Date cells that hold no
 * condition show m_dateFormat as a placeholder, so the filling, clearing, loading and blank checks
 * depend on that one value.
 */
#include "controls/UGNDLG.h"

#include "controls/QbeCriteria.h"
#include "controls/ZsCmCod.h"
#include "controls/ZsFecha.h"
#include "platform/DateTimeText.h"
#include "platform/DialogOwner.h"
#include "platform/FormatSettings.h"
#include "platform/Guarded.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using quenza::controls::QbeExtraFilters;
using quenza::controls::QbeField;

namespace {

const QString DialogCaption = QStringLiteral("QUENZA QBE - Query by Example Ver 18.0.1.1");
// The position of a letter is the position of its box in indicatorBoxes(), so the two orders must
// change together. With Activos and Jubilados ticked the stored text is "AJ".
const QString IndicatorLetters = QStringLiteral("AIPJB");
// These suffixes are part of the ordering entry itself: the same text is listed, saved with a set
// and passed on to criteriaText. Changing them would leave saved sets with entries in the old
// form.
const QString Asc = QStringLiteral(" - ASC");
const QString Desc = QStringLiteral(" - DESC");

// Installs the dialog as the one the query-by-example buttons run.
[[maybe_unused]] const bool dialogInstalled = [] {
    // This runs during static initialisation, and the bool exists just to trigger it. A new dialog
    // is built for each call, so no widget state carries over between queries. The form's class
    // name selects the directory of saved sets; it is empty when the button has no owning form.
    TZSDBQbe::setDialog([](QWidget *button, TZQbeRequest &request, QString &criteria) {
        const QWidget *form = quenza::owningForm(button);
        TZQBE dialog(quenza::dialogParent());
        return dialog.FboGn_LlamarQBE(request, criteria,
                                      form ? QString::fromLatin1(form->metaObject()->className()) : QString());
    });
    return true;
}();

QTableWidgetItem *readOnlyItem(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Enter away from "Aceptar".
    result->setAutoDefault(false);
    return result;
}

// Item views paint their cells with Base, so the colour of the wanted role is copied there. The
// other roles stay as they were, which lets the grid be switched back and forth repeatedly.
void setGridColour(QTableWidget *grid, QPalette::ColorRole role) {
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, grid->palette().color(role));
    grid->setPalette(palette);
}

// A cell without an item reads as empty text, so callers need no null check.
QString cellText(const QTableWidget *grid, int row, int column) {
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

TZQBE::TZQBE(QWidget *owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("ZQBE"));
    setWindowTitle(DialogCaption);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The page builders assign the widget pointers that buildPopupMenu and the connections below
    // use, so they have to run first.
    TbsGeneral = buildGeneralPage();
    TbsConsultas = buildConsultasPage();
    PageControl1->addTab(TbsGeneral, QStringLiteral("&General"));
    PageControl1->addTab(TbsConsultas, QStringLiteral("&Consultas"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    // The window follows the layout's size hint and cannot be resized by the user; it adapts when
    // pages or groups are hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buildPopupMenu();

    // Enter anywhere accepts: the dialog's default button is "Aceptar".
    BtnAceptar->setDefault(true);
    for (QPushButton *accept : {BtnAceptar, BtnAceptar2})
        connect(accept, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnAceptarClick));
    for (QPushButton *cancel : {BtnCancelar, BtnCancelar2})
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnLimpiar, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnLimpiarClick));
    connect(BtnNueva, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnNuevaClick));
    connect(BtnAnterior, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnAnteriorClick));
    connect(BtnSiguiente, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnSiguienteClick));
    connect(BtnBorrar, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnBorrarClick));
    connect(BtnOrdenar, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnOrdenarClick));
    connect(BtnAumentar, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnAumentarClick));
    connect(BtnDisminuir, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnDisminuirClick));
    connect(BtnEliminar, &QPushButton::clicked, this, quenza::guarded(this, &TZQBE::BtnEliminarClick));
    connect(Edit1, &QLineEdit::textChanged, this, quenza::guarded(this, &TZQBE::Edit1Change));
    // activated reports choices made by the user, also when the same operator is picked again, and
    // stays quiet when code changes the index.
    connect(CmbOperadores, &QComboBox::activated, this, quenza::guarded(this, &TZQBE::CmbOperadoresChange));
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { quenza::runGuarded([&] { StringGrid1DblClick(row, column); }); });
    connect(LstVwConsulta, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { quenza::runGuarded([&] { loadItem(item); }); });
    // itemChanged also fires when code changes an item's text, flags or data. Code that does so on
    // listed items raises m_fillingSets first, so that renameItem ignores it.
    connect(LstVwConsulta, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { quenza::runGuarded([&] { renameItem(item); }); });
    // toggled also fires for setChecked from code when the state really changes. fillExtraFilters
    // relies on this to enable a grid, and storeExtraFilters to clear one.
    connect(ChkContratos, &QCheckBox::toggled, this,
            [this](bool on) { quenza::runGuarded([&] { setFilterGridEnabled(StrGrdContratos, on); }); });
    connect(ChkBiodata, &QCheckBox::toggled, this,
            [this](bool on) { quenza::runGuarded([&] { setFilterGridEnabled(StrGrdBiodata, on); }); });
}

TZQBE::~TZQBE() = default;

QWidget *TZQBE::buildGeneralPage() {
    // The page has no parent yet; addTab in the constructor hands it to the tab widget, which then
    // owns it and its children.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TbsGeneral"));

    StringGrid1 = new QTableWidget(0, 4, page);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE"),
                                            QStringLiteral("TIPO"), QStringLiteral("CAMPO")});
    StringGrid1->verticalHeader()->hide();
    // The hidden header still governs the row height, here 22 pixels.
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A double-click adds the field name (or opens the date picker), so it does not start editing.
    StringGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    const int widths[] = {180, 200, 29, 97};
    for (int column = 0; column < 4; ++column)
        StringGrid1->setColumnWidth(column, widths[column]);
    StringGrid1->setMinimumSize(530, 260);
    setGridColour(StringGrid1, QPalette::ToolTipBase);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("Buscar campo"));
    CmbOperadores = new TZsCmbCodigo(page);
    CmbOperadores->setObjectName(QStringLiteral("CmbOperadores"));
    // The two lists run in parallel: the entry at index i shows display text i and yields code i.
    QStringList texts;
    QStringList codes;
    for (const quenza::controls::QbeOperator &op : quenza::controls::QbeOperators) {
        texts.append(QString::fromUtf8(op.display));
        codes.append(QString::fromUtf8(op.code));
    }
    CmbOperadores->setItems(texts);
    CmbOperadores->setCodigos(codes);
    // No operator is preselected, so the placeholder text shows until the user chooses one.
    CmbOperadores->setCurrentIndex(-1);
    CmbOperadores->setPlaceholderText(QStringLiteral("Operadores"));
    ZsFecha1 = new TZsFecha(page);
    ZsFecha1->setObjectName(QStringLiteral("ZsFecha1"));
    // This control stays hidden. pickDate drives it from code to obtain a date.
    ZsFecha1->hide();

    auto *search = new QHBoxLayout;
    search->addWidget(Edit1, 1);
    search->addWidget(CmbOperadores, 1);

    ListBoxO = new QListWidget(page);
    ListBoxO->setObjectName(QStringLiteral("ListBoxO"));
    ListBoxO->setMaximumHeight(90);
    RdGrpOrden = new QGroupBox(page);
    RdGrpOrden->setObjectName(QStringLiteral("RdGrpOrden"));
    RdBtnAsc = new QRadioButton(QStringLiteral("Asc"), RdGrpOrden);
    RdBtnAsc->setObjectName(QStringLiteral("RdBtnAsc"));
    RdBtnDesc = new QRadioButton(QStringLiteral("Desc"), RdGrpOrden);
    RdBtnDesc->setObjectName(QStringLiteral("RdBtnDesc"));
    // The two buttons exclude each other because they share RdGrpOrden as parent, so one direction
    // is checked from the start.
    RdBtnAsc->setChecked(true);
    auto *orderKind = new QVBoxLayout(RdGrpOrden);
    orderKind->addWidget(RdBtnAsc);
    orderKind->addWidget(RdBtnDesc);
    BtnOrdenar = button(page, "BtnOrdenar", QStringLiteral("Ordenar"));
    BtnAumentar = button(page, "BtnAumentar", QStringLiteral("Aumentar Prioridad"));
    BtnDisminuir = button(page, "BtnDisminuir", QStringLiteral("Disminuir Prioridad"));
    BtnEliminar = button(page, "BtnEliminar", QStringLiteral("Eliminar Elemento"));
    auto *orderButtons = new QVBoxLayout;
    for (QPushButton *b : {BtnOrdenar, BtnAumentar, BtnDisminuir, BtnEliminar})
        orderButtons->addWidget(b);
    auto *orderList = new QVBoxLayout;
    orderList->addWidget(new QLabel(QStringLiteral("Campos sobre los cuales se va a ordenar"), page));
    orderList->addWidget(ListBoxO);
    auto *ordering = new QHBoxLayout;
    ordering->addLayout(orderList, 1);
    ordering->addWidget(RdGrpOrden);
    ordering->addLayout(orderButtons);

    LstVwConsulta = new QListWidget(page);
    LstVwConsulta->setObjectName(QStringLiteral("LstVwConsulta"));
    // Clicking an entry loads its set, so editing must not start from clicks or keys. The
    // "Renombrar" action opens the editor explicitly.
    LstVwConsulta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LstVwConsulta->setContextMenuPolicy(Qt::CustomContextMenu);
    BtnNueva = button(page, "BtnNueva", QStringLiteral("Nueva Consulta"));
    BtnAnterior = button(page, "BtnAnterior", QStringLiteral("Anterior Consulta"));
    BtnSiguiente = button(page, "BtnSiguiente", QStringLiteral("Siguiente Consulta"));
    BtnBorrar = button(page, "BtnBorrar", QStringLiteral("Borrar Consulta"));
    auto *history = new QGroupBox(QStringLiteral("Historial Consultas"), page);
    history->setObjectName(QStringLiteral("GrpHistorial"));
    auto *historyLayout = new QVBoxLayout(history);
    historyLayout->addWidget(LstVwConsulta);
    for (QPushButton *b : {BtnNueva, BtnAnterior, BtnSiguiente, BtnBorrar})
        historyLayout->addWidget(b);
    history->setFixedWidth(170);

    BtnAceptar = button(page, "BtnAceptar", QStringLiteral("Aceptar"));
    BtnCancelar = button(page, "BtnCancelar", QStringLiteral("Cancelar"));
    BtnLimpiar = button(page, "BtnLimpiar", QStringLiteral("Limpiar"));
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    for (QPushButton *b : {BtnAceptar, BtnCancelar, BtnLimpiar})
        actions->addWidget(b);

    auto *left = new QVBoxLayout;
    left->addLayout(search);
    left->addWidget(StringGrid1, 1);
    left->addLayout(ordering);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(history);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top, 1);
    layout->addLayout(actions);
    return page;
}

// `check` and `grid` refer to the caller's member pointers and are assigned here. The name
// "Contratos" yields the object names TbsContratos, ChkContratos and StrGrdContratos. The
// description column is left for the caller to fill.
QWidget *TZQBE::buildFilterPage(QCheckBox *&check, QTableWidget *&grid, const QString &name, int rows) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Tbs") + name);
    check = new QCheckBox(QStringLiteral("Realizar Filtros"), page);
    check->setObjectName(QStringLiteral("Chk") + name);
    grid = new QTableWidget(rows, 2, page);
    grid->setObjectName(QStringLiteral("StrGrd") + name);
    grid->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE")});
    grid->verticalHeader()->hide();
    grid->setColumnWidth(0, 190);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(check);
    layout->addWidget(grid, 1);
    return page;
}

QWidget *TZQBE::buildConsultasPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TbsConsultas"));

    GrpIndicadores = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), page);
    GrpIndicadores->setObjectName(QStringLiteral("GrpIndicadores"));
    auto *indicators = new QVBoxLayout(GrpIndicadores);
    // Each pair holds the address of a member pointer, so the loop can assign it. The text serves
    // as caption and as object name suffix: "Activos" gives ChkActivos.
    const std::pair<QCheckBox **, const char *> boxes[] = {{&ChkActivos, "Activos"},
                                                           {&ChkInactivos, "Inactivos"},
                                                           {&ChkPensionados, "Pensionados"},
                                                           {&ChkJubilados, "Jubilados"},
                                                           {&ChkBeneficiarios, "Beneficiarios"}};
    for (const auto &[box, text] : boxes) {
        *box = new QCheckBox(QLatin1String(text), GrpIndicadores);
        (*box)->setObjectName(QStringLiteral("Chk") + QLatin1String(text));
        indicators->addWidget(*box);
    }
    indicators->addStretch();

    PgCtrlFiltros = new QTabWidget(page);
    PgCtrlFiltros->setObjectName(QStringLiteral("PgCtrlFiltros"));
    TbsContratos =
        buildFilterPage(ChkContratos, StrGrdContratos, QStringLiteral("Contratos"), QbeExtraFilters::ContractCount);
    TbsBiodata = buildFilterPage(ChkBiodata, StrGrdBiodata, QStringLiteral("Biodata"), QbeExtraFilters::EmployeeCount);
    PgCtrlFiltros->addTab(TbsContratos, QStringLiteral("Contratos"));
    PgCtrlFiltros->addTab(TbsBiodata, QStringLiteral("Biodata"));
    // The row number is the index into the column table, and the filter texts are stored by the
    // same row, so labels and texts stay aligned.
    for (int row = 0; row < QbeExtraFilters::ContractCount; ++row)
        StrGrdContratos->setItem(
            row, 0, readOnlyItem(QString::fromUtf8(quenza::controls::ContractFilterColumns[std::size_t(row)].label)));
    for (int row = 0; row < QbeExtraFilters::EmployeeCount; ++row)
        StrGrdBiodata->setItem(
            row, 0, readOnlyItem(QString::fromUtf8(quenza::controls::EmployeeFilterColumns[std::size_t(row)].label)));
    // The boxes start unticked and their signals are not connected yet, so the disabled look has
    // to be set by hand.
    setFilterGridEnabled(StrGrdContratos, false);
    setFilterGridEnabled(StrGrdBiodata, false);

    auto *note1 = new QLabel(QStringLiteral("Al realizar este tipo de filtros no es posible realizar modificaciones a "
                                            "los datos seleccionados."),
                             page);
    note1->setObjectName(QStringLiteral("LblNota1"));
    auto *note2 =
        new QLabel(QStringLiteral("Para realizar modificaciones a los datos por favor realice nuevamente QBE "
                                  "sin seleccionar algun filtro o utilice el boton de Seleccionar Dato que se "
                                  "encuentra en la forma principal."),
                   page);
    note2->setObjectName(QStringLiteral("LblNota2"));
    for (QLabel *note : {note1, note2})
        note->setWordWrap(true);

    BtnAceptar2 = button(page, "BtnAceptar2", QStringLiteral("Aceptar"));
    BtnCancelar2 = button(page, "BtnCancelar2", QStringLiteral("Cancelar"));
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(BtnAceptar2);
    actions->addWidget(BtnCancelar2);

    auto *top = new QHBoxLayout;
    top->addWidget(GrpIndicadores);
    top->addWidget(PgCtrlFiltros, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top, 1);
    layout->addWidget(note1);
    layout->addWidget(note2);
    layout->addLayout(actions);
    return page;
}

void TZQBE::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const quenza::controls::QbeOperator &op : quenza::controls::QbeOperators) {
        // The action keeps its own copy of the code, because the loop variables are gone by the
        // time it is triggered.
        const QString code = QString::fromUtf8(op.code);
        PopupMenu1->addAction(QString::fromUtf8(op.display), this,
                              [this, code] { quenza::runGuarded([&] { AgregarOperador(code); }); });
    }
    MnuFormatoFecha = PopupMenu1->addMenu(QStringLiteral("Formato Fecha"));
    MnuFormatoFecha->setObjectName(QStringLiteral("MnuFormatoFecha"));
    for (const QString &format : quenza::controls::qbeDateFormats())
        MnuFormatoFecha->addAction(format, this,
                                   [this, format] { quenza::runGuarded([&] { setFormatoFechaQBE(format); }); });
    // For scroll areas such as the grid, Qt reports this position in viewport coordinates, so it
    // is mapped from the viewport and not from the widget itself.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });

    PopupConsultas = new QMenu(this);
    PopupConsultas->setObjectName(QStringLiteral("PopupConsultas"));
    PopupConsultas->addAction(QStringLiteral("Renombrar"), this, [this] {
        if (QListWidgetItem *item = LstVwConsulta->currentItem())
            LstVwConsulta->editItem(item);
    });
    PopupConsultas->addAction(QStringLiteral("Borrar"), this, quenza::guarded(this, &TZQBE::BtnBorrarClick));
    connect(LstVwConsulta, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupConsultas->popup(LstVwConsulta->viewport()->mapToGlobal(at)); });
}

// ---- start ----

bool TZQBE::FboGn_LlamarQBE(TZQbeRequest &request, QString &criteria, const QString &ownerClass) {
    // The widgets must be loaded before exec() blocks. On acceptance the new text is appended, so
    // whatever the caller already had in `criteria` is kept. Cancelling leaves `criteria` and the
    // request as they were, since the request is written in BtnAceptarClick alone.
    Iniciar(request, ownerClass);
    if (exec() != QDialog::Accepted)
        return false;
    criteria += m_criteria;
    return true;
}

// The order of steps matters: SetupConsultas needs m_sets, while fillGrid and fillExtraFilters
// read m_request. The date format must also be settled before fillGrid, which puts it into the
// empty date cells.
void TZQBE::Iniciar(TZQbeRequest &request, const QString &ownerClass) {
    m_request = &request;
    m_sets = std::make_unique<quenza::controls::QbeSavedSets>(ownerClass);
    m_restingir = request.restingir;
    m_askAll = true; // asked before every unfiltered run, whatever PregTodo holds
    m_criteria.clear();

    quenza::FormatSettings &settings = quenza::formatSettings();
    // A format made up of blanks counts as none, and the application's short date format is used
    // instead. Otherwise the requested text is taken as it stands, without trimming.
    m_dateFormat = request.dateFormat.trimmed().isEmpty() ? settings.shortDateFormat : request.dateFormat;
    if (!request.dateFormat.trimmed().isEmpty() && request.dateFormat != settings.shortDateFormat) {
        // The whole application formats and reads dates the dialog's way from now on.
        quenza::setFormatSettingsFollowSystem(false);
        settings.shortDateFormat = request.dateFormat;
    }

    SetupConsultas();
    m_tablePrefix = quenza::controls::qbeTablePrefix(request.mainTable, request.fields);
    fillGrid();
    fillExtraFilters();
    // The ordering starts empty on each run; entries come from BtnOrdenarClick or from loading a
    // saved set.
    ListBoxO->clear();
}

void TZQBE::SetupConsultas() {
    // Setting flags and data on items already in the list fires itemChanged, which would otherwise
    // reach renameItem.
    m_fillingSets = true;
    LstVwConsulta->clear();
    const QStringList names = m_sets->names();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, LstVwConsulta);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // UserRole keeps the name under which the set is stored, while the visible text can be
        // edited. renameItem compares the two to find out what changed.
        item->setData(Qt::UserRole, name);
    }
    // This is the starting point for numbering new sets: with three sets found, the next name
    // tried is SQL004.
    m_setCount = int(names.size());
    m_fillingSets = false;
}

// Row i shows fields[i]. gridFields and AsignarSQL copy the expressions back by the same index, so
// the rows must not be sorted, inserted or removed.
void TZQBE::fillGrid() {
    const QList<QbeField> &fields = m_request->fields;
    StringGrid1->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const QbeField &field = fields.at(row);
        StringGrid1->setItem(row, ColDescripcion, readOnlyItem(field.label));
        const bool date = field.type == QLatin1Char('D');
        // An empty date criterion is shown as the date format, for example "dd/mm/yyyy", as a
        // pattern to type over. That text is no condition, so allCriteriaBlank and AsignarSQL pass
        // the format along for it to be recognised.
        StringGrid1->setItem(row, ColExpresion,
                             new QTableWidgetItem(date && field.criterion.isEmpty() ? m_dateFormat : field.criterion));
        StringGrid1->setItem(row, ColTipo, readOnlyItem(QString(field.type)));
        StringGrid1->setItem(row, ColCampo, readOnlyItem(field.name));
    }
    // A current row gives the operator and ordering handlers a target from the start. Without
    // fields currentRow() stays -1 and they do nothing.
    if (!fields.isEmpty())
        StringGrid1->setCurrentCell(0, ColExpresion);
}

void TZQBE::fillExtraFilters() {
    const int consultas = PageControl1->indexOf(TbsConsultas);
    // Without permission the page is hidden and its boxes stay unticked, so accepting stores no
    // filters.
    if (!m_request->permiteFiltro) {
        PageControl1->setTabVisible(consultas, false);
        return;
    }
    const QbeExtraFilters &filters = m_request->filters;
    const QList<QCheckBox *> indicators = indicatorBoxes();
    for (int index = 0; index < indicators.size(); ++index)
        indicators.at(index)->setChecked(filters.indicatorLetters.contains(IndicatorLetters.at(index)));
    // Ticking comes before the texts are filled in: it enables the grid through toggled. A box
    // that stays unticked keeps its grid empty and disabled.
    ChkContratos->setChecked(filters.contracts);
    ChkBiodata->setChecked(filters.employees);
    if (filters.contracts)
        for (int row = 0; row < QbeExtraFilters::ContractCount; ++row)
            StrGrdContratos->setItem(row, 1, new QTableWidgetItem(filters.texts[std::size_t(row)]));
    // One array holds both groups, the contract texts first. If ContractCount were 5, employee row
    // 2 would be texts[7].
    if (filters.employees)
        for (int row = 0; row < QbeExtraFilters::EmployeeCount; ++row)
            StrGrdBiodata->setItem(
                row, 1, new QTableWidgetItem(filters.texts[std::size_t(QbeExtraFilters::ContractCount + row)]));
    layoutExtraFilters();
}

void TZQBE::layoutExtraFilters() {
    const int consultas = PageControl1->indexOf(TbsConsultas);
    if (m_request->contractJoin) {
        // The base query is on contracts already: only the personal data can be filtered.
        PgCtrlFiltros->setTabVisible(PgCtrlFiltros->indexOf(TbsContratos), false);
        // The personal data grid gets the room of the hidden indicator group. Returning here also
        // means that the search for an employee code below does not apply to this case.
        GrpIndicadores->hide();
        TbsBiodata->setMinimumWidth(578);
        StrGrdBiodata->setFixedWidth(558);
        StrGrdBiodata->setColumnWidth(1, 400);
        return;
    }
    TbsBiodata->setMinimumWidth(416);
    StrGrdBiodata->setFixedWidth(400);
    StrGrdBiodata->setColumnWidth(1, 188);
    // The extra filters need a field whose name contains COD_EMPL in upper or lower case;
    // "cod_empl" or "X_COD_EMPL" would do. Without one the whole page is hidden.
    bool employeeCode = false;
    for (const QbeField &field : m_request->fields)
        employeeCode = employeeCode || field.name.contains(QStringLiteral("COD_EMPL"), Qt::CaseInsensitive);
    PageControl1->setTabVisible(consultas, employeeCode);
    // A base query that already joins the employees loses just the Biodata page; the contract
    // filters and the indicators remain.
    PgCtrlFiltros->setTabVisible(PgCtrlFiltros->indexOf(TbsBiodata), !m_request->employeeJoin);
}

// Disabling also empties the expression column, so a grid that is switched off never contributes
// texts when the filters are stored. setItem deletes the item it replaces, and the labels in
// column 0 are not touched.
void TZQBE::setFilterGridEnabled(QTableWidget *grid, bool enabled) {
    grid->setEnabled(enabled);
    setGridColour(grid, enabled ? QPalette::ToolTipBase : QPalette::Button);
    if (enabled)
        return;
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setItem(row, 1, new QTableWidgetItem());
}

// ---- grid ----

bool TZQBE::isDateRow(int row) const {
    return cellText(StringGrid1, row, ColTipo) == QLatin1String("D");
}

QString TZQBE::criterionAt(int row) const {
    return cellText(StringGrid1, row, ColExpresion);
}

// The item is created when the cell has none, so callers can write to a row without checking it
// first.
void TZQBE::setCriterionAt(int row, const QString &text) {
    QTableWidgetItem *item = StringGrid1->item(row, ColExpresion);
    if (!item) {
        item = new QTableWidgetItem;
        StringGrid1->setItem(row, ColExpresion, item);
    }
    item->setText(text);
}

// The first row whose description contains the typed text becomes current, ignoring case. Empty
// text is contained in each description and so selects the first row. Without a match the current
// row stays where it was.
void TZQBE::Edit1Change() {
    const QString typed = Edit1->text();
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        if (cellText(StringGrid1, row, ColDescripcion).contains(typed, Qt::CaseInsensitive)) {
            StringGrid1->setCurrentCell(row, ColExpresion);
            return;
        }
    }
}

void TZQBE::CmbOperadoresChange() {
    const int row = StringGrid1->currentRow();
    // Choosing from the combo replaces the whole expression, whereas the context menu goes through
    // AgregarOperador and appends. A null code writes nothing.
    if (row >= 0 && !CmbOperadores->selectedCode().isNull())
        setCriterionAt(row, CmbOperadores->selectedCode());
}

void TZQBE::AgregarOperador(const QString &code) {
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    // While the cell is being edited the editor holds the text: it shows the result, caret at the end.
    auto *editor = qobject_cast<QLineEdit *>(StringGrid1->focusWidget());
    // The focused line edit counts only if it lies inside the grid's viewport, which makes it a
    // cell editor. Writing to the item instead would be lost, because the editor puts its own text
    // back when it closes.
    if (editor && StringGrid1->viewport()->isAncestorOf(editor)) {
        editor->setText(editor->text() + code);
        editor->end(false);
        return;
    }
    setCriterionAt(row, criterionAt(row) + code);
}

// Date cells that still show the old format get the new one; a cell with a typed condition keeps
// it. The cells must be compared before m_dateFormat changes, otherwise the old placeholders would
// no longer be recognised and would look like conditions.
void TZQBE::setFormatoFechaQBE(const QString &format) {
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        if (isDateRow(row) && criterionAt(row).compare(m_dateFormat, Qt::CaseInsensitive) == 0)
            setCriterionAt(row, format);
    m_dateFormat = format;
}

void TZQBE::StringGrid1DblClick(int row, int column) {
    if (row < 0)
        return;
    // Double-clicking an expression appends the field's own name: ">" in the row of SALARIO
    // becomes ">SALARIO". On the type column of a date row it opens the date picker, and elsewhere
    // it does nothing.
    if (column == ColExpresion)
        setCriterionAt(row, criterionAt(row) + cellText(StringGrid1, row, ColCampo));
    else if (column == ColTipo && isDateRow(row))
        pickDate(row);
}

void TZQBE::pickDate(int row) {
    // Emptying the control first keeps the date of an earlier pick from being used again. If no
    // valid date comes back, the criterion is left alone.
    ZsFecha1->setFecha(QString());
    ZsFecha1->Click();
    const std::optional<QDate> date = quenza::tryStrToDate(ZsFecha1->Fecha());
    if (!date)
        return;
    // A null time with a valid date counts as midnight. The text uses the dialog's format, so it
    // matches what the user sees in the other date cells.
    const QString text = quenza::formatDateTime(m_dateFormat, QDateTime(*date, QTime()));
    setCriterionAt(row, quenza::controls::withPickedDate(criterionAt(row), m_dateFormat, text));
}

void TZQBE::BtnLimpiarClick() {
    // Date rows return to the placeholder and the others to empty text. The ordering list and the
    // saved sets are not affected.
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        setCriterionAt(row, isDateRow(row) ? m_dateFormat : QString());
    for (QCheckBox *box : indicatorBoxes())
        box->setChecked(false);
    ChkContratos->setChecked(false);
    ChkBiodata->setChecked(false);
    // A box that was already unticked sends no toggled signal, so the grids are reset explicitly
    // as well.
    setFilterGridEnabled(StrGrdContratos, false);
    setFilterGridEnabled(StrGrdBiodata, false);
}

// ---- ordering ----

QStringList TZQBE::orderingEntries() const {
    // The entries are returned from top to bottom, and that order is what gets saved and passed on
    // as the ordering.
    QStringList entries;
    for (int index = 0; index < ListBoxO->count(); ++index)
        entries.append(ListBoxO->item(index)->text());
    return entries;
}

void TZQBE::BtnOrdenarClick() {
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    // The entry is the field name plus its direction, for example "COD_EMPL - DESC". It is
    // appended, so it starts with the lowest priority.
    ListBoxO->addItem(cellText(StringGrid1, row, ColCampo) + (RdBtnDesc->isChecked() ? Desc : Asc));
}

void TZQBE::BtnAumentarClick() {
    const int index = ListBoxO->currentRow();
    // This covers both no selection (-1) and the top entry (0).
    if (index <= 0)
        return;
    // takeItem hands over ownership and insertItem gives it back. With A, B, C and index 2, C is
    // taken out and inserted at 1, giving A, C, B. The selection then follows the entry, so
    // repeated clicks keep raising it.
    ListBoxO->insertItem(index - 1, ListBoxO->takeItem(index));
    ListBoxO->setCurrentRow(index - 1);
}

void TZQBE::BtnDisminuirClick() {
    const int index = ListBoxO->currentRow();
    if (index < 0 || index >= ListBoxO->count() - 1)
        return;
    // The target index applies to the shortened list. With A, B, C and index 0, taking A leaves B,
    // C, and inserting at 1 gives B, A, C.
    ListBoxO->insertItem(index + 1, ListBoxO->takeItem(index));
    ListBoxO->setCurrentRow(index + 1);
}

void TZQBE::BtnEliminarClick() {
    // takeItem only detaches the entry from the list; the caller has to delete it.
    if (ListBoxO->currentRow() >= 0)
        delete ListBoxO->takeItem(ListBoxO->currentRow());
}

// ---- saved sets ----

QList<QbeField> TZQBE::gridFields() const {
    // This works on a copy, so saving a set while the dialog is open does not alter the request,
    // which a later cancel must leave unchanged.
    QList<QbeField> fields = m_request->fields;
    for (int row = 0; row < fields.size(); ++row)
        fields[row].criterion = criterionAt(row);
    return fields;
}

void TZQBE::GuardarExpresion(const QString &pStFileName) {
    // Untouched date rows carry the format text, which is not empty, so it is saved like a
    // criterion. That is why VisualizaConsulta has to deal with formats from earlier sessions.
    m_sets->saveCriteria(pStFileName, gridFields());
}

void TZQBE::GuardarOrdenamiento(const QString &pStFileName) {
    m_sets->saveOrdering(pStFileName, orderingEntries());
}

void TZQBE::VisualizaConsulta(const QString &pStFileName) {
    // Loading replaces the current ordering and the expressions; nothing is merged with what was
    // on screen.
    ListBoxO->clear();
    ListBoxO->addItems(m_sets->ordering(pStFileName));
    const QChar separator = quenza::formatSettings().dateSeparator;
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        // Criteria are looked up by field name and not by row, so a set still fits when the fields
        // come in another order.
        const QString field = cellText(StringGrid1, row, ColCampo);
        QString criterion = m_sets->criterion(pStFileName, field);
        // A set saved under another date format shows, and keeps, this dialog's format instead.
        if (isDateRow(row) && quenza::controls::looksLikeDateFormat(criterion, separator) &&
            criterion != m_dateFormat) {
            m_sets->setCriterion(pStFileName, field, m_dateFormat);
            criterion = m_dateFormat;
        }
        setCriterionAt(row, criterion);
    }
}

void TZQBE::BorraConsulta(const QString &pStFileName) {
    // The list entry goes only after the file is gone, so a failed removal leaves the set visible
    // and usable.
    if (!m_sets->remove(pStFileName))
        return;
    // Deleting a QListWidgetItem also takes it out of its list. findItems returned a separate list
    // of pointers, so deleting inside the loop does not disturb the iteration.
    for (QListWidgetItem *item : LstVwConsulta->findItems(pStFileName, Qt::MatchExactly))
        delete item;
}

void TZQBE::BtnNuevaClick() {
    const QString name = m_sets->newName(m_setCount);
    // The number after "SQL" becomes the new starting point: "SQL004" gives 4, so the next search
    // begins at 5. Deleting a set does not lower it, so numbering moves on within one run.
    m_setCount = name.mid(3).toInt();
    GuardarExpresion(name);
    GuardarOrdenamiento(name);
    // The new item is already in the list when its flags and data are set, so renameItem has to be
    // held off as in SetupConsultas.
    m_fillingSets = true;
    auto *item = new QListWidgetItem(name, LstVwConsulta);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(Qt::UserRole, name);
    m_fillingSets = false;
    // Making the item current does not send itemClicked, so the set just written is not read back
    // into the grid.
    LstVwConsulta->setCurrentItem(item);
}

void TZQBE::loadItem(QListWidgetItem *item) {
    // The previous and next handlers pass null when the list is empty, because item(0) finds
    // nothing there.
    if (!item)
        return;
    LstVwConsulta->setCurrentItem(item);
    VisualizaConsulta(item->data(Qt::UserRole).toString());
}

void TZQBE::BtnAnteriorClick() {
    const int current = LstVwConsulta->currentRow();
    // With no selection the first set is loaded. At the top the index stays 0 and that set is
    // loaded again, overwriting the expressions in the grid.
    loadItem(LstVwConsulta->item(current < 0 ? 0 : std::max(0, current - 1)));
}

void TZQBE::BtnSiguienteClick() {
    const int current = LstVwConsulta->currentRow();
    // The index stops at the last entry: with 4 sets and row 3 current, min(3, 4) stays at 3.
    loadItem(LstVwConsulta->item(current < 0 ? 0 : std::min(LstVwConsulta->count() - 1, current + 1)));
}

void TZQBE::BtnBorrarClick() {
    // The stored name is used and not the visible text, since it is the one that identifies the
    // file.
    if (const QListWidgetItem *item = LstVwConsulta->currentItem())
        BorraConsulta(item->data(Qt::UserRole).toString());
}

void TZQBE::renameItem(QListWidgetItem *item) {
    if (m_fillingSets || !item)
        return;
    const QString oldName = item->data(Qt::UserRole).toString();
    const QString newName = item->text().trimmed();
    if (newName == oldName)
        return;
    // Both setText and setData below fire itemChanged again; the flag keeps those calls from
    // re-entering this method.
    m_fillingSets = true;
    try {
        // The file is renamed first. If that throws, UserRole still holds the old name and so
        // still matches the file.
        m_sets->rename(oldName, newName);
        item->setText(newName);
        item->setData(Qt::UserRole, newName);
    } catch (...) {
        // The old text is restored while the flag is still up. The exception then goes on to
        // runGuarded in the connected lambda.
        item->setText(oldName);
        m_fillingSets = false;
        throw;
    }
    m_fillingSets = false;
}

// ---- accepting ----

QList<QCheckBox *> TZQBE::indicatorBoxes() const {
    return {ChkActivos, ChkInactivos, ChkPensionados, ChkJubilados, ChkBeneficiarios};
}

bool TZQBE::anyFilterChecked() const {
    if (ChkContratos->isChecked() || ChkBiodata->isChecked())
        return true;
    // The indicator boxes have no grid behind them, so a tick alone makes them count as a filter.
    for (const QCheckBox *box : indicatorBoxes())
        if (box->isChecked())
            return true;
    return false;
}

bool TZQBE::allCriteriaBlank() const {
    // A date cell that still shows the format is judged against m_dateFormat and not simply by
    // being empty. A grid without rows counts as blank.
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        if (!quenza::controls::isBlankCriterion(criterionAt(row), m_dateFormat))
            return false;
    return true;
}

void TZQBE::BtnAceptarClick() {
    // A ticked filter already narrows the result, so the question about fetching all records is
    // dropped for the rest of this run. It does not satisfy m_restingir: a restricted query with
    // blank criteria is still refused below.
    if (anyFilterChecked())
        m_askAll = false;
    const bool blank = allCriteriaBlank();
    if (m_restingir && blank) {
        quenza::prompts().messageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                     quenza::PromptButton::Ok, quenza::PromptIcon::Warning);
        return;
    }
    if (m_askAll && blank &&
        quenza::prompts().messageBox(QStringLiteral("Consulta Todos los Registros ?"), QString(),
                                     quenza::PromptButton::Yes | quenza::PromptButton::No,
                                     quenza::PromptIcon::Question) != quenza::PromptButton::Yes)
        return;
    // The request is written only after both checks have passed, so a refused attempt changes
    // nothing in it and the dialog stays open.
    storeExtraFilters();
    m_criteria = AsignarSQL();
    accept();
}

void TZQBE::storeExtraFilters() {
    QbeExtraFilters &filters = m_request->filters;
    // The letters are rebuilt by appending, so those from the previous run have to go first.
    filters.indicatorLetters.clear();
    const QList<QCheckBox *> indicators = indicatorBoxes();
    for (int index = 0; index < indicators.size(); ++index)
        if (indicators.at(index)->isChecked())
            filters.indicatorLetters += IndicatorLetters.at(index);

    // A ticked box whose grid holds no text is treated as unused and unticked, so its flag is
    // stored as false. Text made up of spaces still counts as used.
    const auto keepIfUsed = [](QCheckBox *box, QTableWidget *grid) {
        bool used = false;
        for (int row = 0; row < grid->rowCount(); ++row)
            used = used || !cellText(grid, row, 1).isEmpty();
        if (!used)
            box->setChecked(false); // which clears the grid
        return box->isChecked();
    };
    filters.contracts = keepIfUsed(ChkContratos, StrGrdContratos);
    filters.employees = keepIfUsed(ChkBiodata, StrGrdBiodata);
    // An unticked grid has been cleared, so empty texts overwrite those left from an earlier run.
    // The layout is the one fillExtraFilters reads: contract rows first, employee rows after them.
    for (int row = 0; row < QbeExtraFilters::ContractCount; ++row)
        filters.texts[std::size_t(row)] = cellText(StrGrdContratos, row, 1);
    for (int row = 0; row < QbeExtraFilters::EmployeeCount; ++row)
        filters.texts[std::size_t(QbeExtraFilters::ContractCount + row)] = cellText(StrGrdBiodata, row, 1);
}

QString TZQBE::AsignarSQL() {
    // Unlike gridFields, this writes into the request itself, so the caller gets the typed
    // expressions back and fillGrid shows them if the same request is opened again.
    QList<QbeField> &fields = m_request->fields;
    for (int row = 0; row < fields.size(); ++row)
        fields[row].criterion = criterionAt(row);
    quenza::controls::QbeCriteriaOptions options;
    options.whereMode = m_request->whereMode;
    options.tablePrefix = m_tablePrefix;
    // The placeholder must be the format the grid currently shows, which the context menu may have
    // changed since the dialog opened.
    options.datePlaceholder = m_dateFormat;
    options.dateSeparator = quenza::formatSettings().dateSeparator;
    options.ordering = orderingEntries();
    return quenza::controls::criteriaText(fields, options);
}
