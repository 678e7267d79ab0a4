/*
 * Turns clicks, double-clicks and folder changes in the main window into listings, copies,
 * classification, returns of results and backups. A handler that starts a job first reads its
 * folders from the controls, so a missing choice raises its error before any job exists, and then
 * hands ejecutar closures over those local values. ejecutar comes back only when the operation has
 * ended, pumping events meanwhile so that a cancel gets through. The two previews build the same
 * records as the real runs but start no job. m_trabajo links ejecutar, which refuses a second job,
 * with puedeCerrar, which keeps the window open while one runs.
 */
#include "transfer/OperacionesPestanas.h"

#include "controls/ZsFecha.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "platform/Prompts.h"
#include "transfer/AdaptadoresVentana.h"
#include "transfer/DialogoArchivos.h"
#include "transfer/Clasificacion.h"
#include "transfer/ClienteFTPDirecto.h"
#include "transfer/ConfiguracionTransferencia.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/ControlesEspejo.h"
#include "transfer/CopiaRegional.h"
#include "transfer/DescargaEspejo.h"
#include "transfer/DirectoryList.h"
#include "transfer/FileList.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/PanelTrabajo.h"
#include "transfer/PropertyControls.h"
#include "transfer/RetornoResultados.h"
#include "transfer/UVaZeduv.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace quenza::transfer {

namespace {

// While a job runs, everything of the form but the job's strip is disabled, so the only input
// that gets through is a cancel. Dialogs belong to the host window and stay usable. What was
// enabled before is enabled again afterwards.
class FormaOcupada final {
public:
    // Climbs from the strip to the form and disables the siblings met at each level. The widgets
    // on the path itself are left alone, because disabling a parent in Qt disables its children
    // too and would take the Cancel button with it. With the strip inside Panel3, the first round
    // disables the strip's neighbours in Panel3, the next one the neighbours of Panel3, and so on
    // up to the form's direct children.
    FormaOcupada(QWidget &forma, QWidget &franja) {
        for (QWidget *camino = &franja; camino && camino != &forma; camino = camino->parentWidget()) {
            QWidget *padre = camino->parentWidget();
            // A strip that does not sit inside the form ends the climb at its top-level widget
            // instead of following a null parent.
            if (!padre)
                break;
            const QList<QWidget *> hermanos = padre->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            for (QWidget *hermano : hermanos) {
                // A widget that carries WA_ForceDisabled was disabled on its own account before
                // the job. It stays out of the list, so the destructor does not enable it by
                // mistake.
                if (hermano != camino && !hermano->isWindow() && !hermano->testAttribute(Qt::WA_ForceDisabled)) {
                    hermano->setEnabled(false);
                    m_deshabilitados.append(hermano);
                }
            }
        }
    }
    ~FormaOcupada() {
        for (const QPointer<QWidget> &widget : std::as_const(m_deshabilitados)) {
            if (widget)
                widget->setEnabled(true);
        }
    }
    FormaOcupada(const FormaOcupada &) = delete;
    FormaOcupada &operator=(const FormaOcupada &) = delete;

private:
    // Events are processed while the job runs, so a listed widget may be destroyed before the form
    // is released. QPointer then reads as null and the destructor skips it.
    QList<QPointer<QWidget>> m_deshabilitados;
};

} // namespace

OperacionesPestanas::OperacionesPestanas(TFrmVaZeduv &ventana)
    : QObject(&ventana)
    , m_ventana(ventana)
    , m_memoClasificacion(std::make_unique<MemoSink>(*ventana.TxtLogCla))
    , m_memoRetorno(std::make_unique<MemoSink>(*ventana.TxtRegRet))
    , m_registro(std::make_unique<RegistroActividadSink>(ventana))
    , m_registroGeneral(std::make_unique<RegistroGeneralSink>(ventana))
    , m_diario(std::make_unique<JobJournal>(JobJournal::defaultDirectory())) {
    // Panel3 becomes the strip's parent and so deletes it; m_panel is a plain pointer that must
    // not be deleted here.
    m_panel = new PanelTrabajo(*ventana.ProgressBar1, ventana.Panel3);
    // The bar and the strip share the panel; the strip gets the larger part.
    if (auto *fila = qobject_cast<QBoxLayout *>(ventana.Panel3->layout()))
        fila->addWidget(m_panel, 2);
    else
        ventana.Panel3->layout()->addWidget(m_panel);
    // The height is fixed at the larger of the panel's present height and the strip's hint, so the
    // labels and the button are not cut off and the panel never shrinks below what it had.
    ventana.Panel3->setFixedHeight(std::max(ventana.Panel3->height(), m_panel->sizeHint().height()));
    conectar();
}

