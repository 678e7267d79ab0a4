// Consecutive document numbers: documents numbered "online" take the next value of a counter kept
// per company, permanently or per year or month. The document is looked up through the scratch
// dataset; the counter is read and advanced by the application server, which takes the value for
// this session in the same transaction as the read, so that two sessions never get one number.

#include "framework/UGnProce.h"

#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

using namespace quenza;

namespace {

// Parameters travel as 32-bit integers: every 16-bit unsigned value fits, which a 16-bit signed
// one would not.
void asignar(SClientDataSet &datos, const QString &nombre, int valor) {
    dataset::Param &parametro = datos.paramByName(nombre);
    parametro.type = dataset::FieldType::Integer;
    parametro.value = valor;
}

void nuevoTexto(SClientDataSet &datos, const QString &texto) {
    datos.close();
    datos.setCommandText(QString());
    datos.setCommandText(texto);
}

// Runs one of the server's counter functions; false when it failed.
bool consecutivoDelServidor(TFrmFormaProcesos &ventana, const QString &funcion, quint16 Empresa, quint16 Documento,
                            const QDateTime &Fecha, QVariant &valor) {
    QVariant salida;
    QString error;
    const QVariantList entrada{int(Empresa), int(Documento), Fecha.date().year(), Fecha.date().month()};
    if (ventana.ExecRemoteFunction(funcion, entrada, salida, error) != 0)
        return false;
    valor = salida.toList().value(0);
    return !variant::isEmpty(valor);
}

} // namespace

int TFrmFormaProcesos::Leer_Consecutivo(quint16 Empresa, quint16 Documento, const QDateTime &Fecha) {
    try {
        nuevoTexto(*CdsTemporal, QStringLiteral(" select con_line from gn_docum    where  cod_empr = :cod_empr and  "
                                                "       cod_docu = :cod_docu     "));
        asignar(*CdsTemporal, QStringLiteral("COD_EMPR"), Empresa);
        asignar(*CdsTemporal, QStringLiteral("COD_DOCU"), Documento);
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            return -1;
        if (CdsTemporal->fieldByName(QStringLiteral("CON_LINE")).asString() == QLatin1String("N"))
            return 0;

        QVariant valor;
        if (!consecutivoDelServidor(*this, QStringLiteral("LeerConsecutivo"), Empresa, Documento, Fecha, valor))
            return -1;
        return int(variant::toInteger(valor));
    } catch (const Error &) {
        return -1;
    }
}

bool TFrmFormaProcesos::Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, const QDateTime &Fecha) {
    try {
        const QString E = QString::number(Empresa);
        const QString D = QString::number(Documento);
        // The document row, left outer joined to its counter on company and counter code.
        nuevoTexto(*CdsTemporal, QStringLiteral(" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d"
                                                " left outer join gn_conse c on d.cod_empr = c.cod_empr and "
                                                "d.cod_cons = c.cod_cons  where  d.cod_empr = ") +
                                     E + QStringLiteral(" and ") + QStringLiteral("        d.cod_docu = ") + D +
                                     QStringLiteral("     "));
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            return false;
        if (CdsTemporal->fieldByName(QStringLiteral("CON_LINE")).asString() != QLatin1String("S"))
            return true;
        QVariant avanzado;
        return consecutivoDelServidor(*this, QStringLiteral("AvanzarConsecutivo"), Empresa, Documento, Fecha,
                                      avanzado) &&
               variant::toBoolean(avanzado);
    } catch (const Error &) {
        return false;
    }
}
