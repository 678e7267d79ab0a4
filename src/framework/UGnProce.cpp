/*
 * Provides the main window for process programs, from its widgets and data components to the
 * server session behind them. Construction builds everything without contacting the server. The
 * first show event then prepares the session context, opens the connection, logs in, checks the
 * reply and the permissions, and loads the user's companies. Choosing a company tells the server,
 * reopens the company data and reloads the variable codes. ContextoSesion carries the state shared
 * by these steps, and the application's tag holds the working company, so the order of the steps
 * matters.
 */
#include "framework/UGnProce.h"

#include "controls/ZDBQBE.h"
#include "controls/ZNotas.h"
#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "framework/DireccionEquipo.h"
#include "framework/EleccionServidor.h"
#include "framework/EventosAplicacion.h"
#include "framework/PBJustOne.h"
#include "framework/PermisosUsuario.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "platform/DateTimeText.h"
#include "platform/DelimitedText.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Guarded.h"
#include "platform/LibraryLoader.h"
#include "platform/Prompts.h"
#include "platform/UserRegistry.h"
#include "platform/Variant.h"
#include "suite/ZOpParams.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

using namespace quenza;

namespace {

// A plain shadow means no visible frame at all; raised or sunken ones get a panel frame.
QFrame *panel(QWidget *parent, const QString &name, QFrame::Shadow shadow = QFrame::Plain) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(shadow == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
    frame->setFrameShadow(shadow);
    return frame;
}

// The background must be filled, because pintarPanelesEstado() signals the working company through
// the label's Window colour.
QLabel *statusPanel(QWidget *parent, const QString &name, int width) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedWidth(width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAutoFillBackground(true);
    return label;
}

// The product logo: our own artwork, painted once.
QPixmap logoQuenza() {
    QPixmap pixmap(185, 59);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 185, 59);
    gradient.setColorAt(0, QColor(0x12, 0x3f, 0x74));
    gradient.setColorAt(1, QColor(0x2e, 0x86, 0xc1));
    painter.fillRect(pixmap.rect(), gradient);
    QFont font(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The two texts share the pixmap by means of shifted rectangles: this one loses 10 pixels at
    // the bottom and the next one starts 30 pixels down, so "HCM" sits below the name.
    painter.drawText(pixmap.rect().adjusted(0, 0, 0, -10), Qt::AlignCenter, QStringLiteral("QuenzA"));
    font.setPointSize(7);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(pixmap.rect().adjusted(0, 30, 0, 0), Qt::AlignCenter, QStringLiteral("HCM"));
    return pixmap;
}

// Takes the name of the process's effective user from the password database and falls back to the
// USER variable when there is no entry. The result has at most 255 characters and is empty when
// neither source has a name.
QString usuarioSistema() {
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name).left(255);
    return qEnvironmentVariable("USER").left(255);
}

// `capacidad` is the buffer size including the terminator and must be at least 1. A size of 50
// leaves room for 49 bytes of name.
QString nombreEquipo(quint32 capacidad) {
    QByteArray buffer(int(capacidad), '\0');
    if (gethostname(buffer.data(), std::size_t(buffer.size())) != 0)
        throw OSError::fromErrno(QStringLiteral("No se pudo leer el nombre del equipo"));
    // POSIX does not promise a terminator when the name is cut short, so the last byte is forced
    // to zero before the buffer is read as a C string.
    buffer[buffer.size() - 1] = '\0';
    return QString::fromLocal8Bit(buffer.constData());
}

} // namespace

// The three build steps depend on their order: the frame is built after the data components, and
// GnProceFormCreate() adds an entry to a menu that construirMarco() creates. Login waits for the
// first show event.
TFrmFormaProcesos::TFrmFormaProcesos(QWidget *parent)
    : TFrmCliAncestro(parent) {
    setObjectName(QStringLiteral("FrmFormaProcesos"));
    setWindowFlags(Qt::FramelessWindowHint);
    QFont fuente(QStringLiteral("Arial"));
    fuente.setPixelSize(11);
    setFont(fuente);
    resize(674, 477);
    construirComponentes();
    construirMarco();
    GnProceFormCreate();
}

TFrmFormaProcesos::~TFrmFormaProcesos() {
    FormDestroy();
}