// Defined here and not in the header because JobJournal is only forward-declared there, and
// unique_ptr needs the complete type to delete it.
OperacionesPestanas::~OperacionesPestanas() = default;

// Answers false even when the user agrees to cancel: the job is a local object of an ejecutar call
// that is still on the stack, so the window has to outlive it. The agreement is kept in
// m_cerrarAlTerminar, and ejecutar closes the window once the job has ended.
bool OperacionesPestanas::puedeCerrar() {
    if (!m_trabajo)
        return true;
    const int respuesta = prompts().question(
        QStringLiteral("Operación en curso"),
        QStringLiteral("La operación \"%1\" está en curso.\n¿Desea cancelarla y cerrar la ventana cuando se detenga?")
            .arg(m_trabajo->progress().operation),
        {QStringLiteral("Cancelar y cerrar"), QStringLiteral("Seguir trabajando")}, 1);
    if (respuesta == 0) {
        m_cerrarAlTerminar = true;
        m_trabajo->cancel();
    }
    return false;
}

// The order after the run matters. The form is released first, then the controls take back their
// values, the lists are read again and the closing line is logged; only then is a failure raised.
// Raising it earlier would lose the changes the operation made to its record before it failed.
void OperacionesPestanas::ejecutar(const QString &operacion, LogSink &bitacora,
                                   const std::function<void(JobReport &)> &trabajo,
                                   const std::function<void()> &devolver, Fin fin) {
    if (m_trabajo)
        return; // one job at a time; the form is busy anyway
    // The job pumps the event loop through this callback. Without it a click on Cancel would wait
    // in the queue until the work was over.
    Job job(
        operacion, m_diario.get(), [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, m_reloj);
    JobOutcome desenlace = JobOutcome::Done;
    {
        m_trabajo = &job;
        m_ventana.pausarInactividad();
        // Declared before `ocupada`, so it is destroyed after it: the form is enabled again first,
        // then the job is forgotten and the strip shows its closing line. As a scope guard it also
        // runs if an exception leaves the block, so m_trabajo cannot keep pointing at a job that
        // is gone.
        const auto libre = qScopeGuard([this, &job] {
            m_trabajo = nullptr;
            m_panel->terminar(job.closingLine());
            m_ventana.reanudarInactividad();
        });
        FormaOcupada ocupada(m_ventana, *m_panel);
        m_panel->seguir(job);
        desenlace = job.run(trabajo);
    }
    if (devolver)
        devolver();
    // Follows `devolver`, so that a list whose folder was just changed reads the new folder.
    refrescarListas();
    bitacora.append(job.closingLine());
    // The close is queued for the next turn of the event loop, because the job and the calling
    // handler's locals are still on the stack here. By then m_trabajo is null and puedeCerrar
    // answers true. This way out skips the failure, the signal and the final message.
    if (m_cerrarAlTerminar) {
        QTimer::singleShot(0, &m_ventana, &QWidget::close);
        return;
    }
    // Throws when the job failed, so neither the signal nor "Proceso Terminado" follows a failure.
    // A cancelled job gets past this line, which is why the outcome is tested again before the
    // message.
    job.rethrowFailure();
    Q_EMIT trabajoTerminado(operacion, desenlace);
    if (desenlace == JobOutcome::Done && fin == Fin::ProcesoTerminado)
        prompts().messageBox(QStringLiteral("Proceso Terminado"), Application::instance().title(), PromptButton::Ok,
                             PromptIcon::None);
}

// Every folder list reads its folder again: an operation may have written into any of them.
void OperacionesPestanas::refrescarListas() {
    // findChildren searches at every depth, so lists nested in tabs and panels are found without
    // being named here, and a new list in the window is covered as well.
    const QList<DirectoryList *> listas = m_ventana.findChildren<DirectoryList *>();
    for (DirectoryList *lista : listas)
        lista->refresh();
}

// Handlers may throw, as BtnCopiarClick does without a mirror folder, and Qt does not support
// exceptions that pass through signal delivery. For that reason each slot is connected through
// guarded; a new connection should be too.
void OperacionesPestanas::conectar() {
    TFrmVaZeduv &v = m_ventana;
    connect(v.lStArchivosFTP, &QAbstractItemView::doubleClicked, this,
            guarded([this](const QModelIndex &indice) { lStArchivosFTPDblClick(indice.row()); }));
    connect(v.LstArchivosFTP2, &QAbstractItemView::doubleClicked, this,
            guarded([this](const QModelIndex &indice) { LstArchivosFTP2DblClick(indice.row()); }));
    connect(v.BtnCopiar, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnCopiarClick));
    connect(v.BtnSelRuta1, &QAbstractButton::clicked, this, guarded(this, &OperacionesPestanas::BtnSelRuta1Click));
    connect(v.TxtRutaEspejo, &QLineEdit::editingFinished, this, guarded(this, &OperacionesPestanas::TxtRutaEspejoExit));
    connect(v.lStDirEspejo, &DirectoryList::directoryChanged, this,
            guarded(this, &OperacionesPestanas::lStDirEspejoChange));
    connect(v.BtnCopiarRegional, &QPushButton::clicked, this,
            guarded(this, &OperacionesPestanas::BtnCopiarRegionalClick));
    connect(v.LstDirReg, &DirectoryList::directoryChanged, this, guarded(this, &OperacionesPestanas::LstDirRegChange));
    connect(v.BtnClasificar, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnClasificarClick));
    connect(v.BtnVistaPreviaClasificar, &QPushButton::clicked, this,
            guarded(this, &OperacionesPestanas::BtnVistaPreviaClasificarClick));
    QAction *diario = v.Archivo1->addAction(QStringLiteral("Diario de transferencias"));
    diario->setObjectName(QStringLiteral("DiarioTransferencias1"));
    connect(diario, &QAction::triggered, this, guarded(this, &OperacionesPestanas::DiarioTransferencias1Click));
    connect(v.BtnFecRan1, &TZsFecha::OnClick, this, guarded(this, &OperacionesPestanas::BtnFecRan1Click));
    connect(v.BtnFecRan2, &TZsFecha::OnClick, this, guarded(this, &OperacionesPestanas::BtnFecRan2Click));
    connect(v.ChkClaEncr, &QAbstractButton::clicked, this, guarded(this, &OperacionesPestanas::ChkClaEncrClick));
    connect(v.BtnRetorna, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnRetornaClick));
    connect(v.BtnVistaPreviaRetorno, &QPushButton::clicked, this,
            guarded(this, &OperacionesPestanas::BtnVistaPreviaRetornoClick));
    // The check boxes are connected by clicked, which Qt emits for the user's clicks but not for
    // setChecked. Code here can therefore change a box without starting its handler.
    connect(v.ChkResultados, &QAbstractButton::clicked, this, guarded(this, &OperacionesPestanas::ChkResultadosClick));
    connect(v.chkNomAdicional, &QAbstractButton::clicked, this,
            guarded(this, &OperacionesPestanas::chkNomAdicionalClick));
    connect(v.BtnBackUp, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnBackUpClick));
    v.TxtRegRet->installEventFilter(this);
    // Brings the mask and the additional box into line with the initial state of
    // m_mascaraResultados, since their handlers run only after a first click.
    v.LstFilRC->setMask(m_mascaraResultados.mascara());
    v.chkNomAdicional->setEnabled(m_mascaraResultados.nominaAdicionalHabilitada());
}

