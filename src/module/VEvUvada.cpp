#include "module/VEvUvada.h"

#include "platform/Application.h"

#include <QStringList>

#include <utility>

ContextoSesion &ContextoSesion::instancia() {
    static ContextoSesion contexto;
    return contexto;
}

void ContextoSesion::AsignarArgumentosCarga(const ArgumentosCarga &argumentos) {
    VentanaHost = argumentos.VentanaHost;
    quenza::Application::instance().setOwnerWindowId(VentanaHost);

    ServidorAplicacion = argumentos.ServidorAplicacion;
    CodigoUsuario = argumentos.CodigoUsuario;
    DatoLogin3 = argumentos.DatoLogin3;
    EmpresaTipoUsuario = argumentos.EmpresaTipoUsuario;
    FiltroRegistros = argumentos.FiltroRegistros;
    DatoLogin1 = argumentos.DatoLogin1;

    // A filter of blanks only is kept as it came.
    if (!RecortarBlancos(FiltroRegistros).isEmpty())
        FiltroRegistros = ReducirFiltro(FiltroRegistros);

    TipoConexion = argumentos.TipoConexion;

    GuidServidorDcom = QString::fromUtf16(IdentificadoresServidor::GuidDcom);
    NombreServidorDcom = QString::fromUtf16(IdentificadoresServidor::NombreDcom);
    GuidServidorNet = QString::fromUtf16(IdentificadoresServidor::GuidNet);
    NombreServidorNet = QString::fromUtf16(IdentificadoresServidor::NombreNet);
    TokenPublicoServidorNet = QString::fromUtf16(IdentificadoresServidor::TokenPublicoNet);

    const VersionFechaCliente versionFecha = CortarVersionFecha(argumentos.VersionFecha);
    VersionCliente = versionFecha.Version;
    FechaCliente = versionFecha.Fecha;
}

QString RecortarBlancos(const QString &texto) {
    const auto blanco = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && blanco(texto.at(inicio)))
        ++inicio;
    while (fin > inicio && blanco(texto.at(fin - 1)))
        --fin;
    return texto.mid(inicio, fin - inicio);
}

namespace {

constexpr QChar Blanco = u' ';
constexpr QChar Comillas = u'"';

// One pass over the filter text: collects the next token into `tokens` and removes it from `filtro`.
// A text holding any character above a blank always ends a pass; the result only keeps the
// caller's loop finite should it not.
bool ExtraerToken(QString &filtro, QStringList &tokens) {
    QString token;
    for (const QChar caracter : std::as_const(filtro)) {
        if (caracter != Blanco && caracter != Comillas)
            token.append(caracter);
        if (caracter == Blanco || RecortarBlancos(token) == RecortarBlancos(filtro)) {
            tokens.append(RecortarBlancos(token));
            if (!token.isEmpty()) {
                const qsizetype posicion = filtro.indexOf(token);
                if (posicion >= 0)
                    filtro.remove(posicion, token.size());
            }
            filtro = RecortarBlancos(filtro);
            return true;
        }
        if (caracter == Comillas) {
            // The quoted text up to the next double quote is one token, blanks included.
            filtro.remove(0, 1);
            const qsizetype cierre = filtro.indexOf(Comillas);
            tokens.append(RecortarBlancos(cierre >= 0 ? filtro.left(cierre) : QString()));
            filtro = RecortarBlancos(cierre >= 0 ? filtro.mid(cierre + 1) : filtro);
            return true;
        }
    }
    return false;
}

} // namespace

QString ReducirFiltro(QString filtro) {
    QStringList tokens;
    while (!RecortarBlancos(filtro).isEmpty()) {
        if (!ExtraerToken(filtro, tokens))
            break;
    }
    // Walking back to front leaves the earliest "AND" token in the filter.
    for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
        if (tokens.at(i).toUpper().startsWith(QStringLiteral("AND"))) {
            filtro = tokens.at(i);
            tokens.removeAt(i);
        }
    }
    return filtro;
}

VersionFechaCliente CortarVersionFecha(const QString &texto) {
    const qsizetype separador = texto.indexOf(u';');
    if (separador < 0)
        return {texto, QString()};
    return {texto.left(separador), texto.mid(separador + 1)};
}