// The connection comes first because the datasets below are pointed at it. Nothing is opened here;
// the datasets only receive provider, command text and parameter types.
void TFrmFormaProcesos::construirComponentes() {
    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));

    CdsTemporal = new SClientDataSet(this);
    CdsTemporal->setObjectName(QStringLiteral("CdsTemporal"));
    CdsTemporal->setProviderName(QStringLiteral("DtsPTemporal"));
    CdsTemporal->setRemoteServer(DCOMCnction);

    QryGnUempr = new SClientDataSet(this);
    QryGnUempr->setObjectName(QStringLiteral("QryGnUempr"));
    QryGnUempr->setProviderName(QStringLiteral("DtsPGnUempr"));
    QryGnUempr->setRemoteServer(DCOMCnction);
    QryGnUempr->setCommandText(QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA"));
    QryGnUempr->paramByName(QStringLiteral("P_COD_USUA")).type = dataset::FieldType::String;

    using dataset::FieldType;
    CdsGnEmpre = new SClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->setProviderName(QStringLiteral("DtsGnEmpre"));
    CdsGnEmpre->setRemoteServer(DCOMCnction);
    CdsGnEmpre->setCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
    // The type is set once here; cmbEmpresaChange() only replaces the value each time it reopens
    // the dataset.
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR")).type = FieldType::SmallInt;
    CdsGnEmpre->addField({QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true});
    CdsGnEmpre->addField({QStringLiteral("INI_EMPR"), FieldType::FixedString, 10, true, false});
    CdsGnEmpre->addField({QStringLiteral("NOM_EMPR"), FieldType::FixedString, 80, true, false});
    CdsGnEmpre->addField({QStringLiteral("BMP_REPO"), FieldType::Blob, 0, false, false});
    CdsGnEmpre->addField({QStringLiteral("NIT_EMPR"), FieldType::Float, 0, true, false});
    CdsGnEmpre->addField({QStringLiteral("PAI_EMPR"), FieldType::SmallInt, 0, false, false});

    DtsFrm = new SDataSource(this);
    DtsFrm->setObjectName(QStringLiteral("DtsFrm"));

    ApplicationEvents = new TApplicationEvents(this);
    ApplicationEvents->OnModalBegin = [this] { ApplicationEventsModalBegin(); };
    ApplicationEvents->OnModalEnd = [this] { ApplicationEventsModalEnd(); };
    // The single-instance guard runs as it is created: with too many instances of this program
    // open, it brings one of the others to the front and halts this one.
    PBJustOne1 = new TPBJustOne(this);
    PBJustOne1->setObjectName(QStringLiteral("PBJustOne1"));
}