// ---- transfer tab: listing, copy and mirror ----

void OperacionesPestanas::lStArchivosFTPDblClick(int fila) {
    m_ventana.Navegacion->CambiarDirectorio(NavegacionFTP::Vista::Transferencia, fila, m_ventana.DatosServicio());
}

void OperacionesPestanas::LstArchivosFTP2DblClick(int fila) {
    m_ventana.Navegacion->CambiarDirectorio(NavegacionFTP::Vista::Retorno, fila, m_ventana.DatosServicio());
}

void OperacionesPestanas::BtnCopiarClick() {
    const QStringList directorios = m_ventana.Navegacion->ListaDirectoriosFTP();
    // Without a mirror folder the FTP paths would land below the root of the file system.
    const QString espejo = m_ventana.TxtRutaEspejo->text().trimmed();
    if (espejo.isEmpty())
        throw Error(QStringLiteral("No se ha elegido la carpeta de «Directorio Espejo FTP»"));
    // The closure holds `directorios` and `espejo` by reference. That works because ejecutar
    // returns only after the job has ended, so the locals outlive it; a job that ran on after the
    // return would need copies.
    ejecutar(
        QStringLiteral("Copiar"), *m_registro,
        [&](JobReport &trabajo) {
            DescargaEspejo(m_ventana.DatosServicio(), *m_registro, trabajo).copiar(directorios, espejo);
        },
        {}, Fin::SinMensaje);
}

