// Consecutive document numbers: documents numbered "online" take the next value of a counter kept
// per company, permanently or per year or month, through the scratch dataset.

#include "framework/UGnProce.h"

#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

using namespace quenza;

namespace {

// The counter query: permanent, per-year and per-month counters of the document, each giving the
// counter's value and its maximum (0 for none).
const char *const ConsultaContador =
    " select c.num_cons, 0 as max_cons"
    "   from gn_conse c, gn_docum d"
    "  where c.cod_empr = :cod_empr and d.cod_empr = :cod_empr and d.cod_docu = :cod_docu"
    "    and c.cod_cons = d.cod_cons and d.con_line = 'S' and c.per_cons = 'P'"
    " union"
    " select p.num_cons, p.max_cons"
    "   from gn_conse c, gn_docum d, gn_perco p"
    "  where c.cod_empr = :cod_empr and d.cod_empr = :cod_empr and p.cod_empr = :cod_empr"
    "    and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and p.cod_cons = c.cod_cons"
    "    and d.con_line = 'S' and c.per_cons = 'A' and p.ano_peri = :ano_peri and p.mes_peri = 0"
    " union"
    " select p.num_cons, p.max_cons"
    "   from gn_conse c, gn_docum d, gn_perco p"
    "  where c.cod_empr = :cod_empr and d.cod_empr = :cod_empr and p.cod_empr = :cod_empr"
    "    and d.cod_docu = :cod_docu and c.cod_cons = d.cod_cons and p.cod_cons = c.cod_cons"
    "    and d.con_line = 'S' and c.per_cons = 'M' and p.ano_peri = :ano_peri and p.mes_peri = :mes_peri";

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

        nuevoTexto(*CdsTemporal, QString::fromLatin1(ConsultaContador));
        asignar(*CdsTemporal, QStringLiteral("COD_EMPR"), Empresa);
        asignar(*CdsTemporal, QStringLiteral("COD_DOCU"), Documento);
        asignar(*CdsTemporal, QStringLiteral("ANO_PERI"), Fecha.date().year());
        asignar(*CdsTemporal, QStringLiteral("MES_PERI"), Fecha.date().month());
        CdsTemporal->open();
        if (CdsTemporal->isEmpty())
            return -3;
        const qint64 valor = CdsTemporal->fieldByName(QStringLiteral("NUM_CONS")).asInteger();
        const qint64 maximo = CdsTemporal->fieldByName(QStringLiteral("MAX_CONS")).asInteger();
        if (maximo == 0)
            return int(valor);
        return valor > maximo ? -2 : int(valor);
    } catch (const Error &) {
        return -1;
    }
}

bool TFrmFormaProcesos::Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, const QDateTime &Fecha) {
    try {
        const QString E = QString::number(Empresa);
        const QString D = QString::number(Documento);
        const QString Y = QString::number(Fecha.date().year());
        const QString M = QString::number(Fecha.date().month());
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
        const QString C = QString::number(CdsTemporal->fieldByName(QStringLiteral("COD_CONS")).asInteger());
        const QString K = CdsTemporal->fieldByName(QStringLiteral("PER_CONS")).asString().left(1).toUpper();
        QString orden;
        if (K == QLatin1String("A"))
            orden = QStringLiteral(" update gn_perco  set    num_cons = num_cons + 1  where  cod_empr = ") + E +
                    QStringLiteral(" and ") + QStringLiteral("        cod_cons = ") + C + QStringLiteral(" and ") +
                    QStringLiteral("        ano_peri = ") + Y + QStringLiteral(" and ") +
                    QStringLiteral("        num_cons <= max_cons  and ") + QStringLiteral("        mes_peri = 0 ");
        else if (K == QLatin1String("M"))
            orden = QStringLiteral(" update gn_perco  set    num_cons = num_cons + 1  where  cod_empr = ") + E +
                    QStringLiteral(" and ") + QStringLiteral("        cod_cons = ") + C + QStringLiteral(" and ") +
                    QStringLiteral("        ano_peri = ") + Y + QStringLiteral(" and ") +
                    QStringLiteral("        num_cons <= max_cons and ") + QStringLiteral("        mes_peri = ") + M;
        else if (K == QLatin1String("P"))
            orden = QStringLiteral(" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = ") + E +
                    QStringLiteral(" and ") + QStringLiteral("        cod_cons = ") + C;
        else
            return false;
        nuevoTexto(*CdsTemporal, orden);
        CdsTemporal->execute();
        return true;
    } catch (const Error &) {
        return false;
    }
}
