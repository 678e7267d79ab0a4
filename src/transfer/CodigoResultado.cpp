#include "transfer/CodigoResultado.h"

namespace quenza::transfer {
namespace {

constexpr qsizetype inicioCodigoSimple = 8;     // position, counted from 1
constexpr qsizetype inicioCodigoPrefijado = 12; // likewise

bool esLetraCategoria(QChar letra) {
    return QStringView(u"AJPST").contains(letra);
}

// `cantidad` characters from position `posicion` (counted from 1); empty text for a count of zero
// or less, so that "from position 8 up to the character before X" is empty when X comes earlier.
QString copia(const QString &texto, qsizetype posicion, qsizetype cantidad) {
    if (cantidad <= 0)
        return {};
    return texto.mid(posicion - 1, cantidad);
}

// The characters from the start of the code up to the one before index `fin` (counted from 0).
QString codigoHasta(const QString &texto, qsizetype fin) {
    return copia(texto, inicioCodigoSimple, fin + 1 - inicioCodigoSimple);
}

// Whether the first "GIR" of the text closes a marker "SURGIR", in any letter case.
bool cierraSurgir(const QString &texto) {
    const qsizetype gir = texto.indexOf(QLatin1String("GIR"));
    return gir >= 3 && texto.mid(gir - 3, 6).compare(QLatin1String("SURGIR"), Qt::CaseInsensitive) == 0;
}

bool seEntrega(const QString &codigo) {
    return !codigo.contains(QLatin1String("NULL")) && !codigo.contains(QStringLiteral("CONDICIÓN"));
}

// The prefixed name with its markers handled, without the payroll's extension, from position 12.
QString codigoPrefijado(QString texto, bool nominaAdicional) {
    texto.remove(nominaAdicional ? QLatin1String(".ADI") : QLatin1String(".INF"));
    return texto.mid(inicioCodigoPrefijado - 1);
}

void quitarMarcaNogir(QString &texto) {
    if (texto.contains(QLatin1String("NOGIR")))
        texto.replace(QLatin1String("NOGIR."), QLatin1String("."));
}

} // namespace

FormaNombreResultado formaNombreResultado(const QString &nombre) {
    if (!nombre.isEmpty() && esLetraCategoria(nombre.at(0)))
        return FormaNombreResultado::Simple;
    if (nombre.size() >= 5 && nombre.startsWith(QLatin1String("WPZ")) && esLetraCategoria(nombre.at(4)))
        return FormaNombreResultado::Prefijada;
    return FormaNombreResultado::Ninguna;
}

std::optional<QString> codigoDirectorioFTP(const QString &nombre, bool nominaAdicional) {
    const bool prefijada = formaNombreResultado(nombre) == FormaNombreResultado::Prefijada;
    QString codigo = nombre;
    if (prefijada) {
        quitarMarcaNogir(codigo);
        if (cierraSurgir(codigo))
            codigo.replace(QLatin1String("GIR."), QLatin1String("."));
    } else {
        if (const qsizetype nogir = codigo.indexOf(QLatin1String("NOGIR")); nogir >= 0)
            codigo = codigoHasta(codigo, nogir);
        if (cierraSurgir(codigo))
            codigo = codigoHasta(codigo, codigo.indexOf(QLatin1String("GIR")));
    }
    if (!seEntrega(codigo))
        return std::nullopt;
    if (prefijada)
        return codigoPrefijado(codigo, nominaAdicional);
    if (const qsizetype punto = codigo.indexOf(QLatin1Char('.')); punto >= 0)
        codigo = codigoHasta(codigo, punto);
    return codigo;
}

std::optional<QString> codigoDirectorioRegional(const QString &nombre, bool nominaAdicional) {
    QString codigo;
    if (formaNombreResultado(nombre) == FormaNombreResultado::Prefijada) {
        codigo = nombre;
        quitarMarcaNogir(codigo);
        if (codigo.contains(QLatin1String("GIR")))
            codigo.replace(QLatin1String("GIR."), QLatin1String("."));
        codigo = codigoPrefijado(codigo, nominaAdicional);
    } else {
        codigo = codigoHasta(nombre, nombre.indexOf(QLatin1Char('.')));
        if (const qsizetype nogir = codigo.indexOf(QLatin1String("NOGIR")); nogir >= 0)
            codigo.truncate(nogir);
        if (const qsizetype gir = codigo.indexOf(QLatin1String("GIR")); gir >= 0)
            codigo.truncate(gir);
    }
    if (!seEntrega(codigo))
        return std::nullopt;
    return codigo;
}

} // namespace quenza::transfer