void OperacionesPestanas::BtnSelRuta1Click() {
    // An empty result leaves both the text and the list as they were. Otherwise both are set, so
    // that they name the same folder.
    if (const std::optional<QString> ruta = elegirRutaEspejo(m_ventana.TxtRutaEspejo->text())) {
        m_ventana.TxtRutaEspejo->setText(*ruta);
        m_ventana.lStDirEspejo->setDirectory(*ruta);
    }
}

void OperacionesPestanas::TxtRutaEspejoExit() {
    if (const std::optional<QString> ruta = rutaEspejoAlSalir(m_ventana.TxtRutaEspejo->text()))
        m_ventana.lStDirEspejo->setDirectory(*ruta);
}

// The way back from list to text. setText does not emit editingFinished, so this does not call
// TxtRutaEspejoExit and the two handlers cannot chase each other.
void OperacionesPestanas::lStDirEspejoChange() {
    m_ventana.TxtRutaEspejo->setText(m_ventana.lStDirEspejo->directory());
}

// ---- regional copy ----

void OperacionesPestanas::BtnCopiarRegionalClick() {
    TFrmVaZeduv &v = m_ventana;
    // Source first, then destination: the first list without a folder is the one reported.
    const QString origen = v.LstDirReg->chosenDirectory();
    const QString destino = v.LstDirRegE->chosenDirectory();
    // Built outside the job, so an error raised while it is constructed reaches the user without a
    // job having started.
    CopiaRegional copia(origen, destino, v.ChkEliFilE->isChecked());
    ejecutar(
        QStringLiteral("Copia Regional"), *m_registroGeneral, [&](JobReport &trabajo) { copia.copiar(trabajo); }, {},
        Fin::ProcesoTerminado);
}

// The return tab's regional folder follows the one chosen for the regional copy. The link goes one
// way: a change in LstDirR2 does not come back here.
void OperacionesPestanas::LstDirRegChange() {
    m_ventana.LstDirR2->setDirectory(m_ventana.LstDirReg->directory());
}

// ---- classification ----

ControlesClasificacion OperacionesPestanas::controlesClasificacion() const {
    const TFrmVaZeduv &v = m_ventana;
    ControlesClasificacion controles;
    controles.fecha1 = v.TxtFecha1->text();
    controles.fecha2 = v.TxtFecha2->text();
    controles.clasificarFtp = v.ChkCFTP->isChecked();
    controles.clasificarRegionales = v.ChkCR->isChecked();
    controles.mascaraFtp = v.LstFilFTPE->mask();
    controles.mascaraRegional = v.LstFilRE->mask();
    // A mirror folder must have been chosen only for a kind that is ticked; for the other, the
    // list's present folder is taken as it stands. With only the FTP box ticked, a missing
    // regional choice does not stop the run. The root folder is required in both cases.
    controles.espejoFtp = controles.clasificarFtp ? v.LstDirFTPE->chosenDirectory() : v.LstDirFTPE->directory();
    controles.espejoRegional = controles.clasificarRegionales ? v.LstDirRE->chosenDirectory() : v.LstDirRE->directory();
    controles.raiz = v.LstDirCla->chosenDirectory();
    return controles;
}

