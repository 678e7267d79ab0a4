#pragma once

#include <QString>
#include <QStringList>

namespace quenza::transfer {

// What the return of results reads from the tab "Retornar Resultados" and the window, and what it
// writes back into the directory lists. The operations update this record as they go, also when
// they end with an error, so the window copies the two directories back into LstDirRC and LstDirR2
// afterwards in every case.
struct ControlesRetorno {
    QString directorioResultados; // current directory of LstDirRC
    QString mascara;              // the mask of LstFilRC when the run starts ("*.nap;*.err;*.log")
    QString directorioRegional;   // current directory of LstDirR2: the regional root
    bool sobrescribir = true;     // ChkRetoRewr "Sobreescribir archivos existentes?"
    bool nominaAdicional = false; // chkNomAdicional "Nómina Adicional"
    QString rutaEspejo;           // text of TxtRutaEspejo, the FTP-mirror path box
    QStringList directoriosFTP;   // ListaDirectoriosFTP: the FTP directories of the last listing
};

// What the return of results asks of the main window besides its controls.
class VentanaRetorno {
public:
    virtual ~VentanaRetorno() = default;

    // Shows a raw listing of the current remote directory in the FTP list views, without changing
    // the kept list of FTP directories.
    virtual void mostrarListadoFTP(const QStringList &lineas) = 0;
    // Moves the FTP-mirror directory list lStDirEspejo to "/" and then to the configured mirror
    // path, which rebuilds it; raises an error when that path does not exist.
    virtual void recargarEspejoFTP() = 0;
};

} // namespace quenza::transfer
