// The upload of result files to the FTP server, against a real server.

#include "RetornoTestSupport.h"
#include "platform/Errors.h"
#include "platform/Job.h"
#include "transfer/SubidaFTP.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::lineasCon;
using test::readFile;
using test::writeFile;

class SubidaFTP : public test::ConServidorFTP {
protected:
    void SetUp() override {
        ConServidorFTP::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns from that function only, so this one
        // has to look at the outcome before it goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        controles.directorioResultados = local(QStringLiteral("DEDUCCIONES/ACTIVOS"));
        controles.mascara = QStringLiteral("*.nap;*.err;*.log");
    }

    void resultado(const QString &nombre, const QByteArray &contenido) {
        writeFile(controles.directorioResultados + QLatin1Char('/') + nombre, contenido);
    }
    ContadoresSubida subir(ClienteFTP &con) {
        // Each call builds a new uploader, while registro and progreso belong to the fixture and
        // keep adding up over the calls of one test.
        SubidaResultados subida(controles, registro, progreso, con);
        return subida.subirFTP(QStringLiteral("DEDUCCIONES/ACTIVOS"));
    }

    ControlesRetorno controles;
};

TEST_F(SubidaFTP, UploadsIntoTheResultsFolderOfEachCodeAndCountsEveryOutcome) {
    crearDirectoriosFTP({QStringLiteral("XXXX"), QStringLiteral("XXSUR")});
    ASSERT_TRUE(QDir().mkpath(ftp(QStringLiteral("XXGIR")))); // without its "Resultados" folder
    servidor.handOverTree();
    // An older file under the same name, so that the check below sees a replacement and not just a
    // first upload.
    writeFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap")), "anterior");
    servidor.handOverTree();
    resultado(QStringLiteral("A120524NULL.nap"), "n");
    resultado(QStringLiteral("A120524XXGIR.nap"), "g");
    // The code XXSURGIR goes to the folder XXSUR, so the server needs no folder of the longer
    // name.
    resultado(QStringLiteral("A120524XXSURGIR.nap"), "sur");
    resultado(QStringLiteral("A120524XXXX.nap"), "xxxx");
    resultado(QStringLiteral("A120524YYYY.nap"), "y");
    resultado(QStringLiteral("A120524ZERO.nap"), {});

    // The counters are processed, successful, skipped and failed, in the order of the closing
    // line. Of the six files XXSURGIR and XXXX go up, NULL and the empty ZERO are skipped, and
    // XXGIR and YYYY fail: one has no Resultados folder, the other no folder at all.
    EXPECT_EQ(subir(cliente), (ContadoresSubida{6, 2, 2, 2})) << registro.lines.join(u'\n').toStdString();

    EXPECT_EQ(readFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap"))), "xxxx"); // replaced
    EXPECT_EQ(readFile(ftp(QStringLiteral("XXSUR/Resultados/A120524XXSURGIR.nap"))), "sur");
    // The replaced file and the new one, and nothing else: neither the failures nor the skips
    // leave a file behind.
    EXPECT_EQ(filesBelow(ftp(QString())).size(), 2);
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("Archivo: A120524XXSURGIR.nap subido al FTP (XXSUR)")));
    for (const char *codigo : {"XXGIR", "YYYY"}) {
        const QString nombre = QStringLiteral("A120524%1.nap").arg(QLatin1String(codigo));
        const qsizetype error =
            registro.lines.indexOf(QStringLiteral("Error al subir el Archivo: ") + nombre + QStringLiteral(" al FTP"));
        ASSERT_GE(error, 0) << codigo;
        EXPECT_EQ(registro.lines.value(error + 1),
                  QStringLiteral("No se encontró el directorio %1 en el FTP.").arg(QLatin1String(codigo)));
    }
    EXPECT_EQ(registro.lines.last(), QStringLiteral("SUBIRFTP> DEDUCCIONES/ACTIVOS: Se han procesado 6 archivos, 2 "
                                                    "exitosos, 2 omitidos y 2 con errores."));
    // Whatever folders the run visited, it must leave the session at the root.
    EXPECT_EQ(sesion.currentDirectory(), QStringLiteral("/"));
    // The job sees every file the summary counts, with the same outcome.
    EXPECT_EQ(progreso.files.size(), 6) << progreso.files.join(u'\n').toStdString();
    EXPECT_EQ(lineasCon(progreso.files, QStringLiteral("HECHO ")).size(), 2)
        << progreso.files.join(u'\n').toStdString();
    EXPECT_EQ(lineasCon(progreso.files, QStringLiteral("OMITIDO ")).size(), 2)
        << progreso.files.join(u'\n').toStdString();
    EXPECT_EQ(lineasCon(progreso.files, QStringLiteral("FALLO ")).size(), 2)
        << progreso.files.join(u'\n').toStdString();
    // Only uploaded bytes count: 3 of "sur" and 4 of "xxxx". The one-byte files that were skipped
    // or failed add nothing.
    EXPECT_EQ(progreso.bytesDone, 7);
}

