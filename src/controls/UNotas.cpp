/*
 * Shows and edits the notes attached to a form or to one field value, with their attached files
 * and mail details, in a fixed-size modal dialog. NotesData holds the data sets; three data
 * sources tie them to the grids, edits and navigators, and their change signals lead back to
 * updateButtons and showAlertState, which recompute the controls from the data. An entry method
 * sets the server, opens the notes, runs the modal loop and closes them again, in that order.
 * Button handlers act on the data sets and let those signals refresh the window. Failures travel
 * as exceptions up to the guarded wrappers around the handlers.
 */
#include "controls/UNotas.h"

#include "controls/BitmapResources.h"
#include "controls/DataAwareEdits.h"
#include "controls/NoteMail.h"
#include "controls/NotesData.h"
#include "controls/UZNavegador.h"
#include "controls/ZNotas.h"
#include "controls/Zdbcmcod.h"
#include "controls/ZsFecha.h"
#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "platform/DateTimeText.h"
#include "platform/Guarded.h"
#include "platform/LibraryLoader.h"
#include "platform/Prompts.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/DataSource.h"
#include "suite/ZOpNota.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using quenza::guarded;
using quenza::controls::NotesData;
using quenza::dataset::DataSetState;

namespace {

// Title of the message boxes that report file errors; the delete questions use the window's own
// title instead.
const QString NotesCaption = QStringLiteral("Notas Quenza HCM");

// A round coloured mark for a priority.
QIcon priorityIcon(const QColor &colour) {
    // A new pixmap holds undefined pixels, so it is made transparent first. The 10-pixel circle
    // starts at 1,1 and leaves a one-pixel margin in the 12-pixel square, so that the smoothed
    // outline is not clipped.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(pixmap);
}

// Builds a read-only list over a data set, one whole row selected at a time. The model is a child
// of the view, so the two are destroyed together and the caller keeps only the view.
QTableView *grid(QWidget *parent, const QString &name, quenza::dataset::ClientDataSet &dataSet) {
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    auto *model = new quenza::dataset::DataSetModel(&dataSet, view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->verticalHeader()->hide();
    // The last column takes the width left, so that its title is not cut in the narrow window.
    view->horizontalHeader()->setStretchLastSection(true);
    // A click hands its row to the model as the current one, so the handlers that work on the data
    // set's current record act on the row the user picked. The call is wrapped because Qt does not
    // support exceptions leaving a slot.
    QObject::connect(view, &QTableView::clicked, view, [model](const QModelIndex &index) {
        quenza::runGuarded([&] { model->setCurrentRow(index.row()); });
    });
    return view;
}

// The caller connects the click. The size is fixed so that a row of these buttons has a known
// width: nine take 9 x 22 = 198 pixels of the 375-pixel window.
QToolButton *glyphButton(QWidget *parent, const QString &name, const QString &glyph, const QString &hint) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(quenza::controls::glyphIcon(quenza::controls::bitmapResource(glyph), 2));
    button->setToolTip(hint);
    button->setFixedSize(22, 20);
    return button;
}

// Ties an edit to one field of the source's data set. The source must exist already, which is why
// the constructor creates the sources before it builds the pages.
TZDBEdit *fieldEdit(QWidget *parent, const QString &name, quenza::dataset::DataSource *source, const QString &field) {
    auto *edit = new TZDBEdit(parent);
    edit->setObjectName(name);
    edit->link().setDataSource(source);
    edit->link().setFieldName(field);
    return edit;
}

// Check box counterpart of fieldEdit, for the yes/no fields of a note.
TZDBCheckBox *fieldCheck(QWidget *parent, const QString &name, const QString &caption,
                         quenza::dataset::DataSource *source, const QString &field) {
    auto *check = new TZDBCheckBox(caption, parent);
    check->setObjectName(name);
    check->link().setDataSource(source);
    check->link().setFieldName(field);
    return check;
}

// True while a record is being changed or added, which is when applying and cancelling make sense.
// A closed data set is in neither state and gives false.
bool editing(const quenza::dataset::ClientDataSet &dataSet) {
    return dataSet.state() == DataSetState::Edit || dataSet.state() == DataSetState::Insert;
}

// The notes button opens this window.
const bool notesWindowInstalled = [] {
    // The registration runs while this unit's globals are initialised. Each request gets a window
    // of its own on the stack: PGenerarNotas returns only after the dialog is closed, and the
    // window is destroyed right after.
    TZNotas::setNotesWindow([](const TZNotasRequest &request) {
        TFrmNotas window(request.owner);
        window.PGenerarNotas(request.owner, request.server, request.user, request.form, request.formTitle,
                             request.field, request.fieldTitle, request.value);
    });
    return true;
}();

} // namespace

// Sources are bound before the widgets are built, because buildWindow hands them to the controls.
// The mail callback comes last, when everything sendMail relies on is in place.
TFrmNotas::TFrmNotas(QWidget *owner)
    : QDialog(owner)
    , m_datos(new NotesData(this))
    , DtsGnNotas(new quenza::dataset::DataSource(this))
    , DtsGnNfile(new quenza::dataset::DataSource(this))
    , DtsGnConot(new quenza::dataset::DataSource(this)) {
    // No other code names this constant; its value is irrelevant and only its initialiser matters.
    Q_UNUSED(notesWindowInstalled);
    setObjectName(QStringLiteral("FrmNotas"));
    // Replaces the default flags, so the frame offers the system menu and the close button and no
    // resizing, in line with the fixed size below.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(375, 466);
    bindDataSources();
    buildWindow();
    // Lets NotesData start a mailing without knowing the window; the Enviar button ends in the
    // same sendMail.
    m_datos->onMailRequested = [this] { sendMail(); };
}

