/*
 * Builds the file transfer window and ties its controls to the operations behind them. The
 * constructor makes the log sink and the navigation first, then the tabs, the menus and the
 * connections, because each of these uses what came before. FormCreate loads the company's
 * settings into the shared transfer parameters and shows them; GuardarConfiguracion takes the
 * edited values back. Connecting opens the service navigation and then the direct FTP session,
 * whose status messages go to the log and restart the inactivity countdown. Log lines reach the
 * memo of the main tab in front, so the current tab is part of the state these methods share.
 */
#include "transfer/UVaZeduv.h"

#include "controls/ZNotas.h"
#include "controls/ZsCmCod.h"
#include "controls/ZsFecha.h"
#include "controls/ZDBQBE.h"
#include "data/USClientDataSet.h"
#include "module/DVaZeduv.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Prompts.h"
#include "platform/QuenzaPaths.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/ActividadFTP.h"
#include "transfer/ConfiguracionTransferencia.h"
#include "transfer/DirectoryList.h"
#include "transfer/DriveSelector.h"
#include "transfer/FileList.h"
#include "transfer/ListadoFTP.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/OperacionesPestanas.h"
#include "transfer/OperationSinks.h"
#include "transfer/PropertyControls.h"
#include "transfer/RegistroActividad.h"
#include "transfer/ServicioFTP.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSize>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace quenza;
using namespace quenza::transfer;

// Constructing the window does not set this pointer; it stays null until it is assigned
// separately.
TFrmVaZeduv *FrmVaZeduv = nullptr;

namespace {

// The room the tabs need for their lists, groups and logs to stay readable.
constexpr QSize AreaMinimaPestanas(700, 480);

// The activity log as the widget-free operations write it.
class RegistroVentana final : public LogSink {
public:
    // Keeps a reference only, so the window must outlive the sink; it does, since the window
    // itself holds the sink in m_registro.
    explicit RegistroVentana(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}
    // An operation that clears its log leaves the memos as they are; the user empties the return
    // tab's memo through BorrarRegistro1Click.
    void clear() override {}
    // The memo is chosen when the line arrives, not when the operation starts: switching tabs in
    // the middle of a run changes where the following lines go.
    void append(const QString &line) override { m_ventana.AdicionarLog(line); }

private:
    TFrmVaZeduv &m_ventana;
};

// Returns the pointer with its own type, so a control can be created, named and stored in one
// expression.
template <typename Control> Control *nombrado(Control *control, const QString &nombre) {
    control->setObjectName(nombre);
    return control;
}

TextBox *cuadroTexto(QWidget *padre, const QString &nombre, const QString &texto = {}) {
    auto *cuadro = nombrado(new TextBox(padre), nombre);
    cuadro->setText(texto);
    return cuadro;
}

CheckBox *casilla(QWidget *padre, const QString &nombre, const QString &texto, bool marcada) {
    auto *caja = nombrado(new CheckBox(texto, padre), nombre);
    // The first state is set before conectarEventos runs, so it triggers none of the handlers
    // connected there.
    caja->setChecked(marcada);
    return caja;
}

QPushButton *boton(QWidget *padre, const QString &nombre, const QString &texto) {
    return nombrado(new QPushButton(texto, padre), nombre);
}

QPlainTextEdit *memo(QWidget *padre, const QString &nombre) {
    auto *texto = nombrado(new QPlainTextEdit(padre), nombre);
    texto->setReadOnly(true);
    // Without wrapping, each log entry stays on one row; long ones are read with the horizontal
    // scroll bar.
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return texto;
}

// An FTP list view: the entries' pictures, a line between rows, and the row under the mouse
// highlighted (hot tracking).
QTreeView *vistaLista(QWidget *padre, const QString &nombre) {
    auto *vista = nombrado(new QTreeView(padre), nombre);
    vista->setRootIsDecorated(false);
    vista->setHeaderHidden(true);
    // Lets the view measure one row and use its height for the others, which holds only while the
    // rows really are equally high.
    vista->setUniformRowHeights(true);
    vista->setIconSize(QSize(16, 16));
    vista->setMouseTracking(true);
    vista->setAttribute(Qt::WA_Hover);
    vista->setStyleSheet(
        u"QTreeView::item { border-bottom: 1px solid palette(midlight); }"
        u"QTreeView::item:hover { background: palette(highlight); color: palette(highlighted-text); }"_s);
    return vista;
}

QGroupBox *grupo(QWidget *padre, const QString &nombre, const QString &titulo) {
    return nombrado(new QGroupBox(titulo, padre), nombre);
}

DropDownList *lista(QWidget *padre, const QString &nombre, const QStringList &elementos) {
    auto *combo = nombrado(new DropDownList(padre), nombre);
    combo->addItems(elementos);
    return combo;
}

// A drive selector above a directory list, and a file list below when one is given.
void trio(QGroupBox *caja, DriveSelector *unidad, DirectoryList *directorios, FileList *archivos) {
    // Links the three controls in a chain: the drive selector drives the directory list, and the
    // directory list drives the file list. Both lists get stretch 1 and share the spare height
    // equally, while the selector keeps its own. Pass a null `archivos` where only a folder is to
    // be chosen.
    auto *disposicion = new QVBoxLayout(caja);
    disposicion->addWidget(unidad);
    disposicion->addWidget(directorios, 1);
    unidad->setDirectoryList(directorios);
    if (archivos) {
        disposicion->addWidget(archivos, 1);
        directorios->setFileList(archivos);
    }
}

} // namespace

TFrmVaZeduv::TFrmVaZeduv(QWidget *parent)
    : TFrmFormaProcesos(parent) {
    setObjectName(u"FrmVaZeduv"_s);
    setWindowTitle(u"GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos"_s);
    NotasQuenza->TituloForma = windowTitle();
    cmbEmpresa->setEnabled(false);

    TmpInactividad = nombrado(new QTimer(this), u"TmpInactividad"_s);
    // The one-second interval is only a starting value. reiniciarInactividad is the method that
    // starts the timer, and it sets the configured interval first.
    TmpInactividad->setInterval(1000);
    TmpInactividad->setSingleShot(true);
    FTP = nombrado(new ftp::FtpSession(this), u"FTP"_s);
    // Has to come before construirPestanas: Navegacion takes this sink by reference, and the
    // transfer and return tabs attach Navegacion's models to their views while they are being
    // built.
    m_registro = std::make_unique<RegistroVentana>(*this);
    Navegacion = std::make_unique<NavegacionFTP>(*m_registro);

    construirPestanas();
    construirMenus();
    // Connects buttons, check boxes and menu actions that the two calls above create, so it cannot
    // move ahead of them.
    conectarEventos();
    // The handlers of the regional, classification, return and backup tabs.
    Operaciones = new OperacionesPestanas(*this);
    resize(751, 663);
}