// Builds the window from top to bottom: menu, header, work area and status line. Signals are
// connected at the end, when the widgets they refer to exist.
void TFrmFormaProcesos::construirMarco() {
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    MnMnuPrincipal = new QMenuBar(this);
    MnMnuPrincipal->setObjectName(QStringLiteral("MnMnuPrincipal"));
    // Keeps the menu inside this window on desktops that would otherwise move it to a global menu
    // bar.
    MnMnuPrincipal->setNativeMenuBar(false);
    ExportarDatos1 = MnMnuPrincipal->addMenu(QStringLiteral("E&xportar Datos"));
    ExportarDatos1->setObjectName(QStringLiteral("ExportarDatos1"));
    Texto1 = ExportarDatos1->addAction(QStringLiteral("&Texto"));
    Texto1->setObjectName(QStringLiteral("Texto1"));
    XML1 = ExportarDatos1->addAction(QStringLiteral("&XML"));
    XML1->setObjectName(QStringLiteral("XML1"));
    MnuParametros = MnMnuPrincipal->addMenu(QStringLiteral("&Parámetros"));
    MnuParametros->setObjectName(QStringLiteral("MnuParametros"));
    MnuIGnDigif = MnuParametros->addAction(QStringLiteral("Digi&Flags"));
    MnuIGnDigif->setObjectName(QStringLiteral("MnuIGnDigif"));
    // A blank entry of 73 spaces that only takes up width in the menu bar.
    Vacio01 = MnMnuPrincipal->addAction(QString(73, QLatin1Char(' ')));
    Vacio01->setObjectName(QStringLiteral("Vacio01"));
    raiz->setMenuBar(MnMnuPrincipal);

    // Header: the company selector and the notes button on the left, the logo on the right.
    GridPanel1 = panel(this, QStringLiteral("GridPanel1"));
    GridPanel1->setFixedHeight(63);
    auto *cabecera = new QHBoxLayout(GridPanel1);
    cabecera->setContentsMargins(0, 0, 0, 0);
    cabecera->setSpacing(0);
    PnlMenu = panel(GridPanel1, QStringLiteral("PnlMenu"));
    cmbEmpresa = new TZsCmbCodigo(PnlMenu);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setGeometry(8, 25, 441, cmbEmpresa->sizeHint().height());
    QFont negrita = font();
    negrita.setBold(true);
    cmbEmpresa->setFont(negrita);
    QPalette paleta = cmbEmpresa->palette();
    paleta.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    cmbEmpresa->setPalette(paleta);
    NotasQuenza = new TZNotas(PnlMenu);
    NotasQuenza->setObjectName(QStringLiteral("NotasQuenza"));
    NotasQuenza->setGeometry(453, 22, 28, 28);
    NotasQuenza->setToolTip(QStringLiteral("Notas Quenza"));
    // PnlMenu has no layout, so its children cannot give it a size. The notes button ends at 453 +
    // 28 = 481, and the minimum of 490 keeps it visible.
    PnlMenu->setMinimumWidth(490);
    cabecera->addWidget(PnlMenu, 1);
    PnlQuenzA = panel(GridPanel1, QStringLiteral("PnlQuenzA"), QFrame::Sunken);
    PnlQuenzA->setFixedWidth(185);
    auto *logo = new QHBoxLayout(PnlQuenzA);
    logo->setContentsMargins(1, 1, 1, 1);
    ImgQuenzA = new QLabel(PnlQuenzA);
    ImgQuenzA->setObjectName(QStringLiteral("ImgQuenzA"));
    ImgQuenzA->setPixmap(logoQuenza());
    ImgQuenzA->setScaledContents(true);
    ImgQuenzA->setToolTip(QStringLiteral("Acerca de QuenzA"));
    // QLabel has no click signal, so the window watches the logo's events through a filter.
    ImgQuenzA->installEventFilter(this);
    logo->addWidget(ImgQuenzA);
    cabecera->addWidget(PnlQuenzA);
    raiz->addWidget(GridPanel1);

    // Work area.
    PnlFrmPrncpal = panel(this, QStringLiteral("PnlFrmPrncpal"));
    auto *principal = new QVBoxLayout(PnlFrmPrncpal);
    principal->setContentsMargins(0, 0, 0, 0);
    Panel2 = panel(PnlFrmPrncpal, QStringLiteral("Panel2"), QFrame::Sunken);
    Panel2->setLineWidth(4);
    auto *interior = new QVBoxLayout(Panel2);
    interior->setContentsMargins(4, 4, 4, 4);
    ScBFrm = new QScrollArea(Panel2);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::NoFrame);
    // Lets the inner area grow with the scroll area instead of staying at its own preferred size.
    ScBFrm->setWidgetResizable(true);
    ScBFrm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScBFrm->setMinimumHeight(377);
    ScBFrmArea = new QWidget(ScBFrm);
    ScBFrmArea->setObjectName(QStringLiteral("ScBFrmArea"));
    LayoutTrabajo = new QVBoxLayout(ScBFrmArea);
    LayoutTrabajo->setContentsMargins(6, 6, 6, 6);
    // The stretch takes the spare height, so the button panel and progress bar added after it stay
    // at the bottom. Content inserted before it stays at the top.
    LayoutTrabajo->addStretch(1);

    PnlOkCancel = panel(ScBFrmArea, QStringLiteral("PnlOkCancel"), QFrame::Sunken);
    PnlOkCancel->setFixedSize(238, 43);
    auto *botones = new QHBoxLayout(PnlOkCancel);
    botones->setContentsMargins(6, 6, 6, 6);
    BitBtnAcepta = new QPushButton(QStringLiteral("&Aceptar"), PnlOkCancel);
    BitBtnAcepta->setObjectName(QStringLiteral("BitBtnAcepta"));
    BitBtnAcepta->setToolTip(QStringLiteral("Aceptar proceso"));
    BitBtnAcepta->setDefault(true);
    BitBtnAcepta->setFixedSize(83, 28);
    ZSDBQbe1 = new TZSDBQbe(PnlOkCancel);
    ZSDBQbe1->setObjectName(QStringLiteral("ZSDBQbe1"));
    ZSDBQbe1->setText(QStringLiteral("&Selección"));
    ZSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ZSDBQbe1->setToolTip(QStringLiteral("Selección y ordenamientos"));
    ZSDBQbe1->setAutoRaise(true);
    ZSDBQbe1->PermiteFiltro = false;
    ZSDBQbe1->setFixedSize(83, 28);
    BitBtnCancela = new QPushButton(QStringLiteral("&Cancelar"), PnlOkCancel);
    BitBtnCancela->setObjectName(QStringLiteral("BitBtnCancela"));
    BitBtnCancela->setToolTip(QStringLiteral("Cancelar proceso"));
    // A hidden widget takes no space in a layout, so only the two 83-pixel buttons share the
    // 238-pixel panel. This button and the help button are still connected below and work if they
    // are shown.
    BitBtnCancela->hide();
    BitBtnAyuda = new QPushButton(QStringLiteral("Ay&uda"), PnlOkCancel);
    BitBtnAyuda->setObjectName(QStringLiteral("BitBtnAyuda"));
    BitBtnAyuda->setToolTip(QStringLiteral("Ayuda"));
    BitBtnAyuda->hide();
    // The casts are needed because a braced list in a range loop must have a single element type.
    for (QWidget *boton : {static_cast<QWidget *>(BitBtnAcepta), static_cast<QWidget *>(ZSDBQbe1),
                           static_cast<QWidget *>(BitBtnCancela), static_cast<QWidget *>(BitBtnAyuda)})
        botones->addWidget(boton);
    LayoutTrabajo->addWidget(PnlOkCancel, 0, Qt::AlignHCenter);

    Panel3 = panel(ScBFrmArea, QStringLiteral("Panel3"));
    Panel3->setFixedHeight(19);
    auto *progreso = new QHBoxLayout(Panel3);
    progreso->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    progreso->addWidget(ProgressBar1);
    LayoutTrabajo->addWidget(Panel3);
    // Set only once the area has its layout, as QScrollArea requires; a layout added later would
    // leave the content invisible. The scroll area takes ownership of the widget.
    ScBFrm->setWidget(ScBFrmArea);
    interior->addWidget(ScBFrm, 1);
    principal->addWidget(Panel2);
    raiz->addWidget(PnlFrmPrncpal, 1);

    // Status line.
    PnlStatus = panel(this, QStringLiteral("PnlStatus"));
    PnlStatus->setFixedHeight(22);
    auto *estado = new QHBoxLayout(PnlStatus);
    estado->setContentsMargins(0, 0, 0, 0);
    estado->setSpacing(1);
    PD = statusPanel(PnlStatus, QStringLiteral("PD"), 266);
    QFont cursiva = PD->font();
    cursiva.setItalic(true);
    PD->setFont(cursiva);
    PD->setText(LineaCreditos());
    estado->addWidget(PD);
    pnlEmpresa = panel(PnlStatus, QStringLiteral("pnlEmpresa"), QFrame::Sunken);
    pnlEmpresa->setFixedWidth(89);
    pnlEmpresa->setAutoFillBackground(true);
    auto *empresa = new QHBoxLayout(pnlEmpresa);
    empresa->setContentsMargins(1, 1, 1, 1);
    dbtEmpresa = new QLabel(pnlEmpresa);
    dbtEmpresa->setObjectName(QStringLiteral("dbtEmpresa"));
    dbtEmpresa->setAlignment(Qt::AlignCenter);
    empresa->addWidget(dbtEmpresa);
    estado->addWidget(pnlEmpresa);
    pnlUsuario = statusPanel(PnlStatus, QStringLiteral("pnlUsuario"), 185);
    estado->addWidget(pnlUsuario);
    pnlPrograma = statusPanel(PnlStatus, QStringLiteral("pnlPrograma"), 73);
    estado->addWidget(pnlPrograma);
    PnlMotor = panel(PnlStatus, QStringLiteral("PnlMotor"), QFrame::Sunken);
    PnlMotor->setFixedWidth(11);
    PnlMotor->setAutoFillBackground(true);
    estado->addWidget(PnlMotor);
    // The fixed panels need 266 + 89 + 185 + 73 + 11 = 624 pixels of the initial 674. The stretch
    // takes the rest and keeps them together on the left.
    estado->addStretch(1);
    raiz->addWidget(PnlStatus);

    // Handlers.
    connect(cmbEmpresa, &QComboBox::activated, this, guarded([this] { cmbEmpresaChange(); }));
    connect(BitBtnCancela, &QPushButton::clicked, this, guarded(this, &TFrmFormaProcesos::BitBtnCancelaClick));
    connect(BitBtnAyuda, &QPushButton::clicked, this, guarded(this, &TFrmFormaProcesos::BitBtnAyudaClick));
    connect(Texto1, &QAction::triggered, this, guarded(this, &TFrmFormaProcesos::Texto1Click));
    connect(XML1, &QAction::triggered, this, guarded(this, &TFrmFormaProcesos::XML1Click));
    connect(MnuIGnDigif, &QAction::triggered, this, guarded(this, &TFrmFormaProcesos::MnuIGnDigifClick));
    connect(NotasQuenza, &TZNotas::OnClick, this, guarded(this, &TFrmFormaProcesos::NotasQuenzaClick));
    // These widgets share the window's event filter with the logo, so the filter has to tell them
    // apart by the watched object.
    for (QWidget *conAyuda :
         {static_cast<QWidget *>(ZSDBQbe1), static_cast<QWidget *>(BitBtnAcepta), static_cast<QWidget *>(NotasQuenza)})
        conAyuda->installEventFilter(this);
}

