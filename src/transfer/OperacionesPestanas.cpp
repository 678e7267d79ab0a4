#include "transfer/OperacionesPestanas.h"

#include "controls/ZsFecha.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/QuenzaPaths.h"
#include "platform/ftp/FtpSession.h"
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
#include "transfer/OperationSinks.h"
#include "transfer/PropertyControls.h"
#include "transfer/RetornoResultados.h"
#include "transfer/UVaZeduv.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeView>
#include <QPushButton>

namespace quenza::transfer {

namespace {

// A memo of the window as a log sink.
class MemoSink final : public LogSink {
public:
    explicit MemoSink(QPlainTextEdit &memo)
        : m_memo(memo) {}
    void clear() override { m_memo.clear(); }
    void append(const QString &line) override { m_memo.appendPlainText(line); }

private:
    QPlainTextEdit &m_memo;
};

// The activity log of the window.
class RegistroActividadSink final : public LogSink {
public:
    explicit RegistroActividadSink(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}
    void clear() override {}
    void append(const QString &line) override { m_ventana.AdicionarLog(line); }

private:
    TFrmVaZeduv &m_ventana;
};

// ProgressBar1, kept painted while the operation runs on the user-interface thread.
class BarraProgreso final : public ProgressSink {
public:
    explicit BarraProgreso(QProgressBar &barra)
        : m_barra(barra) {}
    void setMaximum(qint64 maximum) override {
        m_escala = maximum > std::numeric_limits<int>::max() ? double(maximum) / std::numeric_limits<int>::max() : 1.0;
        m_barra.setMaximum(int(double(maximum) / m_escala));
    }
    void setPosition(qint64 position) override { m_barra.setValue(int(double(position) / m_escala)); }
    void keepPainting() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

private:
    QProgressBar &m_barra;
    double m_escala = 1.0;
};

// A list moved to "/" and then to a configured path, which rebuilds it; a configured path that
// does not exist is an error.
void mostrarRutaConfigurada(DirectoryList &lista, const QString &rutaConfigurada) {
    lista.setDirectory(QStringLiteral("/"));
    const QString ruta = paths::fromWindows(rutaConfigurada);
    if (ruta.isEmpty())
        return;
    if (!QDir(ruta).exists())
        throw Error(QStringLiteral("No existe el directorio: ") + ruta);
    lista.setDirectory(ruta);
}

// What the return of results asks of the window besides its controls.
class VentanaRetornoSobre final : public VentanaRetorno {
public:
    explicit VentanaRetornoSobre(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}

    void mostrarListadoFTP(const QStringList &lineas) override {
        if (m_ventana.Navegacion)
            m_ventana.Navegacion->ListarFTP(lineas, false, m_ventana.FTP->currentDirectory());
    }

    void recargarEspejoFTP() override {
        mostrarRutaConfigurada(*m_ventana.lStDirEspejo, parametrosTransferencia().RUT_ESPE);
    }

private:
    TFrmVaZeduv &m_ventana;
};

} // namespace

OperacionesPestanas::OperacionesPestanas(TFrmVaZeduv &ventana)
    : QObject(&ventana)
    , m_ventana(ventana)
    , m_memoClasificacion(std::make_unique<MemoSink>(*ventana.TxtLogCla))
    , m_memoRetorno(std::make_unique<MemoSink>(*ventana.TxtRegRet))
    , m_registro(std::make_unique<RegistroActividadSink>(ventana))
    , m_progreso(std::make_unique<BarraProgreso>(*ventana.ProgressBar1)) {
    conectar();
}

OperacionesPestanas::~OperacionesPestanas() = default;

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
    connect(v.BtnFecRan1, &TZsFecha::OnClick, this, guarded(this, &OperacionesPestanas::BtnFecRan1Click));
    connect(v.BtnFecRan2, &TZsFecha::OnClick, this, guarded(this, &OperacionesPestanas::BtnFecRan2Click));
    connect(v.ChkClaEncr, &QAbstractButton::clicked, this, guarded(this, &OperacionesPestanas::ChkClaEncrClick));
    connect(v.BtnRetorna, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnRetornaClick));
    connect(v.ChkResultados, &QAbstractButton::clicked, this, guarded(this, &OperacionesPestanas::ChkResultadosClick));
    connect(v.chkNomAdicional, &QAbstractButton::clicked, this,
            guarded(this, &OperacionesPestanas::chkNomAdicionalClick));
    connect(v.BtnBackUp, &QPushButton::clicked, this, guarded(this, &OperacionesPestanas::BtnBackUpClick));
    v.TxtRegRet->installEventFilter(this);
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
    // Without a mirror folder the FTP paths would land below the root of the file system.
    const QString espejo = m_ventana.TxtRutaEspejo->text().trimmed();
    if (espejo.isEmpty())
        throw Error(QStringLiteral("No se ha elegido la carpeta de «Directorio Espejo FTP»"));
    DescargaEspejo(m_ventana.DatosServicio(), *m_registro, *m_progreso)
        .copiar(m_ventana.Navegacion->ListaDirectoriosFTP(), espejo);
}

void OperacionesPestanas::BtnSelRuta1Click() {
    if (const std::optional<QString> ruta = elegirRutaEspejo(m_ventana.TxtRutaEspejo->text())) {
        m_ventana.TxtRutaEspejo->setText(*ruta);
        m_ventana.lStDirEspejo->setDirectory(*ruta);
    }
}