TFrmNotas::~TFrmNotas() = default;

// Gives each source its data set and subscribes the window to its signals. Connecting comes after
// setDataSet, so that attaching a data set cannot call the handlers while the buttons they touch
// do not exist yet.
void TFrmNotas::bindDataSources() {
    DtsGnNotas->setObjectName(QStringLiteral("DtsGnNotas"));
    DtsGnNotas->setDataSet(&m_datos->QryGnNotas());
    DtsGnNfile->setObjectName(QStringLiteral("DtsGnNfile"));
    DtsGnNfile->setDataSet(&m_datos->QryGnNfile());
    DtsGnConot->setObjectName(QStringLiteral("DtsGnConot"));
    DtsGnConot->setDataSet(&m_datos->QryGnConot());
    // One handler serves the three sources because the button states mix them: the file and mail
    // buttons also depend on NotesData's view of the note.
    for (quenza::dataset::DataSource *source : {DtsGnNotas, DtsGnNfile, DtsGnConot}) {
        connect(source, &quenza::dataset::DataSource::stateChanged, this, &TFrmNotas::updateButtons);
        connect(source, &quenza::dataset::DataSource::dataChanged, this, &TFrmNotas::updateButtons);
    }
    // The alert controls show fields of the note alone, so changes in files or mail details need
    // not refresh them.
    connect(DtsGnNotas, &quenza::dataset::DataSource::dataChanged, this, &TFrmNotas::showAlertState);
}

// Lays out, from top to bottom, the navigator bar, the row of small buttons, the stacked views and
// the status bar. The navigator and the small buttons offer the same nine actions on the notes.
void TFrmNotas::buildWindow() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(3);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    DBNvgNotas = new TZNavegador(this);
    DBNvgNotas->setObjectName(QStringLiteral("DBNvgNotas"));
    DBNvgNotas->setVisibleButtons(TZNavegador::First | TZNavegador::Prior | TZNavegador::Next | TZNavegador::Last |
                                  TZNavegador::Insert | TZNavegador::Delete | TZNavegador::Edit | TZNavegador::Post |
                                  TZNavegador::Cancel);
    // The navigator's own question is switched off because deletion is rerouted to NotasDelete
    // below; otherwise the user could be asked twice.
    DBNvgNotas->ConfirmDelete = false;
    DBNvgNotas->setDataSource(DtsGnNotas);
    // A note is deleted only after the window's own questions.
    QToolButton *navigatorDelete = DBNvgNotas->button(5);
    // Null arguments drop whatever listens to this click, including the navigator's own deletion.
    // It has to happen before the connect that follows, which it would otherwise undo too.
    disconnect(navigatorDelete, &QToolButton::clicked, nullptr, nullptr);
    connect(navigatorDelete, &QToolButton::clicked, this, guarded(this, &TFrmNotas::NotasDelete));
    bar->addWidget(DBNvgNotas);
    bar->addStretch();
    SBVista = glyphButton(this, QStringLiteral("SBVista"), QStringLiteral("QBE"), QStringLiteral("Ver lista / nota"));
    SBVista->setCheckable(true);
    connect(SBVista, &QToolButton::clicked, this, guarded(this, &TFrmNotas::SBVistaClick));
    bar->addWidget(SBVista);
    BtnImprimir =
        glyphButton(this, QStringLiteral("BtnImprimir"), QStringLiteral("NOTAS"), QStringLiteral("Imprimir notas"));
    connect(BtnImprimir, &QToolButton::clicked, this, guarded(this, &TFrmNotas::BtnImprimirClick));
    bar->addWidget(BtnImprimir);
    layout->addLayout(bar);

    auto *small = new QHBoxLayout;
    small->setSpacing(0);
    // The position in these lists is the button's index everywhere: SBClick's actions and the
    // states in updateButtons follow the same order. For example, index 5 is "borrar" here, Delete
    // there, and the button is named SB6. A change of order must be made in all of them.
    static const char *const words[] = {"primero", "anterior", "proximo", "ultimo",  "insertar",
                                        "borrar",  "editar",   "aplicar", "cancelar"};
    static const char *const hints[] = {"Primera nota", "Nota anterior", "Nota siguiente",
                                        "Última nota",  "Nueva nota",    "Eliminar nota",
                                        "Editar nota",  "Guardar nota",  "Cancelar cambios"};
    for (int index = 0; index < 9; ++index) {
        QToolButton *button =
            glyphButton(this, QStringLiteral("SB%1").arg(index + 1),
                        QStringLiteral("dbn_") + QString::fromLatin1(words[index]), QString::fromUtf8(hints[index]));
        // The index is captured by value, since the loop variable is gone when the click arrives.
        connect(button, &QToolButton::clicked, this, guarded([this, index] { SBClick(index); }));
        SB.append(button);
        small->addWidget(button);
    }
    small->addStretch();
    layout->addLayout(small);

    // Holds the list view and the tabbed detail view. SBVistaClick selects them by widget, so the
    // order in which they are added does not matter.
    PnlVistas = new QStackedWidget(this);
    PnlVistas->setObjectName(QStringLiteral("PnlVistas"));
    DbgNotas = grid(PnlVistas, QStringLiteral("DbgNotas"), m_datos->QryGnNotas());
    PgcNotas = new QTabWidget(PnlVistas);
    PgcNotas->setObjectName(QStringLiteral("PgcNotas"));
    PgcNotas->addTab(buildNotesPage(), QStringLiteral("Notas"));
    PgcNotas->addTab(buildTextPage(), QStringLiteral("Texto"));
    PgcNotas->addTab(buildFilesPage(), QStringLiteral("Archivos"));
    PnlVistas->addWidget(DbgNotas);
    PnlVistas->addWidget(PgcNotas);
    layout->addWidget(PnlVistas, 1);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StbNotas"));
    // The window cannot be resized, so a grip would promise something it does not do.
    status->setSizeGripEnabled(false);
    // The maker's panel takes no more than its text, so that the date and time fit beside it in
    // the window's fixed width.
    PnlUsuario = new QLabel(status);
    PnlUsuario->setObjectName(QStringLiteral("PnlUsuario"));
    PnlUsuario->setMinimumWidth(80);
    PnlFabricante = new QLabel(QStringLiteral("Quenza Software"), status);
    PnlFabricante->setObjectName(QStringLiteral("PnlFabricante"));
    PnlFabricante->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    PnlFecha = new QLabel(status);
    PnlFecha->setObjectName(QStringLiteral("PnlFecha"));
    status->addWidget(PnlUsuario);
    status->addWidget(PnlFabricante);
    status->addWidget(PnlFecha, 1);
    layout->addWidget(status);
}