QString TFrmFormaProcesos::LineaCreditos() {
    return QStringLiteral("Quenza Software - Soluciones de Nómina");
}

// The title is held by the notes component, so this can be called only after construirMarco() has
// created it.
QString TFrmFormaProcesos::TituloForma() const {
    return NotasQuenza->TituloForma;
}

// ---- creation ----

void TFrmFormaProcesos::GnProceFormCreate() {
    // Adds the linked-libraries entry to the parameters menu in code and registers it in the
    // window's component list.
    ListaComponentesFormulario = std::make_unique<TZListComponents>();
    auto *librerias = new QAction(QStringLiteral("Librerías Vinculadas"), this);
    librerias->setObjectName(QStringLiteral("MnuParametrosDependInfo"));
    connect(librerias, &QAction::triggered, this, guarded([this] { MnuParametrosDependInfoClick(); }));
    // Adding an empty entry yields the slot number, and the action is then stored in that slot.
    const int slot = ListaComponentesFormulario->Add(nullptr);
    ListaComponentesFormulario->setItems(slot, librerias);
    MnuParametros->addAction(librerias);
}

// Only the first show starts the session; later ones stop after the base class call.
void TFrmFormaProcesos::showEvent(QShowEvent *event) {
    TFrmCliAncestro::showEvent(event);
    if (m_mostrado)
        return;
    // Set before FormCreate() runs, because that can open message boxes or raise an error. A
    // further show event must not log in a second time, so a failed start is not repeated either.
    m_mostrado = true;
    runGuarded([this] { FormCreate(); });
}

// ---- show sequence ----

