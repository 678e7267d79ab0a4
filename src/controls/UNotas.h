#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;
class TDBCmbCodigoBox;
class TZDBCheckBox;
class TZDBEdit;
class TZDBMemo;
class TZDBRadioGroup;
class TZNavegador;
class TZsFecha;

namespace quenza::controls {
class NotesData;
}
namespace quenza::dataset {
class DataSource;
class RemoteServer;
} // namespace quenza::dataset

// The notes window: the notes of a window or of one field value, as a grid of all notes or as
// pages (the note with its alert, its free text and mail details, its attached files). The data
// and rules live in NotesData; the window wires its controls to it. Opened modally by the entry
// functions below, which TZNotas calls on a click.
class TFrmNotas final : public QDialog {
    Q_OBJECT

public:
    explicit TFrmNotas(QWidget *owner = nullptr);
    ~TFrmNotas() override;

    // Opens the notes of a window (no field) or of a field value, shows the window modally and
    // closes the notes.
    void PGenerarNotas(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                       const QString &pNombreForma, const QString &pTituloForma, const QString &pNombreCampo,
                       const QString &pTituloCampo, const QString &pTemaCampo);
    // The same for the one note pRmtNota, with the navigator reduced to delete, edit, post, cancel.
    void PGenerarNotaUnica(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                           const QString &pNombreForma, const QString &pTituloForma, const QString &pNombreCampo,
                           const QString &pTituloCampo, const QString &pTemaCampo, int pRmtNota);
    // Whether notes exist for the user on the window, or on the field value when a field is named.
    static bool PExistenNotas(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor,
                              const QString &pCodigoUsuario, const QString &pNombreForma, const QString &pNombreCampo,
                              const QString &pTemaCampo, const QString &pAliasName);
    // Shows one note (caption "Nota"); "S" when a note was saved or deleted meanwhile, else "N".
    static QString PVerNota(QWidget *pOwner, quenza::dataset::RemoteServer *pDCServidor, const QString &pCodUsua,
                            const QString &pStForNota, int pInRmtNota);

    // The steps of PGenerarNotas before and after the modal loop, for owners that show the window
    // themselves.
    void AbrirNotas(quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                    const QString &pNombreForma, const QString &pTituloForma, const QString &pNombreCampo,
                    const QString &pTituloCampo, const QString &pTemaCampo);
    void AbrirNotaUnica(quenza::dataset::RemoteServer *pDCServidor, const QString &pCodigoUsuario,
                        const QString &pNombreForma, int pRmtNota);
    void CerrarNotas();

    quenza::controls::NotesData &datos() const { return *m_datos; }
    bool modificado() const;

    // Components.
    QLabel *PnlUsuario = nullptr;
    QLabel *PnlFabricante = nullptr;
    QLabel *PnlFecha = nullptr;
    TZNavegador *DBNvgNotas = nullptr;
    QList<QToolButton *> SB; // SB1 ... SB9: first, prior, next, last, insert, delete, edit, post, cancel
    QToolButton *SBVista = nullptr;
    QToolButton *BtnImprimir = nullptr;
    QStackedWidget *PnlVistas = nullptr;
    QTableView *DbgNotas = nullptr;
    QTabWidget *PgcNotas = nullptr;
    TZDBEdit *EdtTema = nullptr;
    TZDBRadioGroup *RgpTipo = nullptr;
    TDBCmbCodigoBox *CmbUsuAlte = nullptr;
    QList<TZDBEdit *> EdtNota; // "1:" ... "5:"
    QCheckBox *ChkAlertas = nullptr;
    QLineEdit *EdtFecAler = nullptr;
    TZsFecha *ZsFecAler = nullptr;
    TZDBCheckBox *ChkCumplida = nullptr;
    TZDBCheckBox *ChkMostrar = nullptr;
    TZDBCheckBox *ChkCorreo = nullptr;
    TDBCmbCodigoBox *CmbPrioridad = nullptr;
    TZDBMemo *MemTexto = nullptr;
    QTableView *DbgCorreo = nullptr;
    QLineEdit *EdtIdentificacion = nullptr;
    QPushButton *BtnAdicionarCorreo = nullptr;
    QPushButton *BtnEliminarCorreo = nullptr;
    QPushButton *BtnEnviarCorreo = nullptr;
    QTableView *DbgArchivos = nullptr;
    TZDBEdit *EdtRutaArchivo = nullptr;
    QToolButton *BtnBuscarArchivo = nullptr;
    TZDBEdit *EdtDesArchivo = nullptr;
    QList<QToolButton *> SBArchivo; // insert, delete, edit, post, cancel
    TZNavegador *DBNvgArchivos = nullptr;
    QPushButton *BtnAbrir = nullptr;

    // Handlers.
    void FormShow();
    void SBVistaClick();
    void SBClick(int index);
    void NotasDelete();
    void ChkAlertasClick(bool checked);
    void BtnAdicionarCorreoClick();
    void BtnEliminarCorreoClick();
    void BtnEnviarCorreoClick();
    void BtnBuscarArchivoClick();
    void SBArchivoClick(int index);
    void BtnAbrirClick();
    void BtnImprimirClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    QWidget *buildNotesPage();
    QWidget *buildTextPage();
    QWidget *buildFilesPage();
    void bindDataSources();
    void reloadUsers();
    void showAlertState();
    void updateButtons();
    void sendMail();

    quenza::controls::NotesData *m_datos;
    quenza::dataset::DataSource *DtsGnNotas;
    quenza::dataset::DataSource *DtsGnNfile;
    quenza::dataset::DataSource *DtsGnConot;
    QString FUsuario;
    QString FNombreForma;
    QString FNombreCampo;
    QString FTemaCampo;
    QString FAliasName;
    QString FTituloForma;
};