// Page with the note's subject, type, alternate user, five text lines and alert settings. It is
// created without a parent because addTab takes ownership of it.
QWidget *TFrmNotas::buildNotesPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TbsNotas"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto *top = new QFormLayout;
    top->setVerticalSpacing(2);
    EdtTema = fieldEdit(page, QStringLiteral("EdtTema"), DtsGnNotas, QStringLiteral("TEM_NOTA"));
    EdtTema->setMaxLength(50);
    top->addRow(QStringLiteral("Tema:"), EdtTema);
    // Captions and stored values pair up by position: choosing "Usuario" stands for U in TIP_ALER,
    // "Genérica" for G.
    RgpTipo = new TZDBRadioGroup(QStringLiteral("  Tipo  "), {QStringLiteral("Genérica"), QStringLiteral("Usuario")},
                                 {QStringLiteral("G"), QStringLiteral("U")}, page);
    RgpTipo->setObjectName(QStringLiteral("RgpTipo"));
    RgpTipo->link().setDataSource(DtsGnNotas);
    RgpTipo->link().setFieldName(QStringLiteral("TIP_ALER"));
    top->addRow(RgpTipo);
    // The combo starts empty; reloadUsers fills it when the window is shown, after the data has
    // been opened.
    CmbUsuAlte = new TDBCmbCodigoBox(page);
    CmbUsuAlte->setObjectName(QStringLiteral("CmbUsuAlte"));
    CmbUsuAlte->setComboStyle(TDBCmbCodigoBox::DropDownList);
    CmbUsuAlte->setDataSource(DtsGnNotas);
    CmbUsuAlte->setDataField(QStringLiteral("USU_ALTE"));
    top->addRow(QStringLiteral("Usuario alterno:"), CmbUsuAlte);
    for (int line = 1; line <= 5; ++line) {
        TZDBEdit *edit =
            fieldEdit(page, QStringLiteral("EdtNota%1").arg(line), DtsGnNotas, QStringLiteral("DES_NOT%1").arg(line));
        edit->setMaxLength(50);
        EdtNota.append(edit);
        top->addRow(QStringLiteral("%1:").arg(line), edit);
    }
    layout->addLayout(top);

    auto *alerts = new QGroupBox(page);
    alerts->setObjectName(QStringLiteral("GrpAlertas"));
    auto *grid = new QGridLayout(alerts);
    grid->setVerticalSpacing(2);
    // This box is not bound to a field. showAlertState sets it from ALE_NOTA, and a click goes
    // through NotesData's setAlerta.
    ChkAlertas = new QCheckBox(QStringLiteral("Alertas"), alerts);
    ChkAlertas->setObjectName(QStringLiteral("ChkAlertas"));
    // clicked is used rather than toggled because setChecked does not emit it, so refreshing the
    // box from the data cannot be mistaken for the user's choice.
    connect(ChkAlertas, &QCheckBox::clicked, this, guarded([this](bool checked) { ChkAlertasClick(checked); }));
    grid->addWidget(ChkAlertas, 0, 0);
    // Display only: showAlertState writes the date here, and the user changes it through the date
    // control beside it.
    EdtFecAler = new QLineEdit(alerts);
    EdtFecAler->setObjectName(QStringLiteral("EdtFecAler"));
    EdtFecAler->setReadOnly(true);
    grid->addWidget(EdtFecAler, 0, 1);
    ZsFecAler = new TZsFecha(alerts);
    ZsFecAler->setObjectName(QStringLiteral("ZsFecAler"));
    ZsFecAler->setDataSource(DtsGnNotas);
    ZsFecAler->setDatField(QStringLiteral("FEC_ALER"));
    grid->addWidget(ZsFecAler, 0, 2);
    ChkCumplida = fieldCheck(alerts, QStringLiteral("ChkCumplida"), QStringLiteral("Cumplida"), DtsGnNotas,
                             QStringLiteral("CUM_ALER"));
    grid->addWidget(ChkCumplida, 1, 0);
    ChkMostrar = fieldCheck(alerts, QStringLiteral("ChkMostrar"), QStringLiteral("Mostrar "), DtsGnNotas,
                            QStringLiteral("MOS_NOTA"));
    grid->addWidget(ChkMostrar, 1, 1);
    ChkCorreo = fieldCheck(alerts, QStringLiteral("ChkCorreo"), QStringLiteral("Correo"), DtsGnNotas,
                           QStringLiteral("COR_ALER"));
    grid->addWidget(ChkCorreo, 1, 2);
    CmbPrioridad = new TDBCmbCodigoBox(alerts);
    CmbPrioridad->setObjectName(QStringLiteral("CmbPrioridad"));
    CmbPrioridad->setComboStyle(TDBCmbCodigoBox::DropDownList);
    // Names, codes and icon colours share one position. For example, "Media" is index 1, has code
    // "1" and gets the second colour; a new priority needs an entry in each list and a higher
    // bound in the icon loop.
    CmbPrioridad->setItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    CmbPrioridad->setCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    const QColor colours[] = {QColor(200, 30, 30), QColor(230, 160, 20), QColor(40, 150, 60)};
    for (int index = 0; index < 3; ++index)
        CmbPrioridad->setItemIcon(index, priorityIcon(colours[index]));
    CmbPrioridad->setDataSource(DtsGnNotas);
    CmbPrioridad->setDataField(QStringLiteral("PRI_ALER"));
    grid->addWidget(new QLabel(QStringLiteral("Prioridad:"), alerts), 2, 0);
    grid->addWidget(CmbPrioridad, 2, 1, 1, 2);
    layout->addWidget(alerts);
    layout->addStretch();
    return page;
}