void TFrmFormaProcesos::FormCreate() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    Application &aplicacion = Application::instance();

    aplicacion.setTitle(TituloForma());
    // Creates an empty list. cargarCodigosDigiflags() fills it only while it exists, and closing
    // the window removes it.
    contexto.CodigosDigiflags.emplace();
    contexto.DireccionEquipo = direccionEquipo();
    ZSDBQbe1->setAutoRaise(false);
    asignarImagenes();
    // Must come before the connection opens: it chooses the server and splits out the company and
    // user type that the login sends.
    prepararContexto();
    connect(&aplicacion, &Application::hintChanged, this, &TFrmFormaProcesos::MostrarAyuda, Qt::UniqueConnection);
    aplicacion.setErrorHandler([this](std::exception_ptr error) { AppException(error); });

    DCOMCnction->Open();
    // For connection types other than DCOM, the server is told the type and the application
    // server's name before the login call.
    if (contexto.TipoConexion != QLatin1String("DCOM")) {
        QVariantList argumentos{contexto.TipoConexion, contexto.ServidorAplicacion};
        DCOMCnction->AppServer().invoke(QStringLiteral("Set_Appserver"), argumentos);
    }

    bool empresaValida = false;
    // An empty or non-numeric initial company stops the start here, before ProgramLogin is called.
    const int empresaInicial = contexto.EmpresaInicial.toInt(&empresaValida);
    if (!empresaValida)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(contexto.EmpresaInicial));
    // The call takes an input array, an output array and an error text. The input values are
    // identified by position, so their order must not change. The last two arguments are
    // placeholders that are read back after the call.
    QVariantList argumentos{QVariant(QVariantList{contexto.DatoLogin1, contexto.CodigoUsuario, contexto.DatoLogin3,
                                                  contexto.TipoUsuario, empresaInicial, contexto.CodigoPrograma,
                                                  contexto.DireccionEquipo, contexto.TipoConexion}),
                            QVariant(QVariantList{}), QString()};
    const int resultado =
        int(variant::toInteger(DCOMCnction->AppServer().invoke(QStringLiteral("ProgramLogin"), argumentos)));
    const QVariantList salida = argumentos.value(1).toList();
    const QString textoError = variant::toText(argumentos.value(2));
    // Result 1 is a failed login and carries its text in the third argument. Result 2 is judged
    // further down, together with the markers.
    if (resultado == 1)
        throw Error(QStringLiteral("Error al iniciar sesión: ") + textoError);

    ListaBeforePost = std::make_unique<QList<EntradaBeforePost>>();
    gWrTamano = 50;
    gStMaquina = nombreEquipo(gWrTamano);

    QString marcador1;
    QString marcador2;
    // Reading the markers also clears them, so this happens whatever the login result was.
    leerMarcadores(marcador1, marcador2);
    // Result 2 is refused only when both markers are empty; one non-empty marker is enough to go
    // on.
    if (marcador1.isEmpty() && marcador2.isEmpty() && resultado == 2)
        throw Error(QStringLiteral("No ha ejecutado el programa a través del Menú QUENZA HCM o el tiempo de sesión "
                                   "ha sido superado."));

    if (!verificarRespuesta(salida)) {
        aplicacion.terminate();
        return;
    }
    aplicacion.setTitle(TituloForma());
    const auto elemento = [&salida](int indice) { return ValOfVarArray(QVariant(salida), indice); };
    contexto.MotorBaseDatos = variant::toText(elemento(0));
    // Replaces the value the context held before the login, and must be set before the permission
    // check, which evaluates it.
    contexto.EmpresaTipoUsuario = variant::toText(elemento(11));

    PgnVerificarPermisos();
    configurarNotas();

    // Element 6 tells whether the user has companies; elements 7 and 8 are then parallel lists of
    // codes and names. When it is empty or false, the message at the end is shown and no company
    // is loaded.
    if (!variant::isEmpty(elemento(6)) && variant::toBoolean(elemento(6))) {
        const QStringList codigos = splitCommaText(variant::toText(elemento(7)));
        const QStringList nombres = splitCommaText(variant::toText(elemento(8)));
        // One text is made per code, so list positions always match. With codes 1,2,3 and only two
        // names, the third text is empty; surplus names are dropped.
        QStringList textos;
        for (qsizetype i = 0; i < codigos.size(); ++i)
            textos.append(nombres.value(i));
        {
            // Filling the list is no company change; the selection start below fires it.
            const QSignalBlocker bloqueo(cmbEmpresa);
            cmbEmpresa->setCodigos(codigos);
            cmbEmpresa->setItems(textos);
        }
        // With codes 1,5,9 and current company 5 the index is 1. A company missing from the list
        // gives -1, which is raised to 0 and selects the first one.
        const qsizetype indice = std::max<qsizetype>(0, codigos.indexOf(contexto.EmpresaActual));
        {
            const QSignalBlocker bloqueo(cmbEmpresa);
            cmbEmpresa->setCurrentIndex(int(indice));
        }
        // Set ahead of iniciarSeleccion(), which initialises the query button before
        // cmbEmpresaChange() sets the tag again.
        aplicacion.setTag(codigos.value(indice).toLongLong());

        // Comes before the selection starts, so the query button already has the server's date
        // format when it is initialised.
        aplicarFormatoFecha(variant::toText(elemento(13)));
        iniciarSeleccion();

        QApplication::restoreOverrideCursor();
        pnlPrograma->setText(contexto.CodigoPrograma);
        mostrarImagenNotas();
        gStSvrVersion = variant::toText(elemento(9));
        gStSvrDate = variant::toText(elemento(10));
        // Elements 14 and 15 are optional. A reply of 15 values has 14 as its last index, so the
        // thread count is read and the trace flag is left as it was. A count of 0 becomes 1.
        if (salida.size() - 1 >= 14) {
            gSmCantHilos = qint16(variant::toInteger(elemento(14)));
            if (gSmCantHilos == 0)
                gSmCantHilos = 1;
        }
        if (salida.size() - 1 >= 15)
            gBoTraza = variant::toBoolean(elemento(15));
        mostrarTituloBaseDatos(salida);
    } else {
        prompts().messageBox(QStringLiteral("El Usuario \"") + contexto.CodigoUsuario +
                                 QStringLiteral("\" no tiene permisos para la(s) empresa(s) del sistema."),
                             aplicacion.title(), PromptButton::Ok, PromptIcon::Error);
    }
}

