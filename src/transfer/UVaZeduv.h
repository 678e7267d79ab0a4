#pragma once

#include "platform/LogSink.h"

#include "framework/UGnProce.h"
#include "transfer/ServicioFTP.h"

#include <QString>

#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;
class TDtmVaZeduv;
class TZsFecha;

namespace quenza::ftp {
class FtpSession;
}

namespace quenza::transfer {
class CheckBox;
class DirectoryList;
class DriveSelector;
class DropDownList;
class FileList;
class NavegacionFTP;
class OperacionesPestanas;
struct ParametrosTransferencia;
class TextBox;
} // namespace quenza::transfer

// The module's main window, the one the host shows in its frame: a process window whose work area
// holds the five transfer tabs (FTP, regional copy, classification, return of results, backup),
// the transfer settings of the current company, the activity log and the direct FTP session `FTP`.
// The load creates it, owned by the application object, as a child of the host's window; the
// unload closes and destroys it. Every control is a public member named as the tab's handlers
// name it and carries that name as its objectName.
class TFrmVaZeduv final : public TFrmFormaProcesos {
    Q_OBJECT

public:
    explicit TFrmVaZeduv(QWidget *parent = nullptr);
    ~TFrmVaZeduv() override;

    // Tabs.
    QFrame *PnlDetalle = nullptr;
    QTabWidget *PgcOpciones = nullptr;
    QWidget *TbsFTP = nullptr;
    QWidget *TbsRegionales = nullptr;
    QWidget *TbsClasificacion = nullptr;
    QWidget *TbsRetorno = nullptr;
    QWidget *TbsCopias = nullptr;

    // FTP: configuration and transfer, with the activity log below.
    QFrame *PnlTransferencia = nullptr;
    QTabWidget *PgcFTP = nullptr;
    QWidget *TbsConfiguracion = nullptr;
    QWidget *TbsTransferencia = nullptr;
    QPlainTextEdit *TxtLog = nullptr;

    QScrollArea *ScbConfiguracion = nullptr;
    QPushButton *BtnConectar = nullptr;
    QPushButton *BtnDesconectar = nullptr;
    QGroupBox *GrpParamFTP = nullptr;
    quenza::transfer::TextBox *EdtServidor = nullptr;
    quenza::transfer::TextBox *EdtPuerto = nullptr;
    quenza::transfer::TextBox *EdtTmpInac = nullptr;
    quenza::transfer::TextBox *EdtUsuario = nullptr;
    quenza::transfer::TextBox *EdtPassword = nullptr;
    QGroupBox *GrpProxy = nullptr;
    quenza::transfer::TextBox *EdtProxy = nullptr;
    quenza::transfer::TextBox *EdtPuertoProxy = nullptr;
    quenza::transfer::CheckBox *ChkEncripta = nullptr;
    QGroupBox *GbOtrParam = nullptr;
    quenza::transfer::DropDownList *CmbSSLMethod = nullptr;
    QSpinBox *SEdtIntentos = nullptr;
    quenza::transfer::DropDownList *CmbUseTLS = nullptr;
    quenza::transfer::CheckBox *ChkPassive = nullptr;
    quenza::transfer::CheckBox *chkUseSSL = nullptr;
    QFrame *BvOtrParam = nullptr;

    QSplitter *SplTransferencia = nullptr;
    QGroupBox *GrpListadoFTP = nullptr;
    QTreeView *lStArchivosFTP = nullptr;
    QPushButton *BtnCopiar = nullptr;
    quenza::transfer::CheckBox *ChkSobrescribe = nullptr;
    quenza::transfer::CheckBox *ChkElimina = nullptr;
    QGroupBox *GrpEspejoFTP = nullptr;
    QToolButton *BtnSelRuta1 = nullptr;
    quenza::transfer::TextBox *TxtRutaEspejo = nullptr;
    quenza::transfer::DirectoryList *lStDirEspejo = nullptr;
    quenza::transfer::FileList *LstArchivosEspejo = nullptr;

    // Regional copy.
    quenza::transfer::DriveSelector *CmbUnidadReg = nullptr;
    quenza::transfer::DirectoryList *LstDirReg = nullptr;
    quenza::transfer::FileList *LstFilReg = nullptr;
    quenza::transfer::DriveSelector *CmbUnidadRegE = nullptr;
    quenza::transfer::DirectoryList *LstDirRegE = nullptr;
    quenza::transfer::FileList *LstFilRegE = nullptr;
    QPushButton *BtnCopiarRegional = nullptr;
    quenza::transfer::CheckBox *ChkEliFilE = nullptr;