// Page with the note's long text above its mail details, sharing the height two to one. The mail
// list shows a different data set from the memo, so its buttons add and delete detail rows, not
// notes.
QWidget *TFrmNotas::buildTextPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TbsTexto"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    MemTexto = new TZDBMemo(page);
    MemTexto->setObjectName(QStringLiteral("MemTexto"));
    MemTexto->link().setDataSource(DtsGnNotas);
    MemTexto->link().setFieldName(QStringLiteral("LIT_NOTA"));
    layout->addWidget(MemTexto, 2);

    auto *mail = new QGroupBox(QStringLiteral("Detalles de correo"), page);
    mail->setObjectName(QStringLiteral("GrpCorreo"));
    auto *mailLayout = new QVBoxLayout(mail);
    DbgCorreo = grid(mail, QStringLiteral("DbgCorreo"), m_datos->QryGnConot());
    mailLayout->addWidget(DbgCorreo);
    auto *row = new QHBoxLayout;
    EdtIdentificacion = new QLineEdit(mail);
    EdtIdentificacion->setObjectName(QStringLiteral("EdtIdentificacion"));
    EdtIdentificacion->setPlaceholderText(QStringLiteral("Identificación"));
    row->addWidget(EdtIdentificacion);
    BtnAdicionarCorreo = new QPushButton(QStringLiteral("Adicionar"), mail);
    BtnAdicionarCorreo->setObjectName(QStringLiteral("BtnAdicionarCorreo"));
    connect(BtnAdicionarCorreo, &QPushButton::clicked, this, guarded(this, &TFrmNotas::BtnAdicionarCorreoClick));
    row->addWidget(BtnAdicionarCorreo);
    BtnEliminarCorreo = new QPushButton(QStringLiteral("Eliminar"), mail);
    BtnEliminarCorreo->setObjectName(QStringLiteral("BtnEliminarCorreo"));
    connect(BtnEliminarCorreo, &QPushButton::clicked, this, guarded(this, &TFrmNotas::BtnEliminarCorreoClick));
    row->addWidget(BtnEliminarCorreo);
    BtnEnviarCorreo = new QPushButton(QStringLiteral("Enviar"), mail);
    BtnEnviarCorreo->setObjectName(QStringLiteral("BtnEnviarCorreo"));
    connect(BtnEnviarCorreo, &QPushButton::clicked, this, guarded(this, &TFrmNotas::BtnEnviarCorreoClick));
    row->addWidget(BtnEnviarCorreo);
    mailLayout->addLayout(row);
    layout->addWidget(mail, 1);
    return page;
}

