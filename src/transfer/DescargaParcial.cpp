/*
 * Keeps a download in a hidden partial file whose name is derived from the target and from the
 * remote file's identity, so a changed remote file leads to a different partial file. abrir clears
 * out the partial files of other versions and decides between appending and starting over. The
 * caller then writes through the open file, and completar checks the size and renames it over the
 * target. Errors raised along the way leave the partial file on the disk, while a size mismatch
 * deletes it.
 */
#include "transfer/DescargaParcial.h"

#include "platform/ContentHash.h"
#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace quenza::transfer {

namespace {

const QString sufijo = u".parcial"_s;
// Hexadecimal digits kept from the SHA-256. rutaParcial writes this many and esParcialDe expects
// exactly this many, so partial files named with another length are no longer recognised.
constexpr qsizetype largoHuella = 16;

// The partial files of one target: "." + name + "." + identity + ".parcial".
bool esParcialDe(const QString &entrada, const QString &nombre) {
    const QString inicio = u'.' + nombre + u'.';
    // For "a.txt" the length must be 7 + 16 + 8 = 31. The exact length keeps a target "a" from
    // claiming ".a.txt.<digits>.parcial", which also starts with ".a.".
    if (entrada.size() != inicio.size() + largoHuella + sufijo.size() || !entrada.startsWith(inicio) ||
        !entrada.endsWith(sufijo))
        return false;
    const QStringView huella = QStringView(entrada).mid(inicio.size(), largoHuella);
    return std::all_of(huella.begin(), huella.end(),
                       [](QChar c) { return QStringLiteral("0123456789abcdef").contains(c); });
}

Error errorEscritura(const QString &ruta, const QString &motivo) {
    return Error(u"No se puede escribir el archivo %1: %2"_s.arg(ruta, motivo));
}

} // namespace

// The path is computed from the members because the parameters have been moved from by then. This
// relies on m_archivo being declared after m_destino and m_origen.
DescargaParcial::DescargaParcial(QString destino, Origen origen)
    : m_destino(std::move(destino))
    , m_origen(std::move(origen))
    , m_archivo(rutaParcial(m_destino, m_origen)) {}

DescargaParcial::~DescargaParcial() = default;

bool DescargaParcial::esReanudable() const {
    return m_origen.tamano >= 0 && !m_origen.modificado.isEmpty();
}

QString DescargaParcial::rutaParcial(const QString &destino, const Origen &origen) {
    const QFileInfo info(destino);
    // The line breaks keep the fields apart: without them path "a1" with size 2 and path "a" with
    // size 12 would give the same text.
    const QByteArray identidad =
        (origen.ruta + u'\n' + QString::number(origen.tamano) + u'\n' + origen.modificado).toUtf8();
    const QString huella =
        QString::fromLatin1(QCryptographicHash::hash(identidad, QCryptographicHash::Sha256).toHex().left(largoHuella));
    return info.path() + u"/."_s + info.fileName() + u'.' + huella + sufijo;
}

void DescargaParcial::quitarOtrasVersiones() const {
    const QFileInfo info(m_destino);
    const QDir carpeta = info.dir();
    const QString propio = QFileInfo(m_archivo.fileName()).fileName();
    // Partial files start with a dot, so entryList leaves them out unless QDir::Hidden is given.
    for (const QString &entrada : carpeta.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entrada != propio && esParcialDe(entrada, info.fileName()))
            QFile::remove(carpeta.filePath(entrada));
    }
}

qint64 DescargaParcial::abrir() {
    quitarOtrasVersiones();
    // Taken before opening, since Truncate would empty the file. With a listed size of 1000, 400
    // bytes present give an append from byte 400, while 1200 give a truncated file and 0.
    const qint64 yaRecibidos = QFileInfo(m_archivo.fileName()).size();
    // Bytes beyond the listed size cannot be this file's beginning.
    const bool reanuda = esReanudable() && QFileInfo::exists(m_archivo.fileName()) && yaRecibidos <= m_origen.tamano;
    const QIODevice::OpenMode modo =
        reanuda ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!m_archivo.open(modo))
        throw errorEscritura(m_archivo.fileName(), m_archivo.errorString());
    return reanuda ? yaRecibidos : 0;
}

qint64 DescargaParcial::recibidos() const {
    return m_archivo.isOpen() ? m_archivo.size() : QFileInfo(m_archivo.fileName()).size();
}

void DescargaParcial::resumirRecibidos(ContentHash &resumen) const {
    // m_archivo is open for writing only, so the bytes are read through a second handle. Call this
    // before new bytes are written: it reads to the end of the file, and bytes the caller also
    // adds itself would count twice.
    QFile recibido(m_archivo.fileName());
    if (!recibido.open(QIODevice::ReadOnly))
        throw Error(u"No se puede leer el archivo %1: %2"_s.arg(recibido.fileName(), recibido.errorString()));
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    for (qint64 leidos; (leidos = recibido.read(bloque.data(), bloque.size())) != 0;) {
        if (leidos < 0)
            throw Error(u"No se puede leer el archivo %1: %2"_s.arg(recibido.fileName(), recibido.errorString()));
        resumen.add(bloque.constData(), std::size_t(leidos));
    }
}

void DescargaParcial::vaciar() {
    if (!m_archivo.flush())
        throw errorEscritura(m_archivo.fileName(), m_archivo.errorString());
}

QString DescargaParcial::completar() {
    // Flushing first makes a delayed write error raise here, instead of showing up as a size
    // mismatch that would delete the partial file.
    if (!m_archivo.flush())
        throw errorEscritura(m_archivo.fileName(), m_archivo.errorString());
    const qint64 tamano = m_archivo.size();
    // A listed size of -1 means unknown, and then whatever size arrived is accepted.
    if (m_origen.tamano >= 0 && tamano != m_origen.tamano) {
        descartar();
        return u"se recibieron %1 bytes y el servidor indica %2"_s.arg(tamano).arg(m_origen.tamano);
    }
    m_archivo.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists. If it fails, the partial file stays with all its bytes.
    if (std::rename(QFile::encodeName(m_archivo.fileName()).constData(), QFile::encodeName(m_destino).constData()) != 0)
        throw errorEscritura(m_destino, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

void DescargaParcial::descartar() {
    m_archivo.close();
    QFile::remove(m_archivo.fileName());
}

} // namespace quenza::transfer