    // Classification.
    quenza::transfer::TextBox *TxtFecha1 = nullptr;
    quenza::transfer::TextBox *TxtFecha2 = nullptr;
    TZsFecha *BtnFecRan1 = nullptr;
    TZsFecha *BtnFecRan2 = nullptr;
    quenza::transfer::CheckBox *ChkCFTP = nullptr;
    quenza::transfer::CheckBox *ChkCR = nullptr;
    quenza::transfer::CheckBox *ChkClaEncr = nullptr;
    QPushButton *BtnClasificar = nullptr;
    QPushButton *BtnVistaPreviaClasificar = nullptr; // what Clasificar would do, before it does it
    quenza::transfer::DriveSelector *CmbUniFTPEqqq = nullptr;
    quenza::transfer::DirectoryList *LstDirFTPE = nullptr;
    quenza::transfer::FileList *LstFilFTPE = nullptr;
    quenza::transfer::DriveSelector *CmbUniRE = nullptr;
    quenza::transfer::DirectoryList *LstDirRE = nullptr;
    quenza::transfer::FileList *LstFilRE = nullptr;
    quenza::transfer::DriveSelector *CmbUniCla = nullptr;
    quenza::transfer::DirectoryList *LstDirCla = nullptr;
    QPlainTextEdit *TxtLogCla = nullptr;

    // Return of results.
    quenza::transfer::DriveSelector *CmbUniRC = nullptr;
    quenza::transfer::DirectoryList *LstDirRC = nullptr;
    quenza::transfer::FileList *LstFilRC = nullptr;
    QPushButton *BtnRetorna = nullptr;
    QPushButton *BtnVistaPreviaRetorno = nullptr; // what Retornar would do, before it does it
    quenza::transfer::CheckBox *ChkRetoRewr = nullptr;
    quenza::transfer::CheckBox *ChkResultados = nullptr;
    quenza::transfer::CheckBox *chkNomAdicional = nullptr;
    QTreeView *LstArchivosFTP2 = nullptr;
    quenza::transfer::DirectoryList *LstDirR2 = nullptr;
    QPlainTextEdit *TxtRegRet = nullptr;

    // Backup.
    quenza::transfer::DriveSelector *CmbUniBU1 = nullptr;
    quenza::transfer::DirectoryList *LstDirBU1 = nullptr;
    quenza::transfer::DriveSelector *CmbUniBU2 = nullptr;
    quenza::transfer::DirectoryList *LstDirBU2 = nullptr;
    QPushButton *BtnBackUp = nullptr;

    // Menu, log menu, timer and the direct FTP session.
    QMenu *Archivo1 = nullptr;
    QAction *GuardarConfiguracin1 = nullptr;
    QMenu *PmLog = nullptr;
    QAction *BorrarRegistro1 = nullptr;
    QAction *GuardarRegistro1 = nullptr;
    QTimer *TmpInactividad = nullptr;
    quenza::ftp::FtpSession *FTP = nullptr;

    // The address of the file-transfer web service, set at every company change.
    QString FURLService;
    // The FTP listings of both list views and the kept list of FTP directories.
    std::unique_ptr<quenza::transfer::NavegacionFTP> Navegacion;
    // The tabs' operations and the job strip; owned as a child object.
    quenza::transfer::OperacionesPestanas *Operaciones = nullptr;

    // Sets the program code, runs the process window's show sequence, loads the transfer settings
    // and brings the configuration tab to the front.
    void FormCreate() override;
    void cmbEmpresaChange() override;

    void CargarConfiNmCotra();
    void GuardarConfiguracion(bool forzar);
    void GuardarConfiguracin1Click();
    void ChkEncriptaClick();

    // Appends a log line to TxtLog or TxtRegRet, whichever page is in front; dropped otherwise.
    void AdicionarLog(const QString &Mensaje);
    // AdicionarLog of several messages, in order, as one insertion into the memo.
    void AdicionarLineasLog(const QStringList &Mensajes);
    bool VerificarServicio();
    // What every request to the file-transfer service carries: its address and the FTP server,
    // account and proxy of the configuration tab.
    quenza::transfer::DatosServicioFTP DatosServicio() const;
    void BtnConectarClick();
    void BtnDesconectarClick();
    void TmpInactividadTimer();

    // The inactivity timer waits while a job runs: the job is activity, and the timer's message
    // would end the session under it. Afterwards it starts over when it ran before or the session
    // reported anything meanwhile.
    void pausarInactividad();
    void reanudarInactividad();

    // The direct FTP session's events.
    void FTPStatus(const QString &texto);
    void FTPTLSStatus(const QString &texto);

    void BorrarRegistro1Click();
    void GuardarRegistro1Click();

protected:
    // While a job runs, closing asks first.
    void closeEvent(QCloseEvent *event) override;

private:
    void construirPestanas();
    QWidget *construirConfiguracion();
    QWidget *construirTransferencia();
    QWidget *construirRegionales();
    QWidget *construirClasificacion();
    QWidget *construirRetorno();
    QWidget *construirCopias();
    void construirMenus();
    void conectarEventos();
    void abrirSesionFTP();
    void mostrarRutasConfiguradas(const quenza::transfer::ParametrosTransferencia &parametros);
    // The module's data module, which the load creates before this window.
    static TDtmVaZeduv &datos();

    // (Re)starts the inactivity timer for TIE_INAC minutes; nothing when that is not set.
    void reiniciarInactividad();

    std::unique_ptr<quenza::LogSink> m_registro; // AdicionarLog for the operations
    bool m_inactividadEnPausa = false;
    bool m_inactividadPendiente = false; // restart the timer once the pause ends
};

// The module-wide instance, set while the module is loaded.
extern TFrmVaZeduv *FrmVaZeduv;
