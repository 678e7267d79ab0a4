/*
 * Carries the transfer settings from a dataset row to a numbered text file. leerNmCotra fills a
 * settings record, lineasConfiguracion turns such a record into lines, and
 * escribirArchivoConfiguracion puts them on disk. The password travels apart from the record:
 * leerNmCotra returns it, protegerPassword seals it, and lineasConfiguracion expects the sealed
 * text.
 */
#include "transfer/ConfiguracionTransferencia.h"

#include "platform/DataProtection.h"
#include "platform/Errors.h"
#include "platform/QuenzaPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace quenza::transfer {

namespace {

QString texto(const dataset::ClientDataSet &registro, const QString &columna) {
    return registro.fieldByName(columna).asString();
}

// The match is exact: "s", "S " and the empty text of a null column all give false.
bool esS(const dataset::ClientDataSet &registro, const QString &columna) {
    return texto(registro, columna) == QLatin1String("S");
}

// The first character of the column as a decimal digit; a null column leaves `valor` as it was.
void leerDigito(const dataset::ClientDataSet &registro, const QString &columna, int &valor) {
    const dataset::Field &campo = registro.fieldByName(columna);
    if (campo.isNull())
        return;
    // Only the first character counts, so "12" gives 1 and "3x" gives 3. Text that is empty but
    // not null raises the error too, with '' in its message.
    const QString primero = campo.asString().left(1);
    // isDigit also accepts the digits of other scripts; the bound '9' refuses those, since
    // subtracting '0' from them would not give 0 to 9.
    if (primero.isEmpty() || !primero.at(0).isDigit() || primero.at(0).unicode() > '9')
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(primero));
    valor = primero.at(0).unicode() - '0';
}

// A port kept in a 16-bit column: read as unsigned, so every port from 0 to 65535 survives the
// table (a 16-bit signed reading turns 40000 into -25536). A null column gives empty text.
QString puerto(const dataset::ClientDataSet &registro, const QString &columna) {
    const dataset::Field &campo = registro.fieldByName(columna);
    if (campo.isNull())
        return {};
    // The cast wraps modulo 65536: a stored -25536 comes back as 40000, and 80 stays 80.
    return QString::number(quint16(campo.asInteger()));
}

} // namespace

// Built on the first call; changes made through the reference are seen by every later caller.
ParametrosTransferencia &parametrosTransferencia() {
    static ParametrosTransferencia parametros;
    return parametros;
}

LecturaNmCotra leerNmCotra(const dataset::ClientDataSet &registro, ParametrosTransferencia &parametros) {
    parametros.FTP_DRIP = texto(registro, QStringLiteral("FTP_DRIP"));
    parametros.FTP_PUER = puerto(registro, QStringLiteral("FTP_PUER"));
    parametros.PRO_SERV = texto(registro, QStringLiteral("PRO_SERV"));
    parametros.PRO_PUER = puerto(registro, QStringLiteral("PRO_PUER"));
    parametros.TIE_INAC = texto(registro, QStringLiteral("TIE_INAC"));
    parametros.RUT_ESPE = texto(registro, QStringLiteral("RUT_ESPE"));
    parametros.RUT_REGI = texto(registro, QStringLiteral("RUT_REGI"));
    parametros.RUT_ESRE = texto(registro, QStringLiteral("RUT_ESRE"));
    parametros.RUT_CLAS = texto(registro, QStringLiteral("RUT_CLAS"));
    parametros.FTP_USUA = texto(registro, QStringLiteral("FTP_USUA"));
    parametros.ENC_RIPT = esS(registro, QStringLiteral("ENC_RIPT"));
    // A throw from either digit leaves FTP_PASI at its former value beside the new texts, and the
    // caller gets no LecturaNmCotra.
    leerDigito(registro, QStringLiteral("SSL_PROT"), parametros.SSL_PROT);
    leerDigito(registro, QStringLiteral("SSL_SOPO"), parametros.SSL_SOPO);
    parametros.FTP_PASI = esS(registro, QStringLiteral("FTP_PASI"));
    LecturaNmCotra lectura;
    lectura.avanzados = esS(registro, QStringLiteral("PAR_AVAN"));
    if (lectura.avanzados)
        lectura.password = texto(registro, QStringLiteral("FTP_PASS"));
    return lectura;
}

QString rutaArchivoConfiguracion() {
    return paths::underHome(QStringLiteral("Zavi/Nm/Wrk/ZVaZeduv.Conf"));
}

// Each setting is a two-digit number, a colon and its value, so the number alone identifies it:
// ENC_RIPT true gives "11:1", and an empty port still gives its line "02:".
QStringList lineasConfiguracion(const ParametrosTransferencia &parametros, bool avanzadosVisibles,
                                const QString &passwordProtegido) {
    const auto bandera = [](bool valor) { return valor ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList lineas{QStringLiteral("Archivo de Configuración ZVaZeduv [Transferencia de Archivo]"),
                       QString(),
                       QStringLiteral("00:") + bandera(avanzadosVisibles),
                       QStringLiteral("01:") + parametros.FTP_DRIP,
                       QStringLiteral("02:") + parametros.FTP_PUER,
                       QStringLiteral("03:") + parametros.PRO_SERV,
                       QStringLiteral("04:") + parametros.PRO_PUER,
                       QStringLiteral("05:") + parametros.TIE_INAC,
                       QStringLiteral("06:") + parametros.RUT_ESPE,
                       QStringLiteral("07:") + parametros.RUT_REGI,
                       QStringLiteral("08:") + parametros.RUT_ESRE,
                       QStringLiteral("09:") + parametros.RUT_CLAS,
                       QStringLiteral("10:") + parametros.FTP_USUA,
                       QStringLiteral("11:") + bandera(parametros.ENC_RIPT),
                       QStringLiteral("12:") + QString::number(parametros.SSL_PROT),
                       QStringLiteral("13:") + QString::number(parametros.SSL_SOPO),
                       QStringLiteral("14:") + bandera(parametros.FTP_PASI),
                       QStringLiteral("15:") + passwordProtegido};
    // These fixed lines complete the count: 2 heading lines, 16 settings (00 to 15) and 5 of these
    // make 23.
    for (int numero = 16; numero <= 20; ++numero)
        lineas.append(QStringLiteral("%1:NULL").arg(numero));
    return lineas;
}

// Base64 without line breaks keeps the sealed bytes on one line of the file, and being pure ASCII
// it passes through fromLatin1 without loss.
QString protegerPassword(const QString &password) {
    return QString::fromLatin1(DataProtection().protect(password.toUtf8()).toBase64());
}

void escribirArchivoConfiguracion(const QString &ruta, const QStringList &lineas) {
    // This comes first because QSaveFile makes its temporary file in the target's folder. mkpath
    // also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(ruta).absolutePath()))
        throw Error(QStringLiteral("Cannot create the folder of ") + ruta);
    // The lines go to a temporary file that replaces ruta only in commit, so an error before that
    // leaves an earlier configuration file as it was.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write ") + ruta + QStringLiteral(": ") + archivo.errorString());
    // The result of write needs no check here: QSaveFile remembers a failed write and commit then
    // returns false.
    for (const QString &linea : lineas)
        archivo.write(linea.toUtf8() + "\r\n");
    if (!archivo.commit())
        throw Error(QStringLiteral("Cannot write ") + ruta + QStringLiteral(": ") + archivo.errorString());
}

} // namespace quenza::transfer