// Completes the session context before the login: system user, pending filter, company, user type
// and server.
void TFrmFormaProcesos::prepararContexto() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    contexto.UsuarioWindows = usuarioSistema();
    contexto.FiltroPendiente = false;
    if (!contexto.FiltroRegistros.trimmed().isEmpty()) {
        // Both sides are put in upper case, so case does not matter. The filter " cod_empl = 12 "
        // becomes "COD_EMPL = 12" and is kept as pending if the selection's dataset has a field
        // COD_EMPL. Without a dataset or a matching field it is not applied.
        const QString filtro = contexto.FiltroRegistros.trimmed().toUpper();
        if (dataset::ClientDataSet *seleccion = ZSDBQbe1->Dataset()) {
            for (int i = 0; i < seleccion->fieldCount(); ++i) {
                if (filtro.contains(seleccion->field(i).fieldName().toUpper())) {
                    contexto.FiltroPendiente = true;
                    break;
                }
            }
        }
    }
    if (!contexto.CodigoUsuario.isEmpty()) {
        pnlUsuario->setText(contexto.UsuarioWindows + QLatin1Char(':') + contexto.CodigoUsuario);
        NotasQuenza->Usuario = contexto.CodigoUsuario;
    }
    if (!contexto.EmpresaTipoUsuario.isEmpty()) {
        // The position counts from 1. If it is 3 for "12A", the company is the first two
        // characters, "12", and the user type is the third, "A". Position 0 means that no type was
        // found. With an empty text this block is skipped and the context keeps its company and
        // type.
        const int posicion = PosicionTipoUsuario(contexto.EmpresaTipoUsuario);
        if (posicion == 0)
            throw Error(QStringLiteral("Tipo de Usuario Inválido"));
        contexto.PosicionTipoUsuario = qint16(posicion);
        contexto.EmpresaInicial = contexto.EmpresaTipoUsuario.left(posicion - 1);
        contexto.EmpresaActual = contexto.EmpresaInicial;
        contexto.TipoUsuario = contexto.EmpresaTipoUsuario.mid(posicion - 1, 1);
    }
    // Has to run before FormCreate() opens the connection and reads the connection type.
    AplicarEleccionServidor(*DCOMCnction, contexto);
}

// Returns false once the user has been told why access is refused; the caller then ends the
// program. A missing user is checked first, whatever the server replied.
bool TFrmFormaProcesos::verificarRespuesta(const QVariantList &salida) {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    const QChar cr(13);
    if (contexto.CodigoUsuario.isEmpty()) {
        prompts().messageBox(QStringLiteral("QuenzA") + cr + QStringLiteral("No Existe Usuario de Conexión a QuenzA!!"),
                             QString(), PromptButton::Ok, PromptIcon::Error);
        return false;
    }
    // Element 4 is the refusal flag, and an empty one counts as not refused. Element 3 holds the
    // reason.
    const QVariant negado = ValOfVarArray(QVariant(salida), 4);
    if (variant::isEmpty(negado) || !variant::toBoolean(negado))
        return true;
    QString texto;
    // If the reason cannot be read from the reply, a general text takes its place, so the refusal
    // is still explained.
    try {
        texto = QStringLiteral("QuenzA") + cr + variant::toText(ValOfVarArray(QVariant(salida), 3));
    } catch (const Error &) {
        texto = QStringLiteral("QuenzA") + cr +
                QStringLiteral("Verifique Permisos de Usuarios y Empresas. Bloqueado Acceso!");
    }
    prompts().messageBox(texto, TituloForma(), PromptButton::Ok, PromptIcon::Error);
    return false;
}