// Defined here, where NavegacionFTP is a complete type, as destroying the pointer that owns it
// requires.
TFrmVaZeduv::~TFrmVaZeduv() = default;

// ---- layout ----

void TFrmVaZeduv::construirPestanas() {
    // Nests two tab widgets: PgcOpciones holds the five main tabs, and its FTP tab holds PgcFTP
    // with the settings and transfer pages. The order of the addTab calls is the order on screen;
    // the rest of the code compares page pointers rather than indexes, so reordering the tabs
    // breaks nothing here.
    PnlDetalle = nombrado(new QFrame(ScBFrmArea), u"PnlDetalle"_s);
    auto *detalle = new QVBoxLayout(PnlDetalle);
    detalle->setContentsMargins(0, 0, 0, 0);
    PgcOpciones = nombrado(new QTabWidget(PnlDetalle), u"PgcOpciones"_s);
    PgcOpciones->setDocumentMode(true);
    QFont negrita(u"Verdana"_s);
    negrita.setBold(true);
    PgcOpciones->tabBar()->setFont(negrita);
    detalle->addWidget(PgcOpciones);

    TbsFTP = nombrado(new QWidget(PgcOpciones), u"TbsFTP"_s);
    auto *ftpPagina = new QVBoxLayout(TbsFTP);
    PnlTransferencia = nombrado(new QFrame(TbsFTP), u"PnlTransferencia"_s);
    auto *transferencia = new QVBoxLayout(PnlTransferencia);
    transferencia->setContentsMargins(0, 0, 0, 0);
    PgcFTP = nombrado(new QTabWidget(PnlTransferencia), u"PgcFTP"_s);
    PgcFTP->addTab(construirConfiguracion(), u"Configuración"_s);
    PgcFTP->addTab(construirTransferencia(), u"Transferencia"_s);
    // The stretches 3 and 1 split the height between the inner tabs and the log: of 600 pixels,
    // about 450 go to the tabs and 150 to the log, as far as minimum sizes allow.
    transferencia->addWidget(PgcFTP, 3);
    TxtLog = memo(PnlTransferencia, u"TxtLog"_s);
    transferencia->addWidget(TxtLog, 1);
    ftpPagina->addWidget(PnlTransferencia);

    PgcOpciones->addTab(TbsFTP, u"FTP"_s);
    PgcOpciones->addTab(construirRegionales(), u"Regionales"_s);
    PgcOpciones->addTab(construirClasificacion(), u"Clasificación Archivos"_s);
    PgcOpciones->addTab(construirRetorno(), u"Retornar Resultados"_s);
    PgcOpciones->addTab(construirCopias(), u"Copias de Seguridad"_s);

    // The window opens on the transfer tab until the settings are loaded.
    PgcOpciones->setCurrentWidget(TbsFTP);
    PgcFTP->setCurrentWidget(TbsTransferencia);
    // Inserting at index 0 puts the panel above whatever the base form already placed in the
    // layout. The loop at the end relies on this and starts at index 1, so the panel keeps its
    // stretch of 1.
    LayoutTrabajo->insertWidget(0, PnlDetalle, 1);
    // On a small screen the work area scrolls rather than squeezing the tabs until the mirror
    // group, the log, the buttons and the progress bar fall off: the tabs keep the room their
    // lists need, and the scroll box shows its scroll bars when the window is smaller.
    PnlDetalle->setMinimumSize(AreaMinimaPestanas);
    ScBFrm->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScBFrm->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Removes any minimum height set earlier, which would stop the scroll box from shrinking and
    // its scroll bars from taking over.
    ScBFrm->setMinimumHeight(0);
    // The tabs take the height the work area's spacer would otherwise share.
    for (int indice = 1; indice < LayoutTrabajo->count(); ++indice)
        if (LayoutTrabajo->itemAt(indice)->spacerItem())
            LayoutTrabajo->setStretch(indice, 0);
}