// The file that ends the list is itself counted, as processed and skipped, and what follows it is
// neither uploaded nor counted. resumen.log comes before S120524XXXX.nap only when case is
// ignored, since a capital S sorts before a small r by byte value.
TEST_F(SubidaFTP, ANameOfNeitherShapeOrTooShortEndsTheList) {
    crearDirectoriosFTP({QStringLiteral("XXXX")});
    resultado(QStringLiteral("resumen.log"), "r");
    resultado(QStringLiteral("S120524XXXX.nap"), "s");
    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 0, 1, 0}));
    EXPECT_EQ(registro.lines.first(), QStringLiteral("Subiendo Archivo: resumen.log al FTP"));
    EXPECT_TRUE(lineasCon(registro.lines, QStringLiteral("S120524")).isEmpty());
    EXPECT_EQ(progreso.filesTotal, 1) << "the totals end with the file that ends the list";
    EXPECT_EQ(progreso.files.size(), 1);

    QDir(controles.directorioResultados).removeRecursively();
    // Begins with A like the accepted names but is too short, so it ends the list as well.
    resultado(QStringLiteral("A12XX.nap"), "corto");
    resultado(QStringLiteral("S120524XXXX.nap"), "s");
    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 0, 1, 0}));
    EXPECT_TRUE(filesBelow(ftp(QString())).isEmpty());
}

// A server whose SIZE answers one byte more than the file it holds.
const QString sizeQueMiente = QStringLiteral(R"(
class Handler(FTPHandler):
    def ftp_SIZE(self, path):
        try:
            size = os.path.getsize(path)
        except OSError:
            return self.respond("550 No such file.")
        self.respond("213 %d" % (size + 1))
)");

// A server that cuts the data connection of the first upload once 1 MiB has arrived.
const QString cortaElPrimerEnvio = QStringLiteral(R"(
from pyftpdlib.handlers import DTPHandler
class CutOnce(DTPHandler):
    cut = False
    def handle_read(self):
        DTPHandler.handle_read(self)
        if not CutOnce.cut and self.receive and self.tot_bytes_received >= 1048576:
            CutOnce.cut = True
            self._resp = ("426 Connection cut.", lambda *args, **kwargs: None)
            self.close()
    handle_read_event = handle_read
class Handler(FTPHandler):
    dtp_handler = CutOnce
)");

class SubidaConServidorQueMiente : public SubidaFTP {
protected:
    // Set in the constructor because gtest builds the fixture before it calls SetUp, which reads
    // the handler to choose the server.
    SubidaConServidorQueMiente() { manejadorPyftpdlib = sizeQueMiente; }
};

TEST_F(SubidaConServidorQueMiente, ASizeThatIsNotTheFilesIsAFailureAndTheTargetStays) {
    crearDirectoriosFTP({QStringLiteral("XXXX")});
    writeFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap")), "anterior");
    resultado(QStringLiteral("A120524XXXX.nap"), "nuevo contenido");
    QStringList estados;
    QObject mientrasDura; // the session outlives the test's body
    // The lambda writes to estados by reference, and TearDown still uses the session after the
    // body has ended. mientrasDura is declared after estados and so destroyed before it, which
    // drops the connection while the list still exists.
    QObject::connect(&sesion, &ftp::FtpSession::statusChanged, &mientrasDura,
                     [&](const QString &texto) { estados.append(texto); });

    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 0, 0, 1}))
        << registro.lines.join(u'\n').toStdString() << estados.join(u'\n').toStdString();

    EXPECT_EQ(readFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap"))), "anterior");
    // Hidden entries are listed too, so a partial whose name starts with a dot would also show.
    EXPECT_EQ(QDir(ftp(QStringLiteral("XXXX/Resultados"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("A120524XXXX.nap")})
        << "no partial is left on the server";
    // "nuevo contenido" is 15 bytes and the handler answers one more, 16. The upload is rejected
    // on that difference before it takes the target's name, so the old file keeps its content.
    EXPECT_EQ(
        lineasCon(registro.lines, QStringLiteral("tiene 16 bytes en el servidor y 15 en el disco; no se reemplaza"))
            .size(),
        1)
        << registro.lines.join(u'\n').toStdString();
    EXPECT_EQ(lineasCon(progreso.files, QStringLiteral("FALLO ")).size(), 1)
        << progreso.files.join(u'\n').toStdString();
}

// CutOnce keeps cut on the class, not the object, so it holds for later data connections: the
// first transfer to reach 1 MiB is cut and the next one is left alone. It also rebinds
// handle_read_event, so reads that arrive under that name run the override too.
class SubidaQueSeCorta : public SubidaFTP {
protected:
    SubidaQueSeCorta() { manejadorPyftpdlib = cortaElPrimerEnvio; }
};

// The upload goes on from the bytes the server kept, within the same run, and its bytes reach the
// job as they go.
TEST_F(SubidaQueSeCorta, AnUploadCutOffResumesWithinTheSameRunAndReportsItsBytesAsTheyGo) {
    crearDirectoriosFTP({QStringLiteral("XXXX")});
    // 8 MiB against a cut at about 1 MiB leaves most of the file to the resumed upload.
    QByteArray contenido(8 * 1024 * 1024, Qt::Uninitialized);
    // The bytes repeat every 251 positions (0, 31, 62 and so on), and 251 divides no power of two.
    // A block of such a size sent twice or left out therefore shifts the pattern and shows in the
    // comparison.
    for (qsizetype i = 0; i < contenido.size(); ++i)
        contenido[i] = char(i * 31 % 251);
    resultado(QStringLiteral("A120524XXXX.nap"), contenido);
    QStringList estados;
    QObject mientrasDura; // the session outlives the test's body
    QObject::connect(&sesion, &ftp::FtpSession::statusChanged, &mientrasDura,
                     [&](const QString &texto) { estados.append(texto); });

    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 1, 0, 0}))
        << registro.lines.join(u'\n').toStdString() << estados.join(u'\n').toStdString();

    // Compared inside EXPECT_TRUE, a mismatch does not print two arrays of 8 MiB.
    EXPECT_TRUE(readFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap"))) == contenido);
    // An upload started again from zero would give the same file, so only this status line proves
    // that it resumed.
    EXPECT_FALSE(lineasCon(estados, QStringLiteral("Reanudando el envío")).isEmpty())
        << estados.join(u'\n').toStdString();
    EXPECT_EQ(progreso.bytesDone, contenido.size()) << "bytes sent again count once";
    // More than two reports means the bytes came in steps; a single report at the end would give
    // the same bytesDone.
    EXPECT_GT(progreso.byteReports, 2);
    EXPECT_EQ(progreso.files, QStringList{QStringLiteral("HECHO ") + controles.directorioResultados +
                                          QStringLiteral("/A120524XXXX.nap -> /XXXX/Resultados/A120524XXXX.nap")});
}