// Page listing the attached files. The grid, the two edits and the small navigator share one
// source, so they all show the same file record.
QWidget *TFrmNotas::buildFilesPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TbsArchivos"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    DbgArchivos = grid(page, QStringLiteral("DbgArchivos"), m_datos->QryGnNfile());
    // The first click of a double click has already made the row current, so BtnAbrirClick opens
    // the file that was double-clicked.
    connect(DbgArchivos, &QTableView::doubleClicked, this, guarded(this, &TFrmNotas::BtnAbrirClick));
    layout->addWidget(DbgArchivos, 1);

    auto *form = new QFormLayout;
    auto *pathRow = new QHBoxLayout;
    EdtRutaArchivo = fieldEdit(page, QStringLiteral("EdtRutaArchivo"), DtsGnNfile, QStringLiteral("RUT_FILE"));
    pathRow->addWidget(EdtRutaArchivo);
    BtnBuscarArchivo = new QToolButton(page);
    BtnBuscarArchivo->setObjectName(QStringLiteral("BtnBuscarArchivo"));
    BtnBuscarArchivo->setText(QStringLiteral("..."));
    connect(BtnBuscarArchivo, &QToolButton::clicked, this, guarded(this, &TFrmNotas::BtnBuscarArchivoClick));
    pathRow->addWidget(BtnBuscarArchivo);
    form->addRow(QStringLiteral("Archivos:"), pathRow);
    EdtDesArchivo = fieldEdit(page, QStringLiteral("EdtDesArchivo"), DtsGnNfile, QStringLiteral("DES_FILE"));
    form->addRow(QStringLiteral("Descripción:"), EdtDesArchivo);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // The order fixes the index that SBArchivoClick switches on and that updateButtons uses for
    // the states: 0 append, 1 delete, 2 edit, 3 apply, 4 cancel.
    static const char *const words[] = {"insertar", "borrar", "editar", "aplicar", "cancelar"};
    static const char *const hints[] = {"Adicionar archivo", "Eliminar archivo", "Editar archivo", "Guardar archivo",
                                        "Cancelar cambios"};
    for (int index = 0; index < 5; ++index) {
        QToolButton *button =
            glyphButton(page, QStringLiteral("SBArchivo%1").arg(index + 1),
                        QStringLiteral("dbn_") + QString::fromLatin1(words[index]), QString::fromLatin1(hints[index]));
        connect(button, &QToolButton::clicked, this, guarded([this, index] { SBArchivoClick(index); }));
        SBArchivo.append(button);
        buttons->addWidget(button);
    }
    buttons->addSpacing(8);
    DBNvgArchivos = new TZNavegador(page);
    DBNvgArchivos->setObjectName(QStringLiteral("DBNvgArchivos"));
    // This navigator only moves between files; changes go through the five buttons beside it.
    DBNvgArchivos->setVisibleButtons(TZNavegador::First | TZNavegador::Prior | TZNavegador::Next | TZNavegador::Last);
    DBNvgArchivos->setDataSource(DtsGnNfile);
    buttons->addWidget(DBNvgArchivos);
    buttons->addStretch();
    BtnAbrir = new QPushButton(QStringLiteral("&Abrir"), page);
    BtnAbrir->setObjectName(QStringLiteral("BtnAbrir"));
    connect(BtnAbrir, &QPushButton::clicked, this, guarded(this, &TFrmNotas::BtnAbrirClick));
    buttons->addWidget(BtnAbrir);
    layout->addLayout(buttons);
    return page;
}

// ---- entries ----

void TFrmNotas::AbrirNotas(quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                           const QString &pNombreForma, const QString &pTituloForma, const QString &pNombreCampo,
                           const QString &pTituloCampo, const QString &pTemaCampo) {
    // Checked before anything is stored, so a missing server leaves the window's fields and data
    // as they were.
    if (!pDCServidor)
        throw quenza::Error(QStringLiteral("La propiedad Servidor no ha sido asignada."));
    // The data module needs its connection before openNotes below can use it.
    m_datos->setServer(pDCServidor);
    PnlUsuario->setText(pCodigoUsuario);
    PnlFecha->setText(quenza::dateTimeToStr(QDateTime::currentDateTime()));
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    FAliasName = pTemaCampo;
    FTituloForma = pTituloForma;
    // User, form, field and value select the notes; PExistenNotas passes the same four, in the
    // same order, so both must be changed together.
    m_datos->openNotes({pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo});
    // Notes on a whole form have no field and take the form's title alone. With form "Empleados",
    // field title "Código" and value "15" the title reads "Empleados-Código-15". It also heads the
    // delete questions and is passed along with the mail.
    setWindowTitle(pNombreCampo.isEmpty()
                       ? pTituloForma
                       : pTituloForma + QLatin1Char('-') + pTituloCampo + QLatin1Char('-') + pTemaCampo);
}

// Opens a single note by its number and takes away whatever moves to or creates other notes. It
// does not set the field name, the value or the title; a caller that needs them sets them itself.
void TFrmNotas::AbrirNotaUnica(quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                               const QString &pNombreForma, int pRmtNota) {
    if (!pDCServidor)
        throw quenza::Error(QStringLiteral("La propiedad Servidor no ha sido asignada."));
    m_datos->setServer(pDCServidor);
    PnlUsuario->setText(pCodigoUsuario);
    PnlFecha->setText(quenza::dateTimeToStr(QDateTime::currentDateTime()));
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    m_datos->openNote(pCodigoUsuario, pNombreForma, pRmtNota);
    DBNvgNotas->setVisibleButtons(TZNavegador::Delete | TZNavegador::Edit | TZNavegador::Post | TZNavegador::Cancel);
    // Indexes 0 to 4 are First, Prior, Next, Last and Insert, the same buttons left out of the
    // navigator's set above.
    for (int index : {0, 1, 2, 3, 4})
        SB.at(index)->hide();
    // The printing library receives the list by its query and the values of a list's parameters.
    BtnImprimir->hide();
}

// Counterpart of the two opening methods; the entry methods call it once the modal loop has ended.
void TFrmNotas::CerrarNotas() {
    m_datos->closeNotes();
}

// PVerNota asks this after CerrarNotas, so closing the notes must not reset the flag.
bool TFrmNotas::modificado() const {
    return m_datos->modified();
}

// Returns only when the user closes the dialog. If opening throws, the dialog is not shown and the
// exception reaches the caller. The window's parent was fixed by the constructor, so pOwner has no
// effect here.
void TFrmNotas::PGenerarNotas(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor,
                              const QString &pCodigoUsuario, const QString &pNombreForma, const QString &pTituloForma,
                              const QString &pNombreCampo, const QString &pTituloCampo, const QString &pTemaCampo) {
    Q_UNUSED(pOwner);
    AbrirNotas(pDCServidor, pCodigoUsuario, pNombreForma, pTituloForma, pNombreCampo, pTituloCampo, pTemaCampo);
    exec();
    CerrarNotas();
}