QWidget *TFrmVaZeduv::construirConfiguracion() {
    // The page is created without a parent, like those of the other construir methods that return
    // one; addTab in construirPestanas then makes the tab widget its owner.
    TbsConfiguracion = nombrado(new QWidget(), u"TbsConfiguracion"_s);
    auto *pagina = new QVBoxLayout(TbsConfiguracion);
    ScbConfiguracion = nombrado(new QScrollArea(TbsConfiguracion), u"ScbConfiguracion"_s);
    ScbConfiguracion->setWidgetResizable(true);
    pagina->addWidget(ScbConfiguracion);
    auto *contenido = new QWidget(ScbConfiguracion);
    auto *columna = new QVBoxLayout(contenido);

    auto *botones = new QHBoxLayout();
    BtnConectar = boton(contenido, u"BtnConectar"_s, u"Conectar"_s);
    BtnDesconectar = boton(contenido, u"BtnDesconectar"_s, u"Desconectar"_s);
    botones->addWidget(BtnConectar);
    botones->addWidget(BtnDesconectar);
    botones->addStretch(1);
    columna->addLayout(botones);

    GrpParamFTP = grupo(contenido, u"GrpParamFTP"_s, u"  Parámetros FTP  "_s);
    auto *ftp = new QGridLayout(GrpParamFTP);
    EdtServidor = cuadroTexto(GrpParamFTP, u"EdtServidor"_s);
    EdtPuerto = cuadroTexto(GrpParamFTP, u"EdtPuerto"_s);
    EdtTmpInac = cuadroTexto(GrpParamFTP, u"EdtTmpInac"_s);
    // FormCreate compares the field with this same text to decide where the focus goes, so the two
    // must change together.
    EdtUsuario = cuadroTexto(GrpParamFTP, u"EdtUsuario"_s, u"anonymous"_s);
    EdtPassword = cuadroTexto(GrpParamFTP, u"EdtPassword"_s);
    EdtPassword->setEchoMode(QLineEdit::Password);
    ftp->addWidget(new QLabel(u"Servidor"_s, GrpParamFTP), 0, 0);
    ftp->addWidget(EdtServidor, 0, 1, 1, 3);
    ftp->addWidget(new QLabel(u"Puerto"_s, GrpParamFTP), 1, 0);
    ftp->addWidget(EdtPuerto, 1, 1);
    ftp->addWidget(new QLabel(u"Tiempo Inactividad"_s, GrpParamFTP), 1, 2);
    auto *inactividad = new QHBoxLayout();
    inactividad->addWidget(EdtTmpInac);
    inactividad->addWidget(new QLabel(u"Mins."_s, GrpParamFTP));
    ftp->addLayout(inactividad, 1, 3);
    ftp->addWidget(new QLabel(u"Usuario"_s, GrpParamFTP), 2, 0);
    ftp->addWidget(EdtUsuario, 2, 1, 1, 3);
    ftp->addWidget(new QLabel(u"Contraseña"_s, GrpParamFTP), 3, 0);
    ftp->addWidget(EdtPassword, 3, 1, 1, 3);
    columna->addWidget(GrpParamFTP);

    GrpProxy = grupo(contenido, u"GrpProxy"_s, u"  Parámetros Proxy "_s);
    auto *proxy = new QGridLayout(GrpProxy);
    EdtProxy = cuadroTexto(GrpProxy, u"EdtProxy"_s);
    EdtPuertoProxy = cuadroTexto(GrpProxy, u"EdtPuertoProxy"_s);
    proxy->addWidget(new QLabel(u"Servidor Proxy"_s, GrpProxy), 0, 0);
    proxy->addWidget(EdtProxy, 0, 1);
    proxy->addWidget(new QLabel(u"Puerto"_s, GrpProxy), 1, 0);
    proxy->addWidget(EdtPuertoProxy, 1, 1);
    columna->addWidget(GrpProxy);

    ChkEncripta = casilla(contenido, u"ChkEncripta"_s, u"Encripta"_s, false);
    columna->addWidget(ChkEncripta);

    GbOtrParam = grupo(contenido, u"GbOtrParam"_s, u"  Parametros avanzados  "_s);
    auto *avanzados = new QGridLayout(GbOtrParam);
    // The position in the list is the stored value: GuardarConfiguracion keeps currentIndex in
    // SSL_PROT, so 0 is "TLS v1" and 2 is "SSL v3". Reordering or inserting entries would change
    // the meaning of settings already saved; new ones belong at the end.
    CmbSSLMethod = lista(GbOtrParam, u"CmbSSLMethod"_s, {u"TLS v1"_s, u"SSL v2.3"_s, u"SSL v3"_s});
    SEdtIntentos = nombrado(new SpinEdit(GbOtrParam), u"SEdtIntentos"_s);
    // The number of attempts is not among the stored settings: each new window starts at 5, and
    // abrirSesionFTP reads the box directly. The range rules out zero attempts.
    SEdtIntentos->setRange(1, 20);
    SEdtIntentos->setValue(5);
    // Stored by position in SSL_SOPO, as with the protocol list: 0 is "No soportado" and 3 is
    // "Requerido". abrirSesionFTP passes the same index on, so the order of these entries is
    // fixed.
    CmbUseTLS = lista(GbOtrParam, u"CmbUseTLS"_s, {u"No soportado"_s, u"Explicito"_s, u"Implicito"_s, u"Requerido"_s});
    ChkPassive = casilla(GbOtrParam, u"ChkPassive"_s, u"Conexión FTP en modo pasivo"_s, false);
    chkUseSSL = casilla(GbOtrParam, u"chkUseSSL"_s, u"Usar SSL"_s, true);
    avanzados->addWidget(new QLabel(u"Protocolo SSL:"_s, GbOtrParam), 0, 0);
    avanzados->addWidget(CmbSSLMethod, 0, 1);
    avanzados->addWidget(new QLabel(u"Intentos de cionexión:"_s, GbOtrParam), 1, 0);
    auto *intentos = new QHBoxLayout();
    intentos->addWidget(SEdtIntentos);
    intentos->addWidget(new QLabel(u"veces."_s, GbOtrParam));
    avanzados->addLayout(intentos, 1, 1);
    avanzados->addWidget(new QLabel(u"Soporte TLS:"_s, GbOtrParam), 2, 0);
    avanzados->addWidget(CmbUseTLS, 2, 1);
    avanzados->addWidget(ChkPassive, 3, 0, 1, 2);
    avanzados->addWidget(chkUseSSL, 4, 0, 1, 2);
    columna->addWidget(GbOtrParam);

    BvOtrParam = nombrado(new QFrame(contenido), u"BvOtrParam"_s);
    BvOtrParam->setFrameShape(QFrame::HLine);
    columna->addWidget(BvOtrParam);
    columna->addStretch(1);
    // Done last, once the contents have their layout: a scroll area may not show a widget that
    // receives its layout afterwards.
    ScbConfiguracion->setWidget(contenido);
    return TbsConfiguracion;
}

QWidget *TFrmVaZeduv::construirTransferencia() {
    TbsTransferencia = nombrado(new QWidget(), u"TbsTransferencia"_s);
    auto *pagina = new QVBoxLayout(TbsTransferencia);
    // A widget created with the splitter as its parent becomes one of its panes, so the order of
    // creation below puts the FTP listing on the left and the mirror on the right.
    SplTransferencia = nombrado(new QSplitter(Qt::Horizontal, TbsTransferencia), u"SplTransferencia"_s);
    SplTransferencia->setHandleWidth(6);
    pagina->addWidget(SplTransferencia);

    GrpListadoFTP = grupo(SplTransferencia, u"GrpListadoFTP"_s, u"  Listado de Directorios y Archivos  "_s);
    auto *listado = new QVBoxLayout(GrpListadoFTP);
    lStArchivosFTP = vistaLista(GrpListadoFTP, u"lStArchivosFTP"_s);
    BtnCopiar = boton(GrpListadoFTP, u"BtnCopiar"_s, u"Copiar"_s);
    ChkSobrescribe = casilla(GrpListadoFTP, u"ChkSobrescribe"_s, u"Sobrescribir Archivos Existentes?"_s, true);
    ChkElimina = casilla(GrpListadoFTP, u"ChkElimina"_s, u"Eliminar Archivos Origen?"_s, true);
    listado->addWidget(lStArchivosFTP, 1);
    listado->addWidget(BtnCopiar);
    listado->addWidget(ChkSobrescribe);
    listado->addWidget(ChkElimina);

    GrpEspejoFTP = grupo(SplTransferencia, u"GrpEspejoFTP"_s, u"  Directorio Espejo FTP  "_s);
    auto *espejo = new QVBoxLayout(GrpEspejoFTP);
    auto *ruta = new QHBoxLayout();
    BtnSelRuta1 = nombrado(new QToolButton(GrpEspejoFTP), u"BtnSelRuta1"_s);
    BtnSelRuta1->setText(u"..."_s);
    BtnSelRuta1->setToolTip(u"Seleccionar Directorio"_s);
    TxtRutaEspejo = cuadroTexto(GrpEspejoFTP, u"TxtRutaEspejo"_s);
    ruta->addWidget(BtnSelRuta1);
    ruta->addWidget(TxtRutaEspejo, 1);
    espejo->addLayout(ruta);
    lStDirEspejo = nombrado(new DirectoryList(GrpEspejoFTP), u"lStDirEspejo"_s);
    // The view only refers to the model, which belongs to Navegacion; the listing changes on
    // screen when Navegacion changes the model, with no copying into the view.
    lStArchivosFTP->setModel(&Navegacion->modelo(NavegacionFTP::Vista::Transferencia));
    LstArchivosEspejo = nombrado(new FileList(GrpEspejoFTP), u"LstArchivosEspejo"_s);
    // A starting mask; ChkEncriptaClick replaces it when the encryption box changes.
    LstArchivosEspejo->setMask(u"*.txt"_s);
    lStDirEspejo->setFileList(LstArchivosEspejo);
    espejo->addWidget(lStDirEspejo, 1);
    espejo->addWidget(LstArchivosEspejo, 1);
    return TbsTransferencia;
}

