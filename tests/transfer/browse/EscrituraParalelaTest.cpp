/*
 * Exercises a writer that takes bytes through escribir(), puts them in the file of a
 * DescargaParcial and feeds the same bytes to a ContentHash. The partial file is opened before the
 * writer is made, and the writer is gone before the file is completed or discarded. One test
 * compares file and digest over several sizes, one makes the device refuse the bytes, and one
 * destroys the writer without terminar().
 */
#include "transfer/EscrituraParalela.h"
#include "transfer/DescargaParcial.h"

#include "platform/ContentHash.h"

#include "OperationTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using quenza::ContentHash;
using quenza::test::readFile;
using quenza::transfer::DescargaParcial;
using quenza::transfer::EscrituraParalela;
using namespace Qt::StringLiterals;

namespace {

// Multiplying by an odd number repeats every 256 bytes, so i / 4093 shifts the pattern as it goes:
// byte 256 is 0 like byte 0, but byte 4096 is 1. A stretch written in the wrong place therefore
// changes the content.
QByteArray muestra(qsizetype tamano) {
    QByteArray bytes(tamano, Qt::Uninitialized);
    for (qsizetype i = 0; i < tamano; ++i)
        bytes[i] = char((i * 7919 + i / 4093) & 0xff);
    return bytes;
}

// Hands `bytes` over in pieces of `pieza` bytes.
bool escribirEnPiezas(EscrituraParalela &escritura, const QByteArray &bytes, qsizetype pieza) {
    for (qsizetype desde = 0; desde < bytes.size(); desde += pieza) {
        // The last piece is cut to what is left: 1000 bytes in pieces of 333 go as 333, 333, 333
        // and 1.
        if (!escritura.escribir(bytes.constData() + desde, std::min(pieza, bytes.size() - desde)))
            return false;
    }
    return true;
}

TEST(EscrituraParalela, FileAndDigestHoldEveryByteInOrderWhateverThePiecesAndTheBlocks) {
    constexpr qsizetype mega = 1 << 20;
    struct Caso {
        const char *nombre;
        qsizetype tamano;
        qsizetype pieza;
        qsizetype yaRecibidos; // bytes of the digest from an earlier run
    };
    const Caso casos[] = {
        {"less than a block, in the caller's thread", 1000, 333, 0},
        {"exactly one block", mega, 7777, 0},
        {"one byte past a block", mega + 1, mega + 1, 0},
        {"more blocks than the ring holds, small pieces", 11 * mega + 12345, 65536 + 3, 0},
        {"more blocks than the ring holds, large pieces", 11 * mega + 12345, 3 * mega + 1, 0},
        {"a resumed download", 3 * mega, 100000, 5000},
    };
    for (const Caso &caso : casos) {
        QTemporaryDir carpeta;
        const QByteArray todo = muestra(caso.tamano + caso.yaRecibidos);
        DescargaParcial parcial(carpeta.filePath(u"a.bin"_s), {u"/A/a.bin"_s, caso.tamano, u"Dec 20 10:00"_s});
        ASSERT_EQ(parcial.abrir(), 0) << caso.nombre;
        ContentHash resumen;
        // The digest starts with the bytes of the earlier run, while the writer gets just the
        // rest. The file below must then hold 3 MiB, and the digest cover 5000 bytes more.
        resumen.add(todo.constData(), std::size_t(caso.yaRecibidos));
        {
            EscrituraParalela escritura(parcial, resumen);
            ASSERT_TRUE(escribirEnPiezas(escritura, todo.sliced(caso.yaRecibidos), caso.pieza)) << caso.nombre;
            ASSERT_TRUE(escritura.terminar()) << caso.nombre;
        }
        EXPECT_EQ(resumen.result(), QCryptographicHash::hash(todo, QCryptographicHash::Sha256)) << caso.nombre;
        ASSERT_EQ(parcial.completar(), QString()) << caso.nombre;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of content.
        EXPECT_TRUE(readFile(carpeta.filePath(u"a.bin"_s)) == todo.sliced(caso.yaRecibidos)) << caso.nombre;
    }
}

TEST(EscrituraParalela, FullDiskFailsTheWriteWithItsReasonAndNothingMoreIsTaken) {
    QTemporaryDir carpeta;
    DescargaParcial parcial(carpeta.filePath(u"a.bin"_s), {u"/A/a.bin"_s, -1, {}});
    ASSERT_EQ(parcial.abrir(), 0);
    // The partial file's descriptor now writes to a device that is always full.
    const int lleno = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(lleno, 0);
    // dup2() swaps what the descriptor number refers to, so the open file object goes on using its
    // handle unaware. The duplicate stays open when lleno is closed.
    ASSERT_GE(::dup2(lleno, qobject_cast<QFileDevice *>(&parcial.archivo())->handle()), 0);
    ::close(lleno);
    const QByteArray bytes = muestra(20 << 20);
    ContentHash resumen;
    EscrituraParalela escritura(parcial, resumen);
    const bool escrito = escribirEnPiezas(escritura, bytes, 100000);
    // The failure may show in an escribir() or not until terminar(), so either one returning false
    // is accepted.
    EXPECT_FALSE(escrito && escritura.terminar());
    EXPECT_FALSE(escritura.error().isEmpty());
    EXPECT_FALSE(escritura.escribir(bytes.constData(), 10));
}

TEST(EscrituraParalela, AbandonedWriteEndsWithoutWaitingForWhatIsLeft) {
    QTemporaryDir carpeta;
    DescargaParcial parcial(carpeta.filePath(u"a.bin"_s), {u"/A/a.bin"_s, -1, {}});
    ASSERT_EQ(parcial.abrir(), 0);
    {
        ContentHash resumen;
        EscrituraParalela abandonada(parcial, resumen);
        ASSERT_TRUE(escribirEnPiezas(abandonada, muestra(20 << 20), 1 << 20));
    } // no terminar(): what waits in the ring is dropped
    parcial.descartar();
    // Hidden entries count too, so a partial file left under any name in the folder fails the
    // test.
    EXPECT_TRUE(QDir(carpeta.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