// Collects two markers, one from the hand-over library and one from the user registry, and blanks
// each after reading it, so a later start does not find it again. An absent registry key leaves
// the second marker as the caller passed it.
void TFrmFormaProcesos::leerMarcadores(QString &marcador1, QString &marcador2) {
    try {
        // Held in a member, so the library stays loaded after this method returns.
        m_libreriaParams = std::make_unique<Library>(Library::load(QStringLiteral("ZOpParams.dll")));
        const auto getParams = m_libreriaParams->resolve<ZOpGetParamsFunction>("GetParams");
        const auto setParams = m_libreriaParams->resolve<ZOpSetParamsFunction>("SetParams");
        const char16_t *texto = nullptr;
        getParams(&texto);
        // The library hands back only a pointer, so the text is copied into a QString before
        // SetParams is called. A null pointer counts as an empty marker.
        marcador1 = texto ? QString::fromUtf16(texto) : QString();
        setParams(u"");
    } catch (const Error &) {
        // Without the hand-over library there is no first marker.
        marcador1.clear();
    }
    // This part is outside the try block, so a registry error reaches the caller, unlike a library
    // error.
    UserRegistry registro;
    if (registro.keyExists(QStringLiteral("CoSymUndoAsq")) && registro.openKey(QStringLiteral("CoSymUndoAsq"), false)) {
        marcador2 = registro.readString(QStringLiteral("CusVerK"));
        registro.writeString(QStringLiteral("CusVerK"), QString());
        registro.closeKey();
    }
}

// ---- permissions ----

void TFrmFormaProcesos::PgnVerificarPermisos() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    const PermisosUsuario permisos =
        EvaluarPermisos(contexto.CodigoUsuario, contexto.EmpresaTipoUsuario, contexto.PosicionTipoUsuario);
    contexto.VerAuditoria = permisos.VerAuditoria;
    // The letters are replaced only when a user is known. They must be stored before PEjePerm(),
    // which reads them from the context and not from the local result.
    if (!contexto.CodigoUsuario.isEmpty()) {
        contexto.LetraPermiso1 = permisos.LetraPermiso1;
        contexto.LetraPermiso2 = permisos.LetraPermiso2;
    }
    if (permisos.AccesoPermitido) {
        PEjePerm();
        return;
    }
    prompts().messageDialog(QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"), DialogType::Custom,
                            PromptButton::Ok);
    Application::instance().terminate();
}

// Fills a temporary permission object with the two stored letters so that ejecucion() can decide.
// The accept and selection buttons are always switched together.
void TFrmFormaProcesos::PEjePerm() {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    PermisosUsuario permisos;
    permisos.LetraPermiso1 = contexto.LetraPermiso1;
    permisos.LetraPermiso2 = contexto.LetraPermiso2;
    switch (permisos.ejecucion()) {
    case PermisosUsuario::Ejecucion::Deshabilitar:
        BitBtnAcepta->setEnabled(false);
        ZSDBQbe1->setEnabled(false);
        break;
    case PermisosUsuario::Ejecucion::Habilitar:
        BitBtnAcepta->setEnabled(true);
        ZSDBQbe1->setEnabled(true);
        break;
    // The buttons keep whatever state they had.
    case PermisosUsuario::Ejecucion::SinCambio:
        break;
    }
}

// ---- date format, selection, company ----

void TFrmFormaProcesos::aplicarFormatoFecha(const QString &formato) {
    ContextoSesion &contexto = ContextoSesion::instancia();
    // Read while the old format is still in force. After a change from day-first to month-first,
    // the same text could fail to parse or swap day and month.
    const std::optional<QDateTime> fechaCliente = tryStrToDateTime(contexto.FechaCliente);
    // The settings stop following the system first, so that the format assigned next stays in
    // force.
    setFormatSettingsFollowSystem(false);
    formatSettings().shortDateFormat = formato;
    // A client date that could not be parsed keeps its original text.
    if (fechaCliente && fechaCliente->isValid())
        contexto.FechaCliente = dateTimeToStr(*fechaCliente);
    // Set separately, because the search below reaches only descendants of the application's main
    // window.
    ZSDBQbe1->FormatoFecha = formato;
    // Every query-by-example button of the module's windows takes the format too.
    if (QWidget *principal = Application::instance().mainWindow())
        for (TZSDBQbe *boton : principal->findChildren<TZSDBQbe *>())
            boton->FormatoFecha = formato;
}

// Brings the selection to its starting state: initialise, apply the working company, then apply
// the host's filter if one is pending.
void TFrmFormaProcesos::iniciarSeleccion() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    ZSDBQbe1->Inicializar(false);
    // Called directly, because setting the index in code does not emit the combo box's activated
    // signal. This call loads the first company.
    cmbEmpresaChange();
    if (!contexto.FiltroPendiente)
        return;
    // The selection reopens on its base query for the working company with the host's condition.
    // Appending to the text the company change left (which already ends in its own criterion)
    // would give a second WHERE and glue the condition to the company code.
    ZSDBQbe1->KqueryFiltroHost(contexto.FiltroRegistros);
    // Cleared so that the host's filter is applied only once.
    contexto.FiltroPendiente = false;
}

