#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

// The version data of a file: the texts of its version record, and its last-write time.
struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
    QString DateModified; // date and time in the current format; empty when unreadable
};

// Reads the version record of one of our binaries (platform/VersionRecord.h). A file without a
// record, or one that cannot be read, raises quenza::OSError; the caller decides what to do.
TEXEVersionData GetEXEVersionData(const QString &FileName);

// The about box: the program's title and file, the client's and the server's date and version,
// and live figures of the machine (physical memory, memory load, free disk space).
class TFrmGnAcerc final : public QDialog {
    Q_OBJECT

public:
    explicit TFrmGnAcerc(QWidget *parent = nullptr);

    // Called before the dialog is shown.
    void PGn_Acercade(const QString &pApplicationName, const QString &pFileName, const QString &pFechaCliente,
                      const QString &pVersionCliente, const QString &pFechaServidor, const QString &pVersionServidor);

    // The title shown for an application name: the text after its last "-", trimmed.
    static QString titleFor(const QString &applicationName);

    QFrame *Panel1;
    QFrame *Panel2;
    QLabel *Image1;
    QLabel *LblLegal;
    QLabel *LblCaption;
    QLabel *lblArchivo;
    QLabel *LblFechaCliente;
    QLabel *LblFechaServidor;
    QLabel *nVersionCliente;
    QLabel *nVersionServidor;
    QLabel *lblLibre;
    QLabel *LblTotal;
    QLabel *LblMemoriaTotal;
    QLabel *LblUsada;
    QLabel *LblMemoriaUsada;
    QLabel *LblCopyright;
    QLabel *Label1;
    QPushButton *OkButton;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void OKButtonClick();

    QString FApplicationName;
    QString FFileName;
    QString FFechaCliente;
    QString FVersionCliente;
    QString FFechaServidor;
    QString FVersionServidor;
};