void TFrmNotas::PGenerarNotaUnica(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor,
                                  const QString &pCodigoUsuario, const QString &pNombreForma,
                                  const QString &pTituloForma, const QString &pNombreCampo, const QString &pTituloCampo,
                                  const QString &pTemaCampo, int pRmtNota) {
    Q_UNUSED(pOwner);
    // Stored here because AbrirNotaUnica does not receive them.
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    FTituloForma = pTituloForma;
    AbrirNotaUnica(pDCServidor, pCodigoUsuario, pNombreForma, pRmtNota);
    setWindowTitle(pNombreCampo.isEmpty()
                       ? pTituloForma
                       : pTituloForma + QLatin1Char('-') + pTituloCampo + QLatin1Char('-') + pTemaCampo);
    exec();
    CerrarNotas();
}

// Answers without showing the window or opening its data sets: the question goes straight to the
// server given as argument.
bool TFrmNotas::PExistenNotas(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor,
                              const QString &pCodigoUsuario, const QString &pNombreForma, const QString &pNombreCampo,
                              const QString &pTemaCampo, const QString &pAliasName) {
    Q_UNUSED(pOwner);
    Q_UNUSED(pAliasName);
    if (!pDCServidor)
        throw quenza::Error(QStringLiteral("La propiedad Servidor no ha sido asignada."));
    return quenza::controls::notesExist(*pDCServidor, {pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo});
}

// Shows one note in a window of its own and answers "S" when something was modified while it was
// open, "N" otherwise. FormShow clears the flag, so only changes made after the window appeared
// count.
QString TFrmNotas::PVerNota(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor, const QString &pCodUsua,
                            const QString &pStForNota, int pInRmtNota) {
    TFrmNotas window(pOwner);
    window.AbrirNotaUnica(pDCServidor, pCodUsua, pStForNota, pInRmtNota);
    window.setWindowTitle(QStringLiteral("Nota"));
    window.exec();
    window.CerrarNotas();
    return window.modificado() ? QStringLiteral("S") : QStringLiteral("N");
}

// ---- handlers ----

void TFrmNotas::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for them would move the window, return to the first tab and
    // forget that something was modified.
    if (!event->spontaneous())
        quenza::runGuarded([this] { FormShow(); });
}

// Puts the window into its starting state at each showing. The notes must be open by now, since
// the user list and the control states are read from the data.
void TFrmNotas::FormShow() {
    // Centres the window on the free screen area. On an area of 1920 x 1040 at the origin the
    // centre is 959,519; less the window's own 187,232 the corner goes to 772,287.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // SBVistaClick toggles, so starting from the list makes the detail view the one that appears
    // and leaves the button unchecked.
    PnlVistas->setCurrentWidget(DbgNotas);
    SBVistaClick();
    reloadUsers();
    // Changes count from here on; whatever opening the data did is not reported as the user's.
    m_datos->clearModified();
    PgcNotas->setCurrentIndex(0);
    showAlertState();
    updateButtons();
}

// Fills the alternate user combo with names to show and codes to store. Both lists grow together
// in one pass, so equal positions belong to the same user. If the user data is closed, the combo
// keeps what it had.
void TFrmNotas::reloadUsers() {
    SClientDataSet &users = m_datos->QryGnUsuar();
    if (!users.active())
        return;
    QStringList names;
    QStringList codes;
    // The walk leaves the user data set past its last record. Values are trimmed so that padding
    // neither shows in the list nor spoils the match with a stored code.
    for (users.first(); !users.eof(); users.next()) {
        codes.append(users.fieldByName(QStringLiteral("COD_USUA")).asString().trimmed());
        names.append(users.fieldByName(QStringLiteral("NOM_USUA")).asString().trimmed());
    }
    CmbUsuAlte->setItems(names);
    CmbUsuAlte->setCodigos(codes);
}

// The visible page decides, not the button's state, so FormShow can call this without a click. A
// checkable button has already flipped itself by now, and setChecked brings it back in line with
// the page.
void TFrmNotas::SBVistaClick() {
    const bool showGrid = PnlVistas->currentWidget() != DbgNotas;
    PnlVistas->setCurrentWidget(showGrid ? static_cast<QWidget *>(DbgNotas) : PgcNotas);
    SBVista->setChecked(showGrid);
}

// Runs the small buttons through the navigator, so both rows behave alike. The index must be 0 to
// 8, the order in which buildWindow creates the buttons.
void TFrmNotas::SBClick(int index) {
    static const TZNavegador::NavigateButton actions[] = {TZNavegador::First, TZNavegador::Prior,  TZNavegador::Next,
                                                          TZNavegador::Last,  TZNavegador::Insert, TZNavegador::Delete,
                                                          TZNavegador::Edit,  TZNavegador::Post,   TZNavegador::Cancel};
    // Deletion bypasses BtnClick to reach the window's own questions. The check's result is not
    // read, so it can refuse only by throwing, which skips NotasDelete.
    if (actions[index] == TZNavegador::Delete) {
        m_datos->checkNoteDeletable();
        NotasDelete();
        return;
    }
    DBNvgNotas->BtnClick(actions[index]);
}

// The navigator's delete button and the small one both end here; NotesData does the deletion and
// is given the title.
void TFrmNotas::NotasDelete() {
    m_datos->deleteNote(windowTitle());
}

// The box has already changed on screen when this runs. If NotesData rejects the change,
// showAlertState puts the box back to what the record says, and the exception goes on to the
// guarded wrapper.
void TFrmNotas::ChkAlertasClick(bool checked) {
    try {
        m_datos->setAlerta(checked);
    } catch (...) {
        showAlertState();
        throw;
    }
    showAlertState();
}