// Makes the selected company the working one. Runs when the user picks an entry and once during
// start-up.
void TFrmFormaProcesos::cmbEmpresaChange() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    Application &aplicacion = Application::instance();
    if (cmbEmpresa->currentIndex() < 0) {
        prompts().messageDialog(QStringLiteral("Usuario No tiene permiso de acceso a ésta empresa!!!"),
                                DialogType::Error, PromptButton::Ok);
        aplicacion.terminate();
    } else {
        contexto.EmpresaActual = cmbEmpresa->selectedCode();
    }
    // The tag is the numeric form of the code, and the steps below read the company from it, so it
    // is set before them.
    aplicacion.setTag(contexto.EmpresaActual.toLongLong());
    QVariantList argumentos{QVariant(QVariantList{int(aplicacion.tag())})};
    // The server learns of the new company before any of the queries below are sent.
    DCOMCnction->AppServer().invoke(QStringLiteral("AsignaEmpresa"), argumentos);
    ZSDBQbe1->FCodEmpr = QString::number(aplicacion.tag());
    // The condition is never true, so the selection opens without rows until a real condition is
    // given. The company code is assigned first, as the query is built for that company.
    ZSDBQbe1->Kquery(QStringLiteral(" And  1=0"));
    // The dataset is closed before its parameter changes and then reopened to fetch the new
    // company's row.
    CdsGnEmpre->close();
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR")).value = QVariant::fromValue(qint16(aplicacion.tag()));
    CdsGnEmpre->open();
    pintarPanelesEstado();
    cargarCodigosDigiflags();
}

// Tints the status panels while the working company differs from the initial one: initial 12 with
// current 5 gives the tooltip colour, and going back to 12 restores the button colour. The codes
// are compared as text.
void TFrmFormaProcesos::pintarPanelesEstado() {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    const QColor color = contexto.EmpresaActual != contexto.EmpresaInicial ? palette().color(QPalette::ToolTipBase)
                                                                           : palette().color(QPalette::Button);
    for (QWidget *panelEstado : {static_cast<QWidget *>(PD), static_cast<QWidget *>(pnlUsuario),
                                 static_cast<QWidget *>(pnlPrograma), static_cast<QWidget *>(pnlEmpresa)}) {
        QPalette paleta = panelEstado->palette();
        paleta.setColor(QPalette::Window, color);
        panelEstado->setPalette(paleta);
    }
}

// Loads the variable codes registered for this program. CdsTemporal is a shared scratch dataset,
// so it is left closed and without SQL on success and on failure alike.
void TFrmFormaProcesos::cargarCodigosDigiflags() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    const auto reiniciar = [this] {
        CdsTemporal->close();
        CdsTemporal->SQL().clear();
    };
    // Emptied before the query, so a failure leaves no codes from the previous load. After
    // FormClose() there is no list, and the rows are then read without being stored.
    if (contexto.CodigosDigiflags)
        contexto.CodigosDigiflags->clear();
    try {
        reiniciar();
        CdsTemporal->SQL().add(QStringLiteral("SELECT COD_VARI FROM GN_DDIGI"));
        CdsTemporal->SQL().add(QStringLiteral("WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"));
        // Trimmed and in upper case, like the column in the WHERE clause, so " nmpagos " finds a
        // row stored as "NmPagos".
        CdsTemporal->paramByName(QStringLiteral("P_COD_PROG")).value = contexto.CodigoPrograma.trimmed().toUpper();
        CdsTemporal->open();
        for (CdsTemporal->first(); !CdsTemporal->eof(); CdsTemporal->next())
            if (contexto.CodigosDigiflags)
                contexto.CodigosDigiflags->append(
                    CdsTemporal->fieldByName(QStringLiteral("COD_VARI")).asString().trimmed().toUpper());
    } catch (...) {
        // Cleans up the dataset and passes the same exception on to the caller.
        reiniciar();
        throw;
    }
    reiniciar();
}

// ---- close and destroy ----

void TFrmFormaProcesos::closeEvent(QCloseEvent *event) {
    FormClose();
    TFrmCliAncestro::closeEvent(event);
}

// Reports the program's exit to the server when connected and then drops the variable codes.
void TFrmFormaProcesos::FormClose() {
    ContextoSesion &contexto = ContextoSesion::instancia();
    try {
        if (DCOMCnction->Connected()) {
            QVariantList argumentos{contexto.CodigoPrograma};
            DCOMCnction->AppServer().invoke(QStringLiteral("ActualizarSalidas"), argumentos);
        }
    } catch (...) {
        // A failure while closing is ignored: the window closes all the same.
    }
    contexto.CodigosDigiflags.reset();
}

// Drops the codes again, for a window that is destroyed without having been closed; resetting an
// empty optional does nothing.
void TFrmFormaProcesos::FormDestroy() {
    ContextoSesion::instancia().CodigosDigiflags.reset();
    ListaComponentesFormulario.reset();
}

void TFrmFormaProcesos::BitBtnCancelaClick() {
    close();
}

// Supplies this window's connection to the base class version, so callers need not pass one. The
// output value and error text are filled through the references, and the result code is returned
// unchanged.
int TFrmFormaProcesos::ExecRemoteFunction(const QString &FunctionName, const QVariant &pDataIn, QVariant &pDataOut,
                                          QString &pStError) {
    return TFrmCliAncestro::ExecRemoteFunction(*DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}
