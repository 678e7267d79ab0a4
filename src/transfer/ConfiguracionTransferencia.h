#pragma once

#include <QString>
#include <QStringList>

namespace quenza::dataset {
class ClientDataSet;
}

namespace quenza::transfer {

// The transfer settings of the current company, as last loaded from NM_COTRA or saved by the
// window. Texts are held exactly as the dataset gives them (a null column gives empty text).
struct ParametrosTransferencia {
    QString FTP_DRIP;
    QString FTP_PUER;
    QString PRO_SERV;
    QString PRO_PUER;
    QString TIE_INAC;
    QString RUT_ESPE;
    QString RUT_REGI;
    QString RUT_ESRE;
    QString RUT_CLAS;
    QString FTP_USUA;
    bool ENC_RIPT = false;
    int SSL_PROT = 0;
    int SSL_SOPO = 0;
    bool FTP_PASI = false;
};

// The module-wide settings; they live as long as the module is loaded.
ParametrosTransferencia &parametrosTransferencia();

// What a row of NM_COTRA gives besides the settings.
struct LecturaNmCotra {
    bool avanzados = false; // PAR_AVAN is "S"
    QString password;       // FTP_PASS, read only with the advanced parameters
};

// Reads the current row of an open NM_COTRA dataset into `parametros`. A null SSL_PROT or
// SSL_SOPO keeps the setting as it was; one whose first character is no decimal digit raises
// quenza::ConversionError, after the columns before it were taken.
LecturaNmCotra leerNmCotra(const dataset::ClientDataSet &registro, ParametrosTransferencia &parametros);

// $QUENZA_HOME/Zavi/Nm/Wrk/ZVaZeduv.Conf
QString rutaArchivoConfiguracion();

// The 23 lines of the configuration file. `passwordProtegido` is the Base64 text of the password as
// the per-user data protection sealed it; the password itself never reaches the file.
QStringList lineasConfiguracion(const ParametrosTransferencia &parametros, bool avanzadosVisibles,
                                const QString &passwordProtegido);

// Seals `password` for the current user and gives it as Base64 text.
QString protegerPassword(const QString &password);

// Creates or replaces `ruta` with `lineas`, UTF-8, each ended by CR LF; the folder is created when
// missing. Raises quenza::Error when the file cannot be written.
void escribirArchivoConfiguracion(const QString &ruta, const QStringList &lineas);

} // namespace quenza::transfer