QWidget *TFrmVaZeduv::construirRegionales() {
    TbsRegionales = nombrado(new QWidget(), u"TbsRegionales"_s);
    auto *pagina = new QGridLayout(TbsRegionales);
    auto *origen = grupo(TbsRegionales, u"GrpDirRegionales"_s, u"  Directorio Regionales  "_s);
    CmbUnidadReg = nombrado(new DriveSelector(origen), u"CmbUnidadReg"_s);
    LstDirReg = nombrado(new DirectoryList(origen), u"LstDirReg"_s);
    LstFilReg = nombrado(new FileList(origen), u"LstFilReg"_s);
    // ChkEncriptaClick changes the masks of the FTP mirror lists only, so the regional lists stay
    // at *.txt whatever the encryption setting is.
    LstFilReg->setMask(u"*.txt"_s);
    trio(origen, CmbUnidadReg, LstDirReg, LstFilReg);
    auto *destino = grupo(TbsRegionales, u"GrpDirEspejoRegionales"_s, u"  Directorio Espejo Regionales  "_s);
    CmbUnidadRegE = nombrado(new DriveSelector(destino), u"CmbUnidadRegE"_s);
    LstDirRegE = nombrado(new DirectoryList(destino), u"LstDirRegE"_s);
    LstFilRegE = nombrado(new FileList(destino), u"LstFilRegE"_s);
    LstFilRegE->setMask(u"*.txt"_s);
    trio(destino, CmbUnidadRegE, LstDirRegE, LstFilRegE);
    BtnCopiarRegional = boton(TbsRegionales, u"BtnCopiarRegional"_s, u"Copiar"_s);
    ChkEliFilE = casilla(TbsRegionales, u"ChkEliFilE"_s, u"Eliminar Archivos Origen"_s, true);
    pagina->addWidget(origen, 0, 0);
    pagina->addWidget(destino, 0, 1);
    pagina->addWidget(BtnCopiarRegional, 1, 0);
    pagina->addWidget(ChkEliFilE, 1, 1);
    return TbsRegionales;
}

QWidget *TFrmVaZeduv::construirClasificacion() {
    TbsClasificacion = nombrado(new QWidget(), u"TbsClasificacion"_s);
    auto *pagina = new QGridLayout(TbsClasificacion);

    auto *rango = grupo(TbsClasificacion, u"GrpRangoFechas"_s, u"  Rango Fechas  "_s);
    auto *fechas = new QHBoxLayout(rango);
    TxtFecha1 = cuadroTexto(rango, u"TxtFecha1"_s);
    TxtFecha2 = cuadroTexto(rango, u"TxtFecha2"_s);
    BtnFecRan1 = nombrado(new TZsFecha(rango), u"BtnFecRan1"_s);
    BtnFecRan2 = nombrado(new TZsFecha(rango), u"BtnFecRan2"_s);
    fechas->addWidget(new QLabel(u"Entre"_s, rango));
    fechas->addWidget(TxtFecha1);
    fechas->addWidget(BtnFecRan1);
    fechas->addWidget(new QLabel(u"y"_s, rango));
    fechas->addWidget(TxtFecha2);
    fechas->addWidget(BtnFecRan2);
    // The range spans the two mirror columns, leaving the third column of the top row to the
    // options, above the destination folder. The log takes all three columns at the bottom.
    pagina->addWidget(rango, 0, 0, 1, 2);

    ChkCFTP = casilla(TbsClasificacion, u"ChkCFTP"_s, u"Clasificar FTP"_s, false);
    ChkCR = casilla(TbsClasificacion, u"ChkCR"_s, u"Clasificar Regionales"_s, false);
    ChkClaEncr = casilla(TbsClasificacion, u"ChkClaEncr"_s, u"Clasificar Encriptados"_s, false);
    BtnClasificar = boton(TbsClasificacion, u"BtnClasificar"_s, u"Clasificar"_s);
    BtnVistaPreviaClasificar = boton(TbsClasificacion, u"BtnVistaPreviaClasificar"_s, u"Vista previa"_s);
    auto *opciones = new QHBoxLayout();
    opciones->addWidget(ChkCFTP);
    opciones->addWidget(ChkCR);
    opciones->addWidget(ChkClaEncr);
    opciones->addWidget(BtnVistaPreviaClasificar);
    opciones->addWidget(BtnClasificar);
    pagina->addLayout(opciones, 0, 2);

    auto *espejoFTP = grupo(TbsClasificacion, u"GrpClaEspejoFTP"_s, u"  Directorio Espejo FTP  "_s);
    CmbUniFTPEqqq = nombrado(new DriveSelector(espejoFTP), u"CmbUniFTPEqqq"_s);
    LstDirFTPE = nombrado(new DirectoryList(espejoFTP), u"LstDirFTPE"_s);
    LstFilFTPE = nombrado(new FileList(espejoFTP), u"LstFilFTPE"_s);
    LstFilFTPE->setMask(u"*.txt"_s);
    trio(espejoFTP, CmbUniFTPEqqq, LstDirFTPE, LstFilFTPE);
    auto *espejoReg = grupo(TbsClasificacion, u"GrpClaEspejoRegionales"_s, u"  Directorio Espejo Regionales  "_s);
    CmbUniRE = nombrado(new DriveSelector(espejoReg), u"CmbUniRE"_s);
    LstDirRE = nombrado(new DirectoryList(espejoReg), u"LstDirRE"_s);
    LstFilRE = nombrado(new FileList(espejoReg), u"LstFilRE"_s);
    LstFilRE->setMask(u"*.txt"_s);
    trio(espejoReg, CmbUniRE, LstDirRE, LstFilRE);
    auto *destino = grupo(TbsClasificacion, u"GrpClaDestino"_s, u"  Directorio Clasificación  "_s);
    CmbUniCla = nombrado(new DriveSelector(destino), u"CmbUniCla"_s);
    LstDirCla = nombrado(new DirectoryList(destino), u"LstDirCla"_s);
    // The destination is a folder, so this group goes without a file list.
    trio(destino, CmbUniCla, LstDirCla, nullptr);
    pagina->addWidget(espejoFTP, 1, 0);
    pagina->addWidget(espejoReg, 1, 1);
    pagina->addWidget(destino, 1, 2);
    // AdicionarLineasLog does not write here: with the classification tab in front it drops its
    // lines. Text for this memo has to be put into it directly.
    TxtLogCla = memo(TbsClasificacion, u"TxtLogCla"_s);
    pagina->addWidget(TxtLogCla, 2, 0, 1, 3);
    return TbsClasificacion;
}