// A cancel while a file goes up stops the upload at once: nothing of it stays on the server and the
// file there is as it was.
TEST_F(SubidaFTP, ACancelDuringAnUploadLeavesTheServerAsItWas) {
    crearDirectoriosFTP({QStringLiteral("XXXX")});
    writeFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap")), "anterior");
    servidor.handOverTree();
    // Large enough that the first progress report comes while most of the file is still to be
    // sent.
    resultado(QStringLiteral("A120524XXXX.nap"), QByteArray(16 * 1024 * 1024, 'n'));
    // A clock that moves on by one reportInterval each time the job reads it, so reports fall due
    // without real waiting.
    std::chrono::steady_clock::time_point ahora{};
    // The callback needs the job it is itself passed to, so it goes through this pointer, which
    // must be set before run starts.
    Job *trabajo = nullptr;
    Job job(
        QStringLiteral("Retornar"), nullptr,
        [&] {
            // Waits for the first bytes to be reported, so the cancel falls inside the transfer
            // and not before it.
            if (trabajo->progress().bytesDone > 0)
                trabajo->cancel();
        },
        [&] { return ahora += Job::reportInterval; });
    trabajo = &job;

    // The uploader gets the job's own report here, not the fixture's progreso, because the cancel
    // has to reach it through the job.
    EXPECT_EQ(job.run([&](JobReport &informe) {
        SubidaResultados(controles, registro, informe, cliente).subirFTP(QStringLiteral("DEDUCCIONES/ACTIVOS"));
    }),
              JobOutcome::Cancelled);

    EXPECT_EQ(readFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap"))), "anterior");
    EXPECT_EQ(QDir(ftp(QStringLiteral("XXXX/Resultados"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("A120524XXXX.nap")})
        << "no partial is left on the server";
    // The interrupted file counts as not done, neither as finished nor as failed.
    EXPECT_TRUE(job.closingLine().contains(QStringLiteral("Sin hacer: 1 archivos.")))
        << job.closingLine().toStdString();
}

TEST(SubidaFTPSinConexion, AClientThatIsNotOpenEndsTheRunBeforeAnythingIsLogged) {
    QTemporaryDir carpeta;
    // A file that matches the mask, so the empty log below cannot be put down to an empty list.
    writeFile(carpeta.filePath(QStringLiteral("A120524XXXX.nap")), "x");
    ControlesRetorno controles;
    controles.directorioResultados = carpeta.path();
    controles.mascara = QStringLiteral("*.nap");
    test::RecordingLog registro;
    test::RecordingReport progreso;
    ftp::FtpSession cerrada;
    ClienteFTPDirecto sinConexion(cerrada);
    SubidaResultados subida(controles, registro, progreso, sinConexion);

    EXPECT_THROW(subida.subirFTP(QStringLiteral("RESULTADOS")), Error);
    EXPECT_TRUE(registro.lines.isEmpty());
}

} // namespace
} // namespace quenza::transfer