void OperacionesPestanas::TxtRutaEspejoExit() {
    if (const std::optional<QString> ruta = rutaEspejoAlSalir(m_ventana.TxtRutaEspejo->text()))
        m_ventana.lStDirEspejo->setDirectory(*ruta);
}

void OperacionesPestanas::lStDirEspejoChange() {
    m_ventana.TxtRutaEspejo->setText(m_ventana.lStDirEspejo->directory());
}

// ---- regional copy ----

void OperacionesPestanas::BtnCopiarRegionalClick() {
    TFrmVaZeduv &v = m_ventana;
    const QString origen = v.LstDirReg->chosenDirectory();
    const QString destino = v.LstDirRegE->chosenDirectory();
    CopiaRegional copia(origen, destino, v.ChkEliFilE->isChecked());
    copia.copiar([&v] {
        v.LstDirReg->setDirectory(v.LstDirReg->directory());
        v.LstDirRegE->setDirectory(v.LstDirRegE->directory());
    });
}

void OperacionesPestanas::LstDirRegChange() {
    m_ventana.LstDirR2->setDirectory(m_ventana.LstDirReg->directory());
}

// ---- classification ----

void OperacionesPestanas::BtnClasificarClick() {
    TFrmVaZeduv &v = m_ventana;
    ControlesClasificacion controles;
    controles.fecha1 = v.TxtFecha1->text();
    controles.fecha2 = v.TxtFecha2->text();
    controles.clasificarFtp = v.ChkCFTP->isChecked();
    controles.clasificarRegionales = v.ChkCR->isChecked();
    controles.mascaraFtp = v.LstFilFTPE->mask();
    controles.mascaraRegional = v.LstFilRE->mask();
    controles.espejoFtp = controles.clasificarFtp ? v.LstDirFTPE->chosenDirectory() : v.LstDirFTPE->directory();
    controles.espejoRegional = controles.clasificarRegionales ? v.LstDirRE->chosenDirectory() : v.LstDirRE->directory();
    controles.raiz = v.LstDirCla->chosenDirectory();
    // The run updates the record as it goes; the controls take it back also after an error.
    const auto devolver = [&] {
        v.TxtFecha1->setText(controles.fecha1);
        v.TxtFecha2->setText(controles.fecha2);
        if (v.LstDirRE->directory() != controles.espejoRegional)
            v.LstDirRE->setDirectory(controles.espejoRegional);
    };
    try {
        Clasificacion(controles, *m_memoClasificacion, *m_progreso).clasificar([&] {
            mostrarRutaConfigurada(*v.LstDirCla, parametrosTransferencia().RUT_CLAS);
        });
    } catch (...) {
        devolver();
        throw;
    }
    devolver();
}

void OperacionesPestanas::BtnFecRan1Click() {
    m_ventana.TxtFecha1->setText(m_ventana.BtnFecRan1->Fecha());
}

void OperacionesPestanas::BtnFecRan2Click() {
    m_ventana.TxtFecha2->setText(m_ventana.BtnFecRan2->Fecha());
}

void OperacionesPestanas::ChkClaEncrClick() {
    const QString mascara = mascaraClasificacion(m_ventana.ChkClaEncr->isChecked());
    m_ventana.LstFilFTPE->setMask(mascara);
    m_ventana.LstFilRE->setMask(mascara);
}

// ---- return of results ----

void OperacionesPestanas::BtnRetornaClick() {
    TFrmVaZeduv &v = m_ventana;
    ControlesRetorno controles;
    controles.directorioResultados = v.LstDirRC->chosenDirectory();
    controles.mascara = v.LstFilRC->mask();
    controles.directorioRegional = v.LstDirR2->chosenDirectory();
    controles.sobrescribir = v.ChkRetoRewr->isChecked();
    controles.nominaAdicional = v.chkNomAdicional->isChecked();
    controles.rutaEspejo = v.TxtRutaEspejo->text();
    if (v.Navegacion)
        controles.directoriosFTP = v.Navegacion->ListaDirectoriosFTP();
    const auto devolver = [&] {
        v.LstDirRC->setDirectory(controles.directorioResultados);
        v.LstDirR2->setDirectory(controles.directorioRegional);
    };
    ClienteFTPDirecto ftp(*v.FTP);
    VentanaRetornoSobre ventana(v);
    try {
        RetornoResultados(controles, *m_registro, *m_memoClasificacion, *m_progreso, ftp, ventana).retornar();
    } catch (...) {
        devolver();
        throw;
    }
    devolver();
}

void OperacionesPestanas::ChkResultadosClick() {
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

bool OperacionesPestanas::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_ventana.TxtRegRet && event->type() == QEvent::KeyPress)
        runGuarded([&] { teclaEnRegistroRetorno(static_cast<QKeyEvent *>(event)->key(), *m_memoRetorno); });
    return QObject::eventFilter(watched, event);
}

// ---- backup ----

void OperacionesPestanas::BtnBackUpClick() {
    TFrmVaZeduv &v = m_ventana;
    const QString origen = v.LstDirBU1->chosenDirectory();
    const QString destino = v.LstDirBU2->chosenDirectory();
    CopiaBackUp(origen, destino).copiar(QDateTime::currentDateTime(), [&v] {
        v.LstDirBU1->setDirectory(v.LstDirBU1->directory());
        v.LstDirBU2->setDirectory(v.LstDirBU2->directory());
    });
}

} // namespace quenza::transfer
