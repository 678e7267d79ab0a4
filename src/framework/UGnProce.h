#pragma once

#include "framework/UCliAncestro.h"

#include "platform/dataset/ClientDataSet.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SClientDataSet;
class SDataSource;
class SDCOMConnection;
class TApplicationEvents;
class TPBJustOne;
class TZNotas;
class TZSDBQbe;
class TZsCmbCodigo;

namespace quenza {
class Library;
}

// The ancestor of every process window: a borderless window that fills the host's frame and
// carries the company selector, the notes button, the logo, a work area (ScBFrm) with the Accept
// and Selection buttons and a progress bar, a status line and the main menu, plus the connection
// to the application server and the datasets every process needs. Its show sequence signs on
// with the host's session texts, checks the hand-over markers and the user's permissions, fills
// the company selector and selects the working company. Descendants place their controls inside
// ScBFrm and override FormCreate and cmbEmpresaChange, calling the inherited ones.
class TFrmFormaProcesos : public TFrmCliAncestro {
    Q_OBJECT

public:
    explicit TFrmFormaProcesos(QWidget *parent = nullptr);
    ~TFrmFormaProcesos() override;

    // Frame.
    QFrame *GridPanel1 = nullptr;
    QFrame *PnlMenu = nullptr;
    TZsCmbCodigo *cmbEmpresa = nullptr;
    TZNotas *NotasQuenza = nullptr;
    QFrame *PnlQuenzA = nullptr;
    QLabel *ImgQuenzA = nullptr;
    QFrame *PnlFrmPrncpal = nullptr;
    QFrame *Panel2 = nullptr;
    QScrollArea *ScBFrm = nullptr;
    QWidget *ScBFrmArea = nullptr;        // the scroll box's content
    QVBoxLayout *LayoutTrabajo = nullptr; // descendants insert their controls at index 0
    QFrame *PnlOkCancel = nullptr;
    QPushButton *BitBtnAcepta = nullptr;
    TZSDBQbe *ZSDBQbe1 = nullptr;
    QPushButton *BitBtnCancela = nullptr;
    QPushButton *BitBtnAyuda = nullptr;
    QFrame *Panel3 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QFrame *PnlStatus = nullptr;
    QLabel *PD = nullptr;
    QFrame *pnlEmpresa = nullptr;
    QLabel *dbtEmpresa = nullptr;
    QLabel *pnlUsuario = nullptr;
    QLabel *pnlPrograma = nullptr;
    QFrame *PnlMotor = nullptr;

    // Menu.
    QMenuBar *MnMnuPrincipal = nullptr;
    QMenu *ExportarDatos1 = nullptr;
    QAction *Texto1 = nullptr;
    QAction *XML1 = nullptr;
    QMenu *MnuParametros = nullptr;
    QAction *MnuIGnDigif = nullptr;
    QAction *Vacio01 = nullptr;

    // Non-visual components.
    SDCOMConnection *DCOMCnction = nullptr;
    SClientDataSet *CdsTemporal = nullptr;
    SClientDataSet *QryGnUempr = nullptr;
    SClientDataSet *CdsGnEmpre = nullptr;
    SDataSource *DtsFrm = nullptr;
    TApplicationEvents *ApplicationEvents = nullptr;
    TPBJustOne *PBJustOne1 = nullptr;

    // Fields.
    quint32 gWrTamano = 50;
    QString gStMaquina;
    // Before-post chaining: a dataset and the handler BeforePostMaestro runs for it.
    struct EntradaBeforePost {
        QPointer<quenza::dataset::ClientDataSet> DataSet;
        std::function<void(quenza::dataset::ClientDataSet &)> Handler;
    };
    std::unique_ptr<QList<EntradaBeforePost>> ListaBeforePost;
    qint16 gSmCantHilos = 1;
    // The components the window creates at run time (the linked-libraries menu item).
    std::unique_ptr<TZListComponents> ListaComponentesFormulario;

    // Lifecycle handlers.
    void GnProceFormCreate();
    // The show sequence; runs once, on the first show.
    virtual void FormCreate();
    virtual void cmbEmpresaChange();
    void FormClose();
    void FormDestroy();
    void BitBtnCancelaClick();

    // Permissions.
    void PgnVerificarPermisos();
    void PEjePerm();

    // Consecutive document numbers.
    int Leer_Consecutivo(quint16 Empresa, quint16 Documento, const QDateTime &Fecha);
    bool Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, const QDateTime &Fecha);

    // The remote-function call over DCOMCnction.
    int ExecRemoteFunction(const QString &FunctionName, const QVariant &pDataIn, QVariant &pDataOut, QString &pStError);

    // Services.
    void MostrarAyuda();
    void NotasQuenzaClick();
    void MnuIGnDigifClick();
    void Texto1Click();
    void XML1Click();
    void BitBtnAyudaClick();
    void ImgQuenzAClick();
    void MostrarAdmonTareas();
    void AppException(std::exception_ptr error);
    void ApplicationEventsModalBegin();
    void ApplicationEventsModalEnd();
    void FormResize();
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    void BeforePostMaestro(quenza::dataset::ClientDataSet &DataSet);
    void EstablecerLogoCompania() {}

    // The fixed credit line of the status line.
    static QString LineaCreditos();
    // The title the application takes (the notes button's form title).
    QString TituloForma() const;

    // Lines of the text export of a dataset: the fields that pass the export rule, each as its
    // display text, a tab before a field whenever the line so far is not empty.
    static QStringList LineasExportacion(quenza::dataset::ClientDataSet &dataSet, bool verAuditoria);
    static bool CampoExportable(const quenza::dataset::Field &field, bool verAuditoria);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construirMarco();
    void construirComponentes();
    void prepararContexto();
    bool verificarRespuesta(const QVariantList &salida);
    void aplicarFormatoFecha(const QString &formato);
    void iniciarSeleccion();
    void cargarCodigosDigiflags();
    void asignarImagenes();
    void configurarNotas();
    void mostrarImagenNotas();
    void mostrarTituloBaseDatos(const QVariantList &salida);
    void leerMarcadores(QString &marcador1, QString &marcador2);
    void pintarPanelesEstado();
    void exportar(bool comoXml);
    void mostrarEnEstado(const QString &texto);
    void habilitarDuranteModal(bool habilitado);

    bool m_mostrado = false;
    QString gStSvrVersion;
    QString gStSvrDate;
    std::unique_ptr<quenza::Library> gHKOpError;
    std::unique_ptr<quenza::Library> m_libreriaParams;
    bool gBoTraza = false;
};