QWidget *TFrmVaZeduv::construirRetorno() {
    TbsRetorno = nombrado(new QWidget(), u"TbsRetorno"_s);
    auto *pagina = new QGridLayout(TbsRetorno);

    auto *listado = grupo(TbsRetorno, u"GrpListadoRetorno"_s, u"  Listado de Directorios y Archivos  "_s);
    CmbUniRC = nombrado(new DriveSelector(listado), u"CmbUniRC"_s);
    LstDirRC = nombrado(new DirectoryList(listado), u"LstDirRC"_s);
    LstFilRC = nombrado(new FileList(listado), u"LstFilRC"_s);
    // Three patterns separated by ";". The delivery of results picks its files by this list's mask
    // as well, so changing it changes what is delivered and not just what is shown.
    LstFilRC->setMask(u"*.err;*.log;*.nap"_s);
    trio(listado, CmbUniRC, LstDirRC, LstFilRC);
    pagina->addWidget(listado, 0, 0, 2, 1);

    auto *opciones = new QVBoxLayout();
    BtnRetorna = boton(TbsRetorno, u"BtnRetorna"_s, u"Retornar"_s);
    BtnVistaPreviaRetorno = boton(TbsRetorno, u"BtnVistaPreviaRetorno"_s, u"Vista previa"_s);
    // Ticked at the start, so the regional delivery replaces existing files unless the user clears
    // it; with the box cleared, files already at the destination are kept and count as skipped.
    ChkRetoRewr = casilla(TbsRetorno, u"ChkRetoRewr"_s, u"Sobreescribir archivos existentes?"_s, true);
    ChkResultados = casilla(TbsRetorno, u"ChkResultados"_s, u"Archivos de Resultados después de Acumulación"_s, false);
    chkNomAdicional = casilla(TbsRetorno, u"chkNomAdicional"_s, u"Nómina Adicional"_s, false);
    chkNomAdicional->setEnabled(false);
    opciones->addWidget(BtnVistaPreviaRetorno);
    opciones->addWidget(BtnRetorna);
    opciones->addWidget(ChkRetoRewr);
    opciones->addWidget(ChkResultados);
    opciones->addWidget(chkNomAdicional);
    pagina->addLayout(opciones, 0, 1);

    auto *resultados = grupo(TbsRetorno, u"GrpDirResultados"_s, u"  Directorio Resultados  "_s);
    auto *paneles = new QHBoxLayout(resultados);
    auto *panelFTP = new QVBoxLayout();
    panelFTP->addWidget(new QLabel(u"FTP"_s, resultados));
    LstArchivosFTP2 = vistaLista(resultados, u"LstArchivosFTP2"_s);
    LstArchivosFTP2->setEnabled(false);
    LstArchivosFTP2->setModel(&Navegacion->modelo(NavegacionFTP::Vista::Retorno));
    panelFTP->addWidget(LstArchivosFTP2, 1);
    auto *panelRegionales = new QVBoxLayout();
    panelRegionales->addWidget(new QLabel(u"Regionales"_s, resultados));
    LstDirR2 = nombrado(new DirectoryList(resultados), u"LstDirR2"_s);
    // This folder is the root of the regional delivery and comes from RUT_REGI in
    // mostrarRutasConfiguradas. While the list is disabled, the user cannot move that root by
    // clicking.
    LstDirR2->setEnabled(false);
    panelRegionales->addWidget(LstDirR2, 1);
    paneles->addLayout(panelFTP);
    paneles->addLayout(panelRegionales);
    pagina->addWidget(resultados, 1, 1);

    TxtRegRet = memo(TbsRetorno, u"TxtRegRet"_s);
    pagina->addWidget(TxtRegRet, 2, 0, 1, 2);
    return TbsRetorno;
}

QWidget *TFrmVaZeduv::construirCopias() {
    TbsCopias = nombrado(new QWidget(), u"TbsCopias"_s);
    auto *pagina = new QGridLayout(TbsCopias);
    auto *origen = grupo(TbsCopias, u"GrpDirOrigen"_s, u"  Directorio Origen  "_s);
    CmbUniBU1 = nombrado(new DriveSelector(origen), u"CmbUniBU1"_s);
    LstDirBU1 = nombrado(new DirectoryList(origen), u"LstDirBU1"_s);
    // Both backup groups choose folders only. mostrarRutasConfiguradas gives neither of them a
    // starting folder, so the user has to pick the source and the destination.
    trio(origen, CmbUniBU1, LstDirBU1, nullptr);
    auto *destino = grupo(TbsCopias, u"GrpDirDestino"_s, u"  Directorio Destino  "_s);
    CmbUniBU2 = nombrado(new DriveSelector(destino), u"CmbUniBU2"_s);
    LstDirBU2 = nombrado(new DirectoryList(destino), u"LstDirBU2"_s);
    trio(destino, CmbUniBU2, LstDirBU2, nullptr);
    BtnBackUp = boton(TbsCopias, u"BtnBackUp"_s, u"Copiar BackUp"_s);
    pagina->addWidget(origen, 0, 0);
    pagina->addWidget(destino, 0, 1);
    pagina->addWidget(BtnBackUp, 1, 0, 1, 2, Qt::AlignHCenter);
    return TbsCopias;
}

void TFrmVaZeduv::construirMenus() {
    // Hiding the menu's own action removes the whole submenu from its parent, which hiding the
    // entries inside it would not do.
    ExportarDatos1->menuAction()->setVisible(false);
    Archivo1 = nombrado(MnMnuPrincipal->addMenu(u"Archivo"_s), u"Archivo1"_s);
    GuardarConfiguracin1 = nombrado(Archivo1->addAction(u"Guardar Configuración"_s), u"GuardarConfiguracin1"_s);

    // The log menu serves the return tab's memo, the one its entries act on.
    PmLog = nombrado(new QMenu(this), u"PmLog"_s);
    BorrarRegistro1 = nombrado(PmLog->addAction(u"Borrar registro"_s), u"BorrarRegistro1"_s);
    GuardarRegistro1 = nombrado(PmLog->addAction(u"Guardar registro"_s), u"GuardarRegistro1"_s);
    // The signal connected below is emitted only under this policy, which also replaces the memo's
    // standard editing menu with PmLog.
    TxtRegRet->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TxtRegRet, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &punto) { PmLog->popup(TxtRegRet->mapToGlobal(punto)); });
}

