/*
 * Turns the XML answer of the service into entries and, in a separate pass, into the names it left
 * out. Both readers parse the text anew through leerDocumento(), so either can be called alone and
 * both fail in the same way on malformed XML.
 */
#include "transfer/ListadoServicio.h"

#include "platform/Errors.h"

#include <QDomDocument>
#include <QDomElement>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

namespace {

constexpr qsizetype largoNombre = 100;
constexpr qsizetype largoTipo = 1;

// Longer text is cut without an error: a type of "File" is reduced to "F" and so counts as a file.
// A missing child gives a null element, whose text is empty.
QString textoHijo(const QDomElement &entrada, const QString &nombre, qsizetype largo) {
    return entrada.firstChildElement(nombre).text().left(largo);
}

QDomDocument leerDocumento(const QString &data) {
    QDomDocument documento;
    QString mensaje;
    int linea = 0;
    int columna = 0;
    if (!documento.setContent(data, &mensaje, &linea, &columna))
        throw Error(u"El listado del servidor FTP no es un documento XML válido (línea %1, columna %2): %3"_s.arg(linea)
                        .arg(columna)
                        .arg(mensaje));
    return documento;
}

} // namespace

QList<EntradaDirectorio> leerListadoServicio(const QString &data) {
    const QDomDocument documento = leerDocumento(data);
    QList<EntradaDirectorio> entradas;
    const QDomElement raiz = documento.documentElement();
    // Entries are taken exactly two levels below the root, whatever the group is called; a group
    // without child elements adds nothing.
    for (auto grupo = raiz.firstChildElement(); !grupo.isNull(); grupo = grupo.nextSiblingElement()) {
        for (auto entrada = grupo.firstChildElement(); !entrada.isNull(); entrada = entrada.nextSiblingElement()) {
            bool esNumero = false;
            const qint64 tamano = entrada.firstChildElement(u"size"_s).text().toLongLong(&esNumero);
            // A size that is missing, not a number or negative, such as "12a" or "-5", becomes -1.
            entradas.append({textoHijo(entrada, u"name"_s, largoNombre), textoHijo(entrada, u"type"_s, largoTipo),
                             esNumero && tamano >= 0 ? tamano : -1, entrada.firstChildElement(u"modified"_s).text()});
        }
    }
    return entradas;
}

QStringList leerOmitidosServicio(const QString &data) {
    const QDomDocument documento = leerDocumento(data);
    QStringList omitidos;
    for (auto omitido = documento.documentElement().firstChildElement(u"Skipped"_s); !omitido.isNull();
         omitido = omitido.nextSiblingElement(u"Skipped"_s))
        omitidos.append(omitido.attribute(u"name"_s));
    return omitidos;
}

} // namespace quenza::transfer