// Redraws the alert group from the current note. It may run at any moment, with the data closed,
// empty or lacking the field: each of these cases counts as no alert.
void TFrmNotas::showAlertState() {
    SClientDataSet &notes = m_datos->QryGnNotas();
    const bool hasNote = notes.active() && !notes.isEmpty();
    const quenza::dataset::Field *alert = hasNote ? notes.findField(QStringLiteral("ALE_NOTA")) : nullptr;
    // Only "S", with or without padding, switches the alert on; an empty value or another letter
    // leaves it off.
    const bool on = alert && alert->asString().trimmed() == QLatin1String("S");
    {
        // Keeps this refresh from emitting signals as if the state had been changed by the user.
        const QSignalBlocker blocker(ChkAlertas);
        ChkAlertas->setChecked(on);
    }
    // The box depends only on there being a note, so an alert can be switched on; the controls
    // below it wait until it is on.
    ChkAlertas->setEnabled(hasNote);
    for (QWidget *control :
         std::initializer_list<QWidget *>{ChkCumplida, EdtFecAler, ZsFecAler, ChkCorreo, CmbPrioridad, ChkMostrar})
        control->setEnabled(on);
    // A read-only edit keeps its white background, so the colour is set by hand: the normal field
    // colour with an alert, the button colour without one.
    QPalette palette = EdtFecAler->palette();
    palette.setColor(QPalette::Base, on ? EdtFecAler->style()->standardPalette().color(QPalette::Base)
                                        : EdtFecAler->style()->standardPalette().color(QPalette::Button));
    EdtFecAler->setPalette(palette);
    const quenza::dataset::Field *due = hasNote ? notes.findField(QStringLiteral("FEC_ALER")) : nullptr;
    // The date is shown whenever the note has one, even while the alert is off.
    EdtFecAler->setText(due ? due->asString() : QString());
    // Without an alert no priority is displayed. Signals are blocked so that clearing the combo
    // does not look like a choice by the user.
    if (!on) {
        const QSignalBlocker blocker(CmbPrioridad);
        CmbPrioridad->setCurrentIndex(-1);
    }
}

// Recomputes the enabled state of the note, file and mail buttons from the data sets alone, so it
// can run after a change in any of them, in any order.
void TFrmNotas::updateButtons() {
    const SClientDataSet &notes = m_datos->QryGnNotas();
    const bool active = notes.active();
    const bool browsing = active && !editing(notes);
    const bool any = active && !notes.isEmpty();
    // One entry per small button, in buildWindow's order. With bof() true and eof() false while
    // browsing, First and Prior are off, Next and Last on. In an open list without notes only
    // Insert is on; during an edit only Post and Cancel are.
    const bool enabled[] = {browsing && any && !notes.bof(),
                            browsing && any && !notes.bof(),
                            browsing && any && !notes.eof(),
                            browsing && any && !notes.eof(),
                            browsing,
                            browsing && any,
                            browsing && any,
                            active && !browsing,
                            active && !browsing};
    for (int index = 0; index < SB.size(); ++index)
        SB.at(index)->setEnabled(enabled[index]);
    const SClientDataSet &files = m_datos->QryGnNfile();
    const bool filesEditing = editing(files);
    // Files follow the same permission as the mail details, so one rule in NotesData governs both.
    const bool canChangeFiles = files.active() && m_datos->mailDetailsEditable();
    // Append, delete and edit need permission and no edit under way; apply and cancel need only an
    // edit under way, so one that has begun can be finished.
    const bool fileEnabled[] = {canChangeFiles && !filesEditing, canChangeFiles && !filesEditing && !files.isEmpty(),
                                canChangeFiles && !filesEditing && !files.isEmpty(), filesEditing, filesEditing};
    for (int index = 0; index < SBArchivo.size(); ++index)
        SBArchivo.at(index)->setEnabled(fileEnabled[index]);
    BtnBuscarArchivo->setEnabled(filesEditing);
    BtnAbrir->setEnabled(files.active() && !files.isEmpty() && !filesEditing);
    BtnAdicionarCorreo->setEnabled(m_datos->mailDetailsEditable());
    BtnEliminarCorreo->setEnabled(m_datos->mailDetailsEditable() && !m_datos->QryGnConot().isEmpty());
    // Mail goes out only for a note that is not being edited, so what is sent is the posted text
    // and not a half-typed one.
    BtnEnviarCorreo->setEnabled(any && browsing);
}

void TFrmNotas::BtnAdicionarCorreoClick() {
    if (!m_datos->mailDetailsEditable())
        return;
    // The text is checked before a row is appended, so an empty box or "12a" raises the error
    // without touching the details.
    bool number = false;
    const double identification = EdtIdentificacion->text().trimmed().toDouble(&number);
    if (!number)
        throw quenza::ConversionError(
            QStringLiteral("La identificación '%1' no es un número.").arg(EdtIdentificacion->text().trimmed()));
    SClientDataSet &details = m_datos->QryGnConot();
    // The row is opened before the employee is looked up. No field is written here, so filling it
    // is left to NotesData while the row is in insert state.
    details.append();
    try {
        if (!m_datos->lookUpEmployee(identification))
            throw quenza::Error(QStringLiteral("No existe un empleado con contrato activo con la identificación %1.")
                                    .arg(EdtIdentificacion->text().trimmed()));
        details.post();
    } catch (...) {
        // An unknown employee or a failed post must not leave a half-made row behind. The state is
        // tested first because cancelling only applies while the row is still open.
        if (editing(details))
            details.cancel();
        throw;
    }
    // Reached only after a successful post; on failure the number stays in the box to be
    // corrected.
    EdtIdentificacion->clear();
}