void TFrmVaZeduv::conectarEventos() {
    // Qt does not support exceptions that leave a slot, and several of these handlers can throw,
    // such as GuardarRegistro1Click when the file cannot be written. That is why the connections
    // here go through `guarded`; a new one should do the same.
    connect(BtnConectar, &QPushButton::clicked, this, guarded(this, &TFrmVaZeduv::BtnConectarClick));
    connect(BtnDesconectar, &QPushButton::clicked, this, guarded(this, &TFrmVaZeduv::BtnDesconectarClick));
    // Uses toggled rather than clicked so that the setChecked call in CargarConfiNmCotra also
    // updates the file masks, not just a click by the user.
    connect(ChkEncripta, &QCheckBox::toggled, this, guarded(this, &TFrmVaZeduv::ChkEncriptaClick));
    connect(GuardarConfiguracin1, &QAction::triggered, this, guarded(this, &TFrmVaZeduv::GuardarConfiguracin1Click));
    connect(BorrarRegistro1, &QAction::triggered, this, guarded(this, &TFrmVaZeduv::BorrarRegistro1Click));
    connect(GuardarRegistro1, &QAction::triggered, this, guarded(this, &TFrmVaZeduv::GuardarRegistro1Click));
    connect(TmpInactividad, &QTimer::timeout, this, guarded(this, &TFrmVaZeduv::TmpInactividadTimer));
    connect(FTP, &ftp::FtpSession::statusChanged, this, guarded([this](const QString &texto) { FTPStatus(texto); }));
    connect(FTP, &ftp::FtpSession::tlsStatusChanged, this,
            guarded([this](const QString &texto) { FTPTLSStatus(texto); }));
    // Both TLS signals end in the same handler, which only logs. The plain status signal is the
    // one that also restarts the inactivity countdown.
    connect(FTP, &ftp::FtpSession::tlsInformation, this,
            guarded([this](const QString &texto) { FTPTLSStatus(texto); }));
}

// ---- show and company change ----

void TFrmVaZeduv::FormCreate() {
    // datos() throws when the data module is not loaded, so in that case the form stops here,
    // before the base class does its part.
    ZSDBQbe1->setDataset(datos().SClntDtStNmCotra);
    ContextoSesion::instancia().CodigoPrograma = u"ZVaZeduv"_s;
    TFrmFormaProcesos::FormCreate();
    // The base step can leave the application shutting down; loading settings and moving the focus
    // would then act on a window about to go.
    if (Application::instance().terminating())
        return;
    // Throws when the settings cannot be read, but only after filling the fields. The lines below
    // are then skipped and the window stays on the transfer page chosen in construirPestanas.
    CargarConfiNmCotra();
    PgcOpciones->setCurrentWidget(TbsFTP);
    // The page must be in front before the focus is set, because both fields are on it. A
    // configured user then needs only a password and the focus moves there; with "anonymous" it
    // stays on the user field.
    PgcFTP->setCurrentWidget(TbsConfiguracion);
    EdtUsuario->setFocus();
    if (EdtUsuario->text() != QLatin1String("anonymous"))
        EdtPassword->setFocus();
}

void TFrmVaZeduv::cmbEmpresaChange() {
    TFrmFormaProcesos::cmbEmpresaChange();
    // The address belongs to the company just chosen. It is kept until the next change, and
    // VerificarServicio and DatosServicio use it as it stands, so leaving this out would send them
    // to the previous company's service.
    FURLService = cargarDireccionServicio(*datos().SClntDtStGnWebse, int(Application::instance().tag()));
}

TDtmVaZeduv &TFrmVaZeduv::datos() {
    // Turns a missing module into an error with a readable message, so callers can use the
    // returned reference without testing for null.
    if (!DtmVaZeduv)
        throw Error(u"El módulo de datos de la transferencia no está cargado"_s);
    return *DtmVaZeduv;
}

// ---- transfer settings ----

void TFrmVaZeduv::CargarConfiNmCotra() {
    ParametrosTransferencia &parametros = parametrosTransferencia();
    LecturaNmCotra lectura;
    // Holds back any failure of the block below until the end. The dataset is still closed and the
    // fields still show what the shared parameters contain, and only then does the error reach the
    // caller.
    std::exception_ptr fallo;
    try {
        CdsTemporal->close();
        CdsTemporal->setCommandText(u"SELECT * FROM NM_COTRA WHERE COD_EMPR = :P_COD_EMPR"_s);
        // Text that is not a number gives 0 from toInt, so the query then looks for company 0 and
        // normally ends in the error for missing settings.
        CdsTemporal->paramByName(u"P_COD_EMPR"_s).value =
            QVariant::fromValue(qint16(ContextoSesion::instancia().EmpresaActual.toInt()));
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            // The administrator gives a new company its settings with the server's tool.
            throw Error(u"No Existe parametrizacion en ZNmCotra. El administrador la crea con: quenza-appserver "
                        "set-transfer %1 --ftp-host SERVIDOR --folder CARPETA"_s.arg(
                            ContextoSesion::instancia().EmpresaActual));
        lectura = leerNmCotra(*CdsTemporal, parametros);
        // Inside the try block on purpose: a mirror folder that cannot be shown must not keep the
        // settings just read from appearing in the fields.
        mostrarRutasConfiguradas(parametros);
    } catch (...) {
        fallo = std::current_exception();
    }

    CdsTemporal->close();
    EdtServidor->setText(parametros.FTP_DRIP);
    EdtPuerto->setText(parametros.FTP_PUER);
    // The text "NULL" marks a setting without a proxy and is not shown. An empty proxy field is
    // what BtnConectarClick and abrirSesionFTP take as a direct connection.
    if (parametros.PRO_SERV != QLatin1String("NULL"))
        EdtProxy->setText(parametros.PRO_SERV);
    if (parametros.PRO_PUER != QLatin1String("NULL"))
        EdtPuertoProxy->setText(parametros.PRO_PUER);
    EdtTmpInac->setText(parametros.TIE_INAC);
    EdtUsuario->setText(parametros.FTP_USUA);
    ChkEncripta->setChecked(parametros.ENC_RIPT);
    // A stored index past the end of the list selects nothing instead of a wrong entry: with three
    // protocols, 2 shows "SSL v3" and 3 becomes -1.
    CmbSSLMethod->setCurrentIndex(parametros.SSL_PROT < CmbSSLMethod->count() ? parametros.SSL_PROT : -1);
    CmbUseTLS->setCurrentIndex(parametros.SSL_SOPO < CmbUseTLS->count() ? parametros.SSL_SOPO : -1);
    ChkPassive->setChecked(parametros.FTP_PASI);
    // The visibility of this group is also read back: GuardarConfiguracion uses it to tell
    // lineasConfiguracion whether the advanced settings apply. Hiding it for another reason would
    // change the file that is written.
    GbOtrParam->setVisible(lectura.avanzados);
    BvOtrParam->setVisible(lectura.avanzados);
    ChkSobrescribe->setVisible(lectura.avanzados);
    ChkElimina->setVisible(lectura.avanzados);
    // Without the advanced settings the field is emptied, and the user has to type the password
    // before connecting.
    EdtPassword->setText(lectura.avanzados ? lectura.password : QString());

    if (fallo) {
        try {
            // Rethrown only to put the method's name before the message. An exception not derived
            // from std::exception passes through unchanged.
            std::rethrow_exception(fallo);
        } catch (const std::exception &error) {
            throw Error(u"Error en CargarConfiNmCotra: "_s + messageOf(error));
        }
    }
}