void OperacionesPestanas::BtnVistaPreviaClasificarClick() {
    QList<QStringList> filas;
    // The cells must keep the order of the headings passed below: origin, destination, reason.
    for (const EntradaVistaPrevia &entrada : Clasificacion::vistaPrevia(controlesClasificacion()))
        filas.append({entrada.origen, entrada.destino, entrada.motivo});
    mostrarDialogoArchivos(QStringLiteral("DlgVistaPrevia"), QStringLiteral("Vista previa: Clasificar"),
                           {QStringLiteral("Origen"), QStringLiteral("Destino"), QStringLiteral("Motivo")}, filas, 2,
                           &m_ventana);
}

void OperacionesPestanas::BtnClasificarClick() {
    TFrmVaZeduv &v = m_ventana;
    // Not const: the run and `devolver` share this one record by reference, which is how changes
    // made during the run reach the controls.
    ControlesClasificacion controles = controlesClasificacion();
    // The run updates the record as it goes; the controls take it back also after an error.
    const auto devolver = [&] {
        v.TxtFecha1->setText(controles.fecha1);
        v.TxtFecha2->setText(controles.fecha2);
        // The folder is set only when the run changed it, so an unchanged list is not sent to its
        // folder again.
        if (v.LstDirRE->directory() != controles.espejoRegional)
            v.LstDirRE->setDirectory(controles.espejoRegional);
    };
    ejecutar(
        QStringLiteral("Clasificar"), *m_memoClasificacion,
        [&](JobReport &trabajo) {
            Clasificacion(controles, *m_memoClasificacion, trabajo).clasificar([&] {
                mostrarRutaConfigurada(*v.LstDirCla, parametrosTransferencia().RUT_CLAS);
            });
        },
        devolver, Fin::SinMensaje);
}

void OperacionesPestanas::BtnFecRan1Click() {
    m_ventana.TxtFecha1->setText(m_ventana.BtnFecRan1->Fecha());
}

void OperacionesPestanas::BtnFecRan2Click() {
    m_ventana.TxtFecha2->setText(m_ventana.BtnFecRan2->Fecha());
}

// Both lists get the same mask, and controlesClasificacion later reads it back from them, so the
// run uses the mask that the lists are showing.
void OperacionesPestanas::ChkClaEncrClick() {
    const QString mascara = mascaraClasificacion(m_ventana.ChkClaEncr->isChecked());
    m_ventana.LstFilFTPE->setMask(mascara);
    m_ventana.LstFilRE->setMask(mascara);
}

// ---- return of results ----

ControlesRetorno OperacionesPestanas::controlesRetorno() const {
    const TFrmVaZeduv &v = m_ventana;
    ControlesRetorno controles;
    controles.directorioResultados = v.LstDirRC->chosenDirectory();
    controles.mascara = v.LstFilRC->mask();
    controles.directorioRegional = v.LstDirR2->chosenDirectory();
    controles.sobrescribir = v.ChkRetoRewr->isChecked();
    controles.nominaAdicional = v.chkNomAdicional->isChecked();
    controles.rutaEspejo = v.TxtRutaEspejo->text();
    // Without a navigation object the record keeps its empty list of FTP directories.
    if (v.Navegacion)
        controles.directoriosFTP = v.Navegacion->ListaDirectoriosFTP();
    return controles;
}