void TFrmNotas::BtnEliminarCorreoClick() {
    // Repeats the condition that enables the button, so a call from elsewhere finds the same
    // limits.
    if (!m_datos->mailDetailsEditable() || m_datos->QryGnConot().isEmpty())
        return;
    // Any answer other than Yes keeps the record.
    if (quenza::prompts().messageBox(QStringLiteral("Desea Eliminar el Registro?"), windowTitle(),
                                     quenza::PromptButton::Yes | quenza::PromptButton::No,
                                     quenza::PromptIcon::Question) == quenza::PromptButton::Yes)
        m_datos->QryGnConot().deleteRecord();
}

void TFrmNotas::BtnEnviarCorreoClick() {
    sendMail();
}

// Shared by the Enviar button and by NotesData's callback. The callback may arrive before a server
// has been set, in which case nothing is sent.
void TFrmNotas::sendMail() {
    if (!m_datos->server())
        return;
    quenza::controls::sendNoteMail(*m_datos->server(), FUsuario, m_datos->QryGnNotas(), m_datos->QryGnNfile(),
                                   windowTitle());
}

void TFrmNotas::BtnBuscarArchivoClick() {
    SClientDataSet &files = m_datos->QryGnNfile();
    // The chosen path is written into the current file record, which is possible only while that
    // record is being edited or added.
    if (!editing(files))
        return;
    quenza::FileDialogOptions options;
    options.caption = QStringLiteral("Archivo a Adicionar");
    options.filters = {QStringLiteral("Todos los archivos (*)")};
    const std::optional<QString> chosen = quenza::prompts().openFile(options);
    // A cancelled file dialog leaves the path as it was.
    if (!chosen)
        return;
    // The path only enters the open record; it is stored when the user applies the change. Errors
    // of the program's own type are reported here, others go on to the guarded wrapper.
    try {
        files.fieldByName(QStringLiteral("RUT_FILE")).setValue(*chosen);
    } catch (const quenza::Error &error) {
        quenza::prompts().messageBox(QStringLiteral("Error al Eliminar la Especificación del Archivo: ") +
                                         error.message(),
                                     NotesCaption, quenza::PromptButton::Ok, quenza::PromptIcon::Error);
    }
}

// Appending or editing leaves the record open until 3 posts it or 4 cancels it. The buttons'
// enabled states, set by updateButtons, keep these calls in a fitting order, so no state is tested
// here.
void TFrmNotas::SBArchivoClick(int index) {
    SClientDataSet &files = m_datos->QryGnNfile();
    switch (index) {
    case 0:
        files.append();
        break;
    case 1:
        if (quenza::prompts().messageBox(QStringLiteral("Desea Eliminar el Registro?"), windowTitle(),
                                         quenza::PromptButton::Yes | quenza::PromptButton::No,
                                         quenza::PromptIcon::Question) == quenza::PromptButton::Yes)
            files.deleteRecord();
        break;
    case 2:
        files.edit();
        break;
    case 3:
        files.post();
        break;
    default:
        files.cancel();
        break;
    }
}

void TFrmNotas::BtnAbrirClick() {
    const SClientDataSet &files = m_datos->QryGnNfile();
    if (!files.active() || files.isEmpty())
        return;
    // Padding around the stored path would make an existing file seem absent.
    const QString path = files.fieldByName(QStringLiteral("RUT_FILE")).asString().trimmed();
    // Collects the reason, so that both failures share one message box. Existence is tested first
    // to tell a missing file, or an empty path, from a file no application handles.
    QString problem;
    if (!QFileInfo::exists(path))
        problem = QStringLiteral("el archivo %1 no existe").arg(path);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        problem = QStringLiteral("ninguna aplicación abre %1").arg(path);
    if (!problem.isEmpty())
        quenza::prompts().messageBox(QStringLiteral("Error al Abrir el Archivo: ") + problem, NotesCaption,
                                     quenza::PromptButton::Ok, quenza::PromptIcon::Error);
}

void TFrmNotas::BtnImprimirClick() {
    // Declared outside the try block so that the library stays loaded until the call further down
    // has returned; the function pointer is worthless once it is unloaded.
    std::optional<quenza::Library> library;
    try {
        library.emplace(quenza::Library::load(QStringLiteral("ZOpNota.dll")));
    } catch (const quenza::OSError &) {
        return; // without the printing library there is nothing to print with
    }
    const auto imprimir = library->resolve<ZOpImprimirNotaFunction>("PImprimirNota");
    // utf16() gives a pointer into the string's own buffer, so each string passed has to live,
    // unchanged, until the call returns.
    const QString user = FUsuario;
    const QString text = m_datos->listCommandText();
    // The zero fill makes the message read as empty if the library writes nothing. The final 512
    // tells the library the capacity in 16-bit units; the text must end with a zero within it,
    // because fromUtf16 reads up to that mark.
    char16_t message[512] = {};
    const int32_t status = imprimir(
        window()->winId(), m_datos->server(), reinterpret_cast<const char16_t *>(user.utf16()),
        reinterpret_cast<const char16_t *>(text.utf16()), reinterpret_cast<const char16_t *>(FAliasName.utf16()),
        reinterpret_cast<const char16_t *>(FTemaCampo.utf16()),
        reinterpret_cast<const char16_t *>(FNombreCampo.utf16()),
        reinterpret_cast<const char16_t *>(FNombreForma.utf16()), message, 512);
    // Zero means success. Any other status becomes an exception carrying the library's own
    // message, which the guarded click handler receives.
    if (status != 0)
        throw quenza::Error(QStringLiteral("No se pudieron imprimir las notas: ") + QString::fromUtf16(message));
}