void TFrmVaZeduv::mostrarRutasConfiguradas(const ParametrosTransferencia &parametros) {
    // Each list starts at the company's folder for it; one without a configured folder, or whose
    // folder is missing, shows none until the user picks one. A missing mirror folder is reported
    // once the other lists are shown.
    const auto mostrar = [](DirectoryList *lista, const QString &configurada) {
        // The configured folders are written as Windows paths and must be converted before they
        // are tested or shown on this system.
        const QString ruta = paths::fromWindows(configurada);
        if (!ruta.isEmpty() && QFileInfo(ruta).isDir())
            lista->setDirectory(ruta);
    };
    mostrar(LstDirFTPE, parametros.RUT_ESPE);
    for (DirectoryList *lista : {LstDirReg, LstDirR2})
        mostrar(lista, parametros.RUT_REGI);
    for (DirectoryList *lista : {LstDirRegE, LstDirRE})
        mostrar(lista, parametros.RUT_ESRE);
    for (DirectoryList *lista : {LstDirCla, LstDirRC})
        mostrar(lista, parametros.RUT_CLAS);
    // Unlike `mostrar`, this makes no isDir test, so a missing folder is not passed over in
    // silence. It stays last because an error here would keep any list after it from being filled.
    if (!parametros.RUT_ESPE.isEmpty())
        lStDirEspejo->setDirectory(paths::fromWindows(parametros.RUT_ESPE));
}

void TFrmVaZeduv::GuardarConfiguracion(bool forzar) {
    ParametrosTransferencia &parametros = parametrosTransferencia();
    bool cambio = false;
    // Assigns only when the value differs, so `cambio` tells whether anything was edited: a stored
    // port "21" against a field with "2121" is replaced and sets the flag, while equal values
    // leave it alone. The shared parameters change at once, before the question below, so the rest
    // of the window uses the new values even if the file is not written.
    const auto tomar = [&cambio](auto &setting, const auto &valor) {
        if (setting != valor) {
            setting = valor;
            cambio = true;
        }
    };
    tomar(parametros.FTP_DRIP, EdtServidor->text());
    tomar(parametros.FTP_PUER, EdtPuerto->text());
    tomar(parametros.PRO_SERV, EdtProxy->text());
    tomar(parametros.PRO_PUER, EdtPuertoProxy->text());
    tomar(parametros.TIE_INAC, EdtTmpInac->text());
    // A list that shows no folder keeps the configured one.
    const auto tomarCarpeta = [&tomar](QString &setting, const DirectoryList *lista) {
        // Without this test, a list left empty because its configured folder is missing would wipe
        // that setting.
        if (!lista->directory().isEmpty())
            tomar(setting, lista->directory());
    };
    tomarCarpeta(parametros.RUT_ESPE, lStDirEspejo);
    tomarCarpeta(parametros.RUT_REGI, LstDirReg);
    tomarCarpeta(parametros.RUT_CLAS, LstDirCla);
    tomar(parametros.FTP_USUA, EdtUsuario->text());
    tomar(parametros.ENC_RIPT, ChkEncripta->isChecked());
    tomar(parametros.SSL_PROT, CmbSSLMethod->currentIndex());
    tomar(parametros.SSL_SOPO, CmbUseTLS->currentIndex());
    tomar(parametros.FTP_PASI, ChkPassive->isChecked());

    // With no change and no `forzar`, the method ends without asking or writing anything.
    bool guardar = forzar;
    if (cambio)
        guardar = prompts().messageBox(u"Se han cambiado algunos Parámetros. Desea guardarlos?"_s,
                                       Application::instance().title(), PromptButton::Yes | PromptButton::No,
                                       PromptIcon::Question) == PromptButton::Yes ||
                  forzar;
    if (!guardar)
        return;
    // A file that cannot be written is not reported: nothing in the module reads it back.
    try {
        // The password comes straight from the field, as it is not among the shared parameters
        // updated above, and passes through protegerPassword before it is written. isHidden
        // reports only whether the group itself was hidden; isVisible would also be false whenever
        // another tab is in front, and the advanced settings would be dropped.
        escribirArchivoConfiguracion(
            rutaArchivoConfiguracion(),
            lineasConfiguracion(parametros, !GbOtrParam->isHidden(), protegerPassword(EdtPassword->text())));
    } catch (const std::exception &) {
    }
}

void TFrmVaZeduv::GuardarConfiguracin1Click() {
    // Forces the write, so the menu entry produces the file even when nothing was edited.
    GuardarConfiguracion(true);
}

void TFrmVaZeduv::ChkEncriptaClick() {
    // Runs only when the tick changes. A load that leaves the box as it was also leaves the masks,
    // including the *.txt the lists were built with.
    const QString mascara = ChkEncripta->isChecked() ? u"*.txt"_s : u"*.tea"_s;
    LstArchivosEspejo->setMask(mascara);
    LstFilFTPE->setMask(mascara);
}

// ---- activity log and FTP session ----

void TFrmVaZeduv::AdicionarLog(const QString &Mensaje) {
    AdicionarLineasLog(QStringList{Mensaje});
}

void TFrmVaZeduv::AdicionarLineasLog(const QStringList &Mensajes) {
    // The target is the memo of the main tab in front: TxtLog for the FTP tab, TxtRegRet for the
    // return tab. On the other three tabs there is none, and the lines are dropped. The local name
    // hides the helper function `memo` within this method.
    QPlainTextEdit *memo = PgcOpciones->currentWidget() == TbsFTP       ? TxtLog
                           : PgcOpciones->currentWidget() == TbsRetorno ? TxtRegRet
                                                                        : nullptr;
    if (!memo || Mensajes.isEmpty())
        return;
    // One insertion lays out what the memo shows, not each line as it comes.
    // The lines of one insertion share their moment, so its stamp is written once.
    const QString sello = lineaRegistroActividad(QDateTime::currentDateTime(), QString());
    QStringList lineas;
    lineas.reserve(Mensajes.size());
    for (const QString &mensaje : Mensajes)
        lineas.append(sello + mensaje);
    memo->appendPlainText(lineas.join(QLatin1Char('\n')));
}

bool TFrmVaZeduv::VerificarServicio() {
    // The qualifier is needed: inside the class the bare name finds this method, which takes no
    // arguments, and not the free function.
    return transfer::VerificarServicio(FURLService, *m_registro);
}

DatosServicioFTP TFrmVaZeduv::DatosServicio() const {
    const ParametrosTransferencia &parametros = parametrosTransferencia();
    DatosServicioFTP datos;
    datos.urlServicio = FURLService;
    datos.servidor = EdtServidor->text();
    datos.puerto = EdtPuerto->text();
    datos.usuario = EdtUsuario->text();
    datos.contrasena = EdtPassword->text();
    // Server, port, user and password are taken from the fields as they stand, but the proxy comes
    // from the shared parameters. A proxy just typed therefore counts once GuardarConfiguracion
    // has copied it there.
    datos.proxy = parametros.PRO_SERV;
    datos.puertoProxy = parametros.PRO_PUER;
    return datos;
}