void OperacionesPestanas::BtnVistaPreviaRetornoClick() {
    QList<QStringList> filas;
    for (const EntradaVistaPrevia &entrada : RetornoResultados::vistaPrevia(controlesRetorno()))
        filas.append({entrada.origen, entrada.destino, entrada.motivo});
    mostrarDialogoArchivos(QStringLiteral("DlgVistaPrevia"), QStringLiteral("Vista previa: Retornar"),
                           {QStringLiteral("Origen"), QStringLiteral("Destino"), QStringLiteral("Motivo")}, filas, 2,
                           &m_ventana);
}

void OperacionesPestanas::BtnRetornaClick() {
    TFrmVaZeduv &v = m_ventana;
    ControlesRetorno controles = controlesRetorno();
    const auto devolver = [&] {
        v.LstDirRC->setDirectory(controles.directorioResultados);
        v.LstDirR2->setDirectory(controles.directorioRegional);
    };
    // Both adapters wrap the window's own objects and are held by reference in the job, so they
    // are created in this frame, which lasts until ejecutar returns.
    ClienteFTPDirecto ftp(*v.FTP);
    VentanaRetornoSobre ventana(v);
    ejecutar(
        QStringLiteral("Retornar"), *m_registro,
        [&](JobReport &trabajo) {
            RetornoResultados(controles, *m_registro, *m_memoClasificacion, trabajo, ftp, ventana).retornar();
        },
        devolver, Fin::ProcesoTerminado);
}

void OperacionesPestanas::ChkResultadosClick() {
    // The new state is recorded first, because whether the additional box is enabled and which
    // mask applies are both asked of m_mascaraResultados afterwards.
    m_mascaraResultados.marcarResultados(m_ventana.ChkResultados->isChecked());
    if (!m_mascaraResultados.nominaAdicionalHabilitada())
        m_ventana.chkNomAdicional->setChecked(false);
    m_ventana.chkNomAdicional->setEnabled(m_mascaraResultados.nominaAdicionalHabilitada());
    m_ventana.LstFilRC->setMask(m_mascaraResultados.mascara());
}

void OperacionesPestanas::chkNomAdicionalClick() {
    m_mascaraResultados.marcarNominaAdicional(m_ventana.chkNomAdicional->isChecked());
    m_ventana.LstFilRC->setMask(m_mascaraResultados.mascara());
}

// Only watches: the base class returns false, so the key still reaches the text box. The event
// type is tested before the cast, since only a key event may be read as QKeyEvent, and runGuarded
// encloses the call because an exception must not leave an event filter.
bool OperacionesPestanas::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_ventana.TxtRegRet && event->type() == QEvent::KeyPress)
        runGuarded([&] { teclaEnRegistroRetorno(static_cast<QKeyEvent *>(event)->key(), *m_memoRetorno); });
    return QObject::eventFilter(watched, event);
}

// ---- backup ----

void OperacionesPestanas::DiarioTransferencias1Click() {
    const QList<QStringList> lineas = m_diario->read(QDate::currentDate());
    mostrarDialogoArchivos(QStringLiteral("DlgDiarioTransferencias"),
                           QStringLiteral("Diario de transferencias: ") + m_diario->today(),
                           {QStringLiteral("Hora"), QStringLiteral("Operación"), QStringLiteral("Acción"),
                            QStringLiteral("Origen"), QStringLiteral("Destino"), QStringLiteral("Bytes"),
                            QStringLiteral("SHA-256"), QStringLiteral("Resultado"), QStringLiteral("Motivo")},
                           lineas, 7, &m_ventana);
}

void OperacionesPestanas::BtnBackUpClick() {
    TFrmVaZeduv &v = m_ventana;
    const QString origen = v.LstDirBU1->chosenDirectory();
    const QString destino = v.LstDirBU2->chosenDirectory();
    CopiaBackUp copia(origen, destino);
    // The time is taken inside the closure, so the backup carries the moment its work starts and
    // not that of the click.
    ejecutar(
        QStringLiteral("Copiar BackUp"), *m_registroGeneral,
        [&](JobReport &trabajo) { copia.copiar(trabajo, QDateTime::currentDateTime()); }, {}, Fin::ProcesoTerminado);
}

} // namespace quenza::transfer