void TFrmVaZeduv::BtnConectarClick() {
    // The second argument says whether a proxy is in use, judged by the field alone. When the
    // navigation does not connect, the settings page stays in front and no direct session is
    // attempted.
    if (!Navegacion->conectar(DatosServicio(), !EdtProxy->text().isEmpty()))
        return;
    PgcFTP->setCurrentWidget(TbsTransferencia);
    abrirSesionFTP();
}

void TFrmVaZeduv::abrirSesionFTP() {
    const ParametrosTransferencia &parametros = parametrosTransferencia();
    ControlesSesionFTP controles;
    controles.servidor = EdtServidor->text();
    controles.puerto = EdtPuerto->text();
    controles.usuario = EdtUsuario->text();
    controles.contrasena = EdtPassword->text();
    controles.pasivo = ChkPassive->isChecked();
    controles.soporteTLS = CmbUseTLS->currentIndex();
    controles.metodoSSL = CmbSSLMethod->currentIndex();
    // An empty proxy field leaves both proxy settings at their defaults, even if the shared
    // parameters still hold a proxy.
    if (!EdtProxy->text().isEmpty()) {
        controles.proxy = parametros.PRO_SERV;
        controles.puertoProxy = parametros.PRO_PUER;
    }
    controles.intentos = SEdtIntentos->value();
    // A failure is logged, not thrown: the navigation is already connected at this point and its
    // listing stays usable. ajustesSesionFTP is inside the block too, so an error in turning the
    // fields into session settings is handled the same way.
    try {
        FTP->connectToServer(ajustesSesionFTP(controles));
    } catch (const std::exception &error) {
        AdicionarLog(u"BTNCONECTAR - "_s + messageOf(error));
    }
}

void TFrmVaZeduv::BtnDesconectarClick() {
    // An error while closing the navigation is only logged, so the direct session is still closed
    // and the timer still stopped.
    try {
        Navegacion->desconectar();
    } catch (const std::exception &error) {
        AdicionarLog(messageOf(error));
    }
    // Closing the session reports a status, which would start the timer again.
    FTP->disconnectFromServer();
    TmpInactividad->stop();
}

void TFrmVaZeduv::TmpInactividadTimer() {
    TmpInactividad->stop();
    // The connection is closed before the message box, which waits for the user: with nobody at
    // the screen, the session would otherwise stay open until someone pressed the button.
    BtnDesconectarClick();
    PgcFTP->setCurrentWidget(TbsConfiguracion);
    prompts().messageBox(u"Se ha superado el Tiempo de Inactividad"_s, Application::instance().title(),
                         PromptButton::Ok, PromptIcon::Warning);
}

void TFrmVaZeduv::FTPStatus(const QString &texto) {
    AdicionarLog(texto);
    // During a pause the status is only noted. Restarting the timer here would let it run out in
    // the middle of the operation that asked for the pause.
    if (m_inactividadEnPausa)
        m_inactividadPendiente = true;
    else
        reiniciarInactividad();
}

void TFrmVaZeduv::reiniciarInactividad() {
    TmpInactividad->stop();
    // Reads the shared setting rather than the field. When tiempoInactividad gives no value, the
    // timer stays stopped and the session is not closed for inactivity.
    if (const auto minutos = tiempoInactividad(parametrosTransferencia().TIE_INAC)) {
        TmpInactividad->setInterval(*minutos);
        TmpInactividad->start();
    }
}

void TFrmVaZeduv::pausarInactividad() {
    // A second call must change nothing: the timer is already stopped, so isActive would give
    // false and erase the note that it was running. Pauses do not nest either; a single
    // reanudarInactividad ends them however many calls were made.
    if (m_inactividadEnPausa)
        return;
    m_inactividadEnPausa = true;
    // Has to be read before the stop on the next line, which would make it false in all cases.
    m_inactividadPendiente = TmpInactividad->isActive();
    TmpInactividad->stop();
}

void TFrmVaZeduv::reanudarInactividad() {
    // Tests and clears the flag in one step, so resuming without a pause does nothing.
    if (!std::exchange(m_inactividadEnPausa, false))
        return;
    // Restarts when the timer was running before the pause or a status arrived during it. The
    // countdown begins again in full; the time that had passed before the pause is not counted.
    if (std::exchange(m_inactividadPendiente, false))
        reiniciarInactividad();
}

void TFrmVaZeduv::FTPTLSStatus(const QString &texto) {
    // TLS messages do not count as activity, so they leave the countdown as it is.
    AdicionarLog(texto);
}

void TFrmVaZeduv::closeEvent(QCloseEvent *event) {
    // Starts as true so that an error thrown by puedeCerrar leaves the answer at yes, and a
    // failing check does not trap the user in the window.
    bool cerrar = true;
    if (Operaciones)
        runGuarded([&] { cerrar = Operaciones->puedeCerrar(); });
    if (!cerrar) {
        // Ignoring the event keeps the window open; returning here also keeps the base class from
        // doing its closing work.
        event->ignore();
        return;
    }
    TFrmFormaProcesos::closeEvent(event);
}

// ---- log menu ----

void TFrmVaZeduv::BorrarRegistro1Click() {
    TxtRegRet->clear();
}

void TFrmVaZeduv::GuardarRegistro1Click() {
    FileDialogOptions opciones;
    opciones.directory = paths::underHome(u"NM/Wrk"_s);
    // The text goes in pairs of label and pattern separated by "|", here three of them. An odd
    // number of parts would shift labels and patterns against each other.
    opciones.filters = filtersFromPipeText(
        u"Archivo de log [*.log]|*.log|Archivo de texto [*.txt]|*.txt|Todos los archivos [*.*]|*.*"_s);
    opciones.defaultSuffix = u"log"_s;
    const std::optional<QString> ruta = prompts().saveFile(opciones);
    // No value means the user cancelled the dialog, which is not an error.
    if (!ruta)
        return;
    // QSaveFile writes to a temporary file and puts it in place of the chosen one only on commit,
    // so a failure halfway leaves an existing log as it was.
    QSaveFile archivo(*ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        throw Error(u"No se pudo guardar el registro en "_s + *ruta + u": "_s + archivo.errorString());
    // The memo gives its text with "\n" between lines, and the file gets "\r\n" after each one in
    // UTF-8. An empty memo still splits into one empty line, so its file holds a single line end.
    for (const QString &linea : TxtRegRet->toPlainText().split(QLatin1Char('\n')))
        archivo.write(linea.toUtf8() + "\r\n");
    // The results of the writes above are not tested one by one because commit also fails when an
    // earlier write did.
    if (!archivo.commit())
        throw Error(u"No se pudo guardar el registro en "_s + *ruta + u": "_s + archivo.errorString());
}
