/*
 * Runs mirror downloads from end to end and checks the files left on disk, the log lines and the
 * counts given to the job report. The fixture tests serve a remote tree, start the servers and
 * copy a list of directories into a temporary mirror, while others use a small service that cuts
 * or refuses a download on demand. Partial files link one run to the next: their path depends on
 * the target and on the remote file's path, size and time, so a later run resumes only if these
 * are unchanged. The cancel tests wrap the copy in a Job whose clock and update callback they
 * control.
 */
#include "transfer/DescargaEspejo.h"
#include "transfer/DescargaParcial.h"
#include "transfer/ListadoServicio.h"

#include "data/FTPClientLibrary.h"
#include "data/SFTPServiceManager.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/StreamedBase64.h"

#include "FakeFtpService.h"

#include "OperationTestSupport.h"
#include "ServiceFixture.h"

#include "platform/Errors.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using quenza::test::filesBelow;
using quenza::test::readFile;
using quenza::test::writeFile;
using quenza::transfer::DescargaEspejo;
using quenza::transfer::DescargaParcial;
using namespace Qt::StringLiterals;

namespace {

// Both lines are logged again for each directory copied, since the service is checked every time,
// so an expected log repeats them.
const QString verificando = u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s;
const QString servicioOK = u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s;

// Joins the served remote tree to a mirror, a log and a report of its own. GoogleTest builds a new
// fixture for each test, so no partial file or log line passes from one test to another.
class DescargaConServicio : public quenza::test::FtpServiceTest {
protected:
    void SetUp() override {
        FtpServiceTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_espejo.isValid());
    }

    // Makes a new DescargaEspejo for each call, as a separate run would, so a second copy can
    // learn of the first only from what lies in the mirror.
    void copiar(const QStringList &lista, const QString &espejo) {
        DescargaEspejo descarga(datos(), m_log, m_progreso);
        descarga.copiar(lista, espejo);
    }

    QString espejo(const QString &relativo = {}) const {
        return relativo.isEmpty() ? m_espejo.path() : m_espejo.filePath(relativo);
    }

    // The entry of a remote file as the service lists it now.
    quenza::transfer::EntradaDirectorio listado(const QString &directorio, const QString &nombre) const {
        // Asks the service instead of reading the local tree, because size and time must be
        // exactly as the listing spells them: the partial file's name depends on both.
        TFTPClientCustomObject cliente;
        quenza::transfer::configurarCliente(cliente, datos());
        cliente.Directory = directorio;
        const auto entradas =
            quenza::transfer::leerListadoServicio(cliente.GetDirectoryRemoteFtpHost().DESCRIPCION_SALIDA.get());
        for (const auto &entrada : entradas)
            if (entrada.Name == nombre)
                return entrada;
        // A name that is not listed gives a default entry and no failure, so a mistyped name shows
        // up only in later checks.
        return {};
    }

    // What a run killed in the middle of this file's download leaves in the mirror.
    QString dejarDescargaCortada(const QString &directorio, const QString &nombre, const QByteArray &inicio) const {
        const auto entrada = listado(directorio, nombre);
        // The mirror path is relative, so mid(1) drops the leading slash: "/A" and "grande.bin"
        // give "A/grande.bin" in the mirror, while the remote path stays "/A/grande.bin".
        const QString parcial = DescargaParcial::rutaParcial(
            espejo(directorio.mid(1) + u'/' + nombre), {directorio + u'/' + nombre, entrada.Size, entrada.Modified});
        writeFile(parcial, inicio);
        return parcial;
    }

    // Removed with its contents when the fixture is destroyed, partial files included.
    QTemporaryDir m_espejo;
    quenza::test::RecordingLog m_log;
    quenza::test::RecordingReport m_progreso;
};

// Random contents make bytes joined at the wrong offset, or taken from another file, show up when
// files are compared.
QByteArray bytesAlAzar(qsizetype tamano) {
    QByteArray bytes(tamano, Qt::Uninitialized);
    // fillRange counts in 32-bit words, not bytes: 4 MiB is filled as 1,048,576 words.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          tamano / qsizetype(sizeof(quint32)));
    return bytes;
}

// A job report that changes the remote files once the listing has been read, before any file is
// downloaded: the download then meets files that differ from what the listing said.
class CambiaTrasElListado final : public quenza::JobReport {
public:
    explicit CambiaTrasElListado(std::function<void()> cambio)
        : m_cambio(std::move(cambio)) {}
    // Runs the change at the first call only. The exchange empties m_cambio before the callable is
    // run, so the totals of further directories find nothing to do.
    void addToTotals(qint64, qint64) override {
        if (m_cambio)
            std::exchange(m_cambio, nullptr)();
    }
    void beginFile(const QString &, const QString &, qint64, quenza::FileAction) override {}
    void addBytes(qint64) override {}
    void endFile(quenza::FileResult, const QString &, const QByteArray &) override {}
    void recordFinished(const quenza::FinishedFile &) override {}
    void restartFile() override {}
    // Hands back the caller's own log, so lines reach the test's recorder directly.
    quenza::LogSink &buffered(quenza::LogSink &memo) override { return memo; }
    // Never asks to stop, so the copy goes on to its end.
    void checkCancelled() override {}

private:
    // Empty once it has run, which is how a later call is told from the first.
    std::function<void()> m_cambio;
};

} // namespace

TEST_F(DescargaConServicio, CopyMirrorsEachListedDirectoryWithoutDescendingAndReplacesLocalFiles) {
    serve(u"A/a1.txt"_s, "nuevo a1");
    serve(u"A/vacio.txt"_s, QByteArray());
    serve(u"A/B/b1.txt"_s, "b1");
    // Served but in a directory the call does not name, so it must stay away; /A/B is copied only
    // because it is in the list itself.
    serve(u"A/B/C/c1.txt"_s, "no se copia");
    startServers();
    // Gives the copy an old file to replace. It also means folder A is there already, so the log
    // has a creation line for /A/B alone.
    writeFile(espejo(u"A/a1.txt"_s), "viejo");

    copiar({u"/A"_s, u"/A/B"_s}, espejo());

    // The whole log is compared, so order and repeated lines matter as much as wording.
    EXPECT_EQ(m_log.lines,
              QStringList({u"BTNCOPIAR - Cantidad de directorios: 2"_s, u"BTNCOPIAR - Procesando directorio: /A"_s,
                           verificando, servicioOK, u"FTP SERVER-CHANGEDIR../A"_s,
                           u"BTNCOPIAR - Archivo descargado: a1.txt (8 bytes)"_s,
                           u"BTNCOPIAR - Archivo descargado: vacio.txt (0 bytes)"_s, u"FTP SERVER-CHANGEDIR OK...."_s,
                           u"BTNCOPIAR - Procesando directorio: /A/B"_s, u"BTNCOPIAR - Creando directorio: /A/B"_s,
                           verificando, servicioOK, u"FTP SERVER-CHANGEDIR../A/B"_s,
                           u"BTNCOPIAR - Archivo descargado: b1.txt (2 bytes)"_s, u"FTP SERVER-CHANGEDIR OK...."_s}));
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"A/B/b1.txt"_s, u"A/a1.txt"_s, u"A/vacio.txt"_s}));
    EXPECT_EQ(readFile(espejo(u"A/a1.txt"_s)), QByteArray("nuevo a1"));
    EXPECT_EQ(readFile(espejo(u"A/B/b1.txt"_s)), QByteArray("b1"));
    EXPECT_TRUE(QFileInfo(espejo(u"A/vacio.txt"_s)).isFile()) << "an empty file is written too";
    // The empty file counts as a file but adds no bytes: three files with 8, 0 and 2 bytes.
    EXPECT_EQ(m_progreso.filesTotal, 3);
    EXPECT_EQ(m_progreso.files.size(), 3);
    EXPECT_EQ(m_progreso.bytesDone, 10); // "nuevo a1" and "b1"
}

TEST_F(DescargaConServicio, FileThatCannotBeWrittenEndsItsDirectoryAndTheNextIsProcessed) {
    serve(u"A/a1.txt"_s, "a1");
    serve(u"A/a2.txt"_s, "a2");
    serve(u"B/b1.txt"_s, "b1");
    startServers();
    QDir().mkpath(espejo(u"A/a1.txt"_s)); // a folder where the file is to go

    copiar({u"/A"_s, u"/B"_s}, espejo());

    const qsizetype changedirA = m_log.lines.indexOf(u"FTP SERVER-CHANGEDIR../A"_s);
    ASSERT_GE(changedirA, 0) << m_log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(m_log.lines.at(changedirA + 1).contains(u"a1.txt"_s)) << m_log.lines.at(changedirA + 1).toStdString();
    // The failure of a1.txt is followed at once by the next directory: a2.txt gets no log line,
    // and /A gets no closing OK.
    EXPECT_EQ(m_log.lines.at(changedirA + 2), u"BTNCOPIAR - Procesando directorio: /B"_s);
    EXPECT_EQ(m_log.lines.last(), u"FTP SERVER-CHANGEDIR OK...."_s);
    EXPECT_EQ(readFile(espejo(u"B/b1.txt"_s)), QByteArray("b1"));
    // Each file is counted once: the one that failed, the one its failure left undone, the next directory's.
    EXPECT_EQ(m_progreso.filesTotal, 3);
    ASSERT_EQ(m_progreso.files.size(), 3) << m_progreso.files.join(u'\n').toStdString();
    EXPECT_TRUE(m_progreso.files.at(0).startsWith(u"FALLO /A/a1.txt"_s)) << m_progreso.files.at(0).toStdString();
    EXPECT_TRUE(m_progreso.files.at(1).startsWith(u"FALLO /A/a2.txt"_s)) << m_progreso.files.at(1).toStdString();
    EXPECT_TRUE(m_progreso.files.at(2).startsWith(u"HECHO /B/b1.txt"_s)) << m_progreso.files.at(2).toStdString();
}

TEST_F(DescargaConServicio, NamesThatWouldLeaveTheMirrorAreRefusedWithALogLine) {
    // The backslash is an ordinary character in this remote name, but it separates folders in a
    // Windows path.
    serve(u"A/mal\\nombre.txt"_s, "fuera");
    serve(u"A/bien.txt"_s, "dentro");
    startServers();
    // The mirror lies one level below the temporary directory, so a file that escaped to
    // "/../fuera" would still be found by filesBelow and fail the last check.
    const QString mirror = espejo(u"espejo"_s);
    QDir().mkpath(mirror);

    copiar({u"/A"_s, u"/../fuera"_s, u"/A/.."_s}, mirror);

    EXPECT_TRUE(m_log.lines.contains(u"BTNCOPIAR - Nombre de archivo no válido, no se escribe: mal\\nombre.txt"_s))
        << m_log.lines.join(u'\n').toStdString();
    for (const QString &path : {u"/../fuera"_s, u"/A/.."_s}) {
        const qsizetype procesando = m_log.lines.indexOf(u"BTNCOPIAR - Procesando directorio: "_s + path);
        ASSERT_GE(procesando, 0);
        // The refusal stands directly after the directory's own line, with no service check logged
        // between them.
        EXPECT_EQ(m_log.lines.at(procesando + 1),
                  u"BTNCOPIAR - Directorio remoto no válido, no se copia fuera del espejo: "_s + path);
    }
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"espejo/A/bien.txt"_s}));
}

TEST_F(DescargaConServicio, RemoteNamesWithControlCharactersAreNamedInTheLogAndNothingIsWrittenForThem) {
    serve(u"A/bien.txt"_s, "bien");
    serve(u"A/mal\nfantasma uno.txt"_s, "raro");
    startServers();

    copiar({u"/A"_s}, espejo());

    // The line feed in the name is shown as a backslash and an n; written as it is, it would break
    // the message into two log lines.
    EXPECT_TRUE(m_log.lines.contains(
        u"BTNCOPIAR - Nombre remoto no válido (caracteres de control), no se copia: mal\\nfantasma uno.txt"_s))
        << m_log.lines.join(u'\n').toStdString();
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"A/bien.txt"_s}));
}

TEST_F(DescargaConServicio, DownloadLeftByAKilledRunResumesFromItsBytesWhenTheRemoteFileIsUnchanged) {
    // 4 MiB, so mitad is 2,097,152: the resumed run must log that offset and receive just the
    // other 2,097,152 bytes.
    const QByteArray contenido = bytesAlAzar(4 * 1024 * 1024);
    serve(u"A/grande.bin"_s, contenido);
    startServers();
    const qint64 mitad = contenido.size() / 2;
    // Has to come after startServers, because the partial file's name is built from the size and
    // time the running service lists.
    const QString parcial = dejarDescargaCortada(u"/A"_s, u"grande.bin"_s, contenido.left(mitad));
    EXPECT_FALSE(QFileInfo::exists(espejo(u"A/grande.bin"_s))) << "nothing under the final name";
    EXPECT_TRUE(QFileInfo(parcial).fileName().startsWith(u".grande.bin."_s)) << parcial.toStdString();

    copiar({u"/A"_s}, espejo());

    EXPECT_TRUE(m_log.lines.contains(u"BTNCOPIAR - Reanudando la descarga de grande.bin desde el byte %1"_s.arg(mitad)))
        << m_log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(readFile(espejo(u"A/grande.bin"_s)) == contenido);
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"A/grande.bin"_s})) << "the partial file became the target";
    // Taken from the service's own log, so it counts what was sent and not what the client claims.
    // The space after the number keeps a longer number with the same beginning from matching.
    EXPECT_TRUE(
        m_service->waitForLogged(u"path=\"/A/grande.bin\" outcome=\"0\" bytes=%1 "_s.arg(contenido.size() - mitad)))
        << "only the missing half travels";
}

TEST_F(DescargaConServicio, PartialDownloadOfAnotherVersionOfTheFileIsDroppedAndTheFileFetchedWhole) {
    serve(u"A/a.bin"_s, "version vieja");
    startServers();
    const QString parcial = dejarDescargaCortada(u"/A"_s, u"a.bin"_s, "version");
    // The file grows from 13 to 23 bytes, so the partial file belongs to a version no longer
    // listed. Going on from its 7 bytes would mix two versions in one file.
    serve(u"A/a.bin"_s, "otra version, mas larga"); // changed on the server since
    m_ftp.handOverTree();

    copiar({u"/A"_s}, espejo());

    EXPECT_FALSE(m_log.lines.join(u'\n').contains(u"Reanudando"_s)) << m_log.lines.join(u'\n').toStdString();
    EXPECT_EQ(readFile(espejo(u"A/a.bin"_s)), QByteArray("otra version, mas larga"));
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"A/a.bin"_s}));
}

TEST_F(DescargaConServicio, FileOfAnotherSizeThanListedFailsAndLeavesTheLocalCopy) {
    serve(u"A/uno.txt"_s, "uno");
    serve(u"A/dos.txt"_s, "dos");
    serve(u"A/tres.txt"_s, "tres");
    startServers();
    writeFile(espejo(u"A/uno.txt"_s), "copia local de uno");
    writeFile(espejo(u"A/dos.txt"_s), "copia local de dos");
    // Adds three bytes to dos.txt between listing and download, so the service sends 6 bytes where
    // the listing said 3.
    CambiaTrasElListado crece([&] {
        QFile remoto(m_tree.filePath(u"A/dos.txt"_s));
        // A failed assertion leaves only this lambda, not the test; the copy would go on and the
        // checks below would fail.
        ASSERT_TRUE(remoto.open(QIODevice::Append));
        remoto.write("mas");
    });

    DescargaEspejo(datos(), m_log, crece).copiar({u"/A"_s}, espejo());

    const QStringList fallos = m_log.lines.filter(u"no se reemplaza"_s);
    ASSERT_EQ(fallos.size(), 1) << m_log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(fallos.first().contains(u"dos.txt"_s)) << fallos.first().toStdString();
    EXPECT_TRUE(fallos.first().contains(u"se recibieron 6 bytes y el servidor indica 3"_s))
        << fallos.first().toStdString();
    // The mismatch is known only once the bytes are in, so the old copy must stay in place until
    // then. Unlike a file that cannot be written, it does not end the directory: the other two
    // still arrive.
    EXPECT_EQ(readFile(espejo(u"A/dos.txt"_s)), "copia local de dos");
    EXPECT_EQ(readFile(espejo(u"A/uno.txt"_s)), "uno");
    EXPECT_EQ(readFile(espejo(u"A/tres.txt"_s)), "tres");
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"A/dos.txt"_s, u"A/tres.txt"_s, u"A/uno.txt"_s}))
        << "no partial file is left";
}

TEST_F(DescargaConServicio, FileGoneAfterTheListingIsLoggedAndTheOthersArrive) {
    serve(u"A/uno.txt"_s, "uno");
    serve(u"A/dos.txt"_s, "dos");
    serve(u"A/tres.txt"_s, "tres");
    startServers();
    writeFile(espejo(u"A/dos.txt"_s), "copia local de dos");
    // Removes the file from the served tree itself, so the copy asks for a name that was listed
    // but is no longer there.
    CambiaTrasElListado borra([&] { ASSERT_TRUE(QFile::remove(m_tree.filePath(u"A/dos.txt"_s))); });

    DescargaEspejo(datos(), m_log, borra).copiar({u"/A"_s}, espejo());

    const QStringList fallos = m_log.lines.filter(u"No se pudo descargar el archivo dos.txt"_s);
    EXPECT_EQ(fallos.size(), 1) << m_log.lines.join(u'\n').toStdString();
    // One failure line and two download lines account for all three listed files.
    EXPECT_EQ(m_log.lines.filter(u"Archivo descargado"_s).size(), 2) << m_log.lines.join(u'\n').toStdString();
    EXPECT_EQ(readFile(espejo(u"A/dos.txt"_s)), "copia local de dos");
    EXPECT_EQ(readFile(espejo(u"A/uno.txt"_s)), "uno");
    EXPECT_EQ(readFile(espejo(u"A/tres.txt"_s)), "tres");
}

TEST_F(DescargaConServicio, TwoClientsOfOneAccountCopyingAtOnceEachGetTheirOwnDirectorysFiles) {
    // Every directory holds the same file names with contents of its own, so a name resolved
    // against the other client's directory would bring the wrong bytes.
    QStringList directorios[2];
    for (int d = 0; d < 16; ++d) {
        const QString directorio = u"D%1"_s.arg(d, 2, 10, QChar(u'0'));
        // Directories are dealt out in turn: D00, D02 up to D14 to the first client and D01, D03
        // up to D15 to the second, eight each. Neighbouring names are thus in use by different
        // clients.
        directorios[d % 2].append(u'/' + directorio);
        for (const QString &nombre : {u"data.bin"_s, u"otro.bin"_s, u"tercero.bin"_s}) {
            // The sizes differ as well, from 65,536 bytes in D00 to 65,551 in D15.
            serve(directorio + u'/' + nombre, bytesAlAzar(64 * 1024 + d));
        }
    }
    startServers();

    QTemporaryDir espejos[2];
    // Each thread has a mirror, a log and a report of its own, and the test reads them only after
    // both threads are joined, so the recorders need no lock.
    quenza::test::RecordingLog registros[2];
    quenza::test::RecordingReport progresos[2];
    std::vector<std::thread> clientes;
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(espejos[c].isValid());
        // c is captured by value because the loop changes it while the thread runs. The arrays are
        // captured by reference and outlive the threads, which are joined below.
        clientes.emplace_back(
            [&, c] { DescargaEspejo(datos(), registros[c], progresos[c]).copiar(directorios[c], espejos[c].path()); });
    }
    for (std::thread &cliente : clientes)
        cliente.join();

    for (int c = 0; c < 2; ++c) {
        const QStringList archivos = filesBelow(espejos[c].path());
        // Eight directories of three files each, 24 in all; a file missing on one side would fail
        // here before its contents are compared.
        EXPECT_EQ(archivos.size(), 8 * 3) << registros[c].lines.join(u'\n').toStdString();
        for (const QString &archivo : archivos)
            EXPECT_TRUE(readFile(espejos[c].filePath(archivo)) == readFile(m_tree.filePath(archivo)))
                << "client " << c << ": " << archivo.toStdString();
    }
}

TEST(DescargaSinServicio, EmptyListAndMissingMirrorAreReportedBeforeAnyRequest) {
    quenza::test::RecordingLog log;
    quenza::test::RecordingReport progreso;
    DescargaEspejo descarga({}, log, progreso);

    // With an empty list the count line still says 1, and the empty mirror path raises nothing.
    descarga.copiar({}, QString());
    EXPECT_EQ(log.lines, QStringList({u"BTNCOPIAR - No existen sub-directorios en esta localización FTP."_s,
                                      u"BTNCOPIAR - Cantidad de directorios: 1"_s}));

    log.clear();
    QTemporaryDir carpeta;
    // A missing mirror raises before the first line is logged, as the empty log shows, and the
    // folder is not created on the way.
    EXPECT_THROW(descarga.copiar({u"/A"_s}, carpeta.filePath(u"no_existe"_s)), quenza::Error);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DescargaSinServicio, StoppedServiceIsCheckedAgainForEveryDirectory) {
    QTemporaryDir espejo;
    quenza::test::RecordingLog log;
    quenza::test::RecordingReport progreso;
    quenza::transfer::DatosServicioFTP datos;
    datos.urlServicio = quenza::test::stoppedServiceUrl();
    DescargaEspejo(datos, log, progreso).copiar({u"/A"_s, u"/B"_s}, espejo.path());

    ASSERT_EQ(log.lines.size(), 9) << log.lines.join(u'\n').toStdString();
    for (const qsizetype inicio : {1, 5}) {
        EXPECT_TRUE(log.lines.at(inicio).startsWith(u"BTNCOPIAR - Procesando directorio: "_s));
        EXPECT_TRUE(log.lines.at(inicio + 1).startsWith(u"BTNCOPIAR - Creando directorio: "_s));
        EXPECT_EQ(log.lines.at(inicio + 2), verificando);
        EXPECT_TRUE(log.lines.at(inicio + 3).startsWith(u"BTNCONECTAR - Problemas verificando"_s));
    }
}

namespace {

// A cancel while a file arrives abandons it: no file under its name, no temporary file, the old
// copy untouched, and the journal says so.
TEST_F(DescargaConServicio, CancelWhileAFileArrivesLeavesTheOldCopyAndNoPartialFile) {
    serve(u"A/grande.bin"_s, QByteArray(8 << 20, 'g'));
    serve(u"A/siguiente.txt"_s, "s");
    startServers();
    writeFile(espejo(u"A/grande.bin"_s), "vieja");
    // A fixed clock gives the journal a known day, by which it is read back below.
    quenza::JobJournal journal(espejo(u"diario"_s), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    // Moved on by a whole report interval at each reading, so updates do not depend on how fast
    // the download really is.
    std::chrono::steady_clock::time_point ahora{};
    // The update callback needs the job it is passed to, which does not exist yet while the lambda
    // is written. The pointer is set after construction and must be set before run.
    quenza::Job *trabajo = nullptr;
    quenza::Job job(
        u"Copiar"_s, &journal,
        [&] {
            // Waits for the first bytes, so the cancel falls while the 8 MiB file is arriving and
            // not during the listing.
            if (trabajo->progress().bytesDone > 0)
                trabajo->cancel();
        },
        [&] { return ahora += quenza::Job::reportInterval; });
    trabajo = &job;

    EXPECT_EQ(
        job.run([&](quenza::JobReport &report) { DescargaEspejo(datos(), m_log, report).copiar({u"/A"_s}, espejo()); }),
        quenza::JobOutcome::Cancelled);

    // Looks below A only, since the journal was given a folder inside the mirror too. The absence
    // of siguiente.txt shows that the cancel ends the whole copy, not just the current file.
    EXPECT_EQ(filesBelow(espejo(u"A"_s)), QStringList{u"grande.bin"_s});
    EXPECT_EQ(readFile(espejo(u"A/grande.bin"_s)), QByteArray("vieja"));
    const QList<QStringList> lineas = journal.read(QDate(2024, 5, 6));
    // Only the file that was begun has a journal line; siguiente.txt, never started, has none.
    ASSERT_EQ(lineas.size(), 1);
    EXPECT_EQ(lineas.at(0).at(2), u"descarga"_s);
    EXPECT_EQ(lineas.at(0).at(7), u"CANCELADO"_s);
}

// Copiar lists every directory before the first download: the totals are whole from the first
// file on, and a cancel counts the files of directories it never reached as not done.
TEST_F(DescargaConServicio, EveryDirectoryIsListedFirstSoTheTotalsAreWholeAndACancelCountsWhatWasLeft) {
    serve(u"A/a1.txt"_s, "a1");
    serve(u"A/a2.txt"_s, "a22");
    serve(u"B/b1.txt"_s, "bbb");
    serve(u"B/C/c1.txt"_s, "c");
    startServers();
    std::chrono::steady_clock::time_point ahora{};
    quenza::Job *trabajo = nullptr;
    std::optional<quenza::JobProgress> alPrimerArchivo;
    QStringList actividades;
    quenza::Job job(
        u"Copiar"_s, nullptr,
        [&] {
            const quenza::JobProgress progreso = trabajo->progress();
            // Keeps the first progress that names a file; once the optional is filled, later
            // updates leave it alone.
            if (!progreso.currentFile.isEmpty() && !alPrimerArchivo)
                alPrimerArchivo = progreso;
            // An activity can be seen in several updates, so each text is kept once, in the order
            // it first appeared.
            if (!progreso.activity.isEmpty() && !actividades.contains(progreso.activity))
                actividades.append(progreso.activity);
            // Cancels as soon as one file is done, which leaves a1.txt finished and 4 − 1 = 3
            // files undone, two of them in directories not reached.
            if (progreso.filesDone >= 1)
                trabajo->cancel();
        },
        [&] { return ahora += quenza::Job::reportInterval; });
    trabajo = &job;

    EXPECT_EQ(job.run([&](quenza::JobReport &report) {
        DescargaEspejo(datos(), m_log, report).copiar({u"/A"_s, u"/B"_s, u"/B/C"_s}, espejo());
    }),
              quenza::JobOutcome::Cancelled);

    ASSERT_TRUE(alPrimerArchivo.has_value());
    // Four files of 2, 3, 3 and 1 bytes, 9 in all, known while the first one is in hand. Had each
    // directory been listed only at its turn, this would show 2 files and 5 bytes.
    EXPECT_EQ(alPrimerArchivo->filesTotal, 4);
    EXPECT_EQ(alPrimerArchivo->bytesTotal, 9);
    EXPECT_EQ(actividades,
              (QStringList{u"Listando /A (1 de 3)"_s, u"Listando /B (2 de 3)"_s, u"Listando /B/C (3 de 3)"_s}));
    EXPECT_TRUE(job.closingLine().contains(u"hechos 1 de 4 archivos"_s)) << job.closingLine().toStdString();
    EXPECT_TRUE(job.closingLine().contains(u"Sin hacer: 3 archivos."_s)) << job.closingLine().toStdString();
    EXPECT_EQ(filesBelow(espejo()), QStringList{u"A/a1.txt"_s});
}

} // namespace
TEST(DescargaParcialSinServicio, KeepsOnlyAPartialFileOfTheSameRemoteFileAndNeverTouchesOthers) {
    QTemporaryDir carpeta;
    const QString destino = carpeta.filePath(u"a"_s);
    const DescargaParcial::Origen origen{u"/A/a"_s, 10, u"Dec 20 10:00"_s};
    // The same remote path with another size and time, so its partial file belongs to an older
    // version of the same target.
    const DescargaParcial::Origen anterior{u"/A/a"_s, 8, u"Dec 19 10:00"_s};
    writeFile(DescargaParcial::rutaParcial(destino, anterior), "viejo");
    // This name and the user's file below both begin with ".a.", as a partial file of "a" does, so
    // a clean-up that went by the beginning alone would delete them.
    const QString deOtro = DescargaParcial::rutaParcial(carpeta.filePath(u"a.b"_s), origen);
    writeFile(deOtro, "de a.b");
    writeFile(carpeta.filePath(u".a.notas.parcial"_s), "del usuario");

    struct Caso {
        const char *nombre;
        QByteArray yaRecibido;
        DescargaParcial::Origen origen;
        // The offset abrir must return; 0 means the download starts from the first byte.
        qint64 desde;
    };
    // Five bytes of a ten-byte file resume at 5, but eleven cannot be the beginning of ten.
    // Without a listed size or time nothing shows that the bytes belong to the present version, so
    // they are not used.
    const Caso casos[] = {
        {"same file: resumes", "12345", origen, 5},
        {"more bytes than listed: starts over", "12345678901", origen, 0},
        {"size not listed: starts over", "12345", {u"/A/a"_s, -1, u"Dec 20 10:00"_s}, 0},
        {"time not listed: starts over", "12345", {u"/A/a"_s, 10, QString()}, 0},
    };
    for (const Caso &caso : casos) {
        // Written under the name made from this case's own origin, so the file is found by name
        // and the result rests on its length and on what the listing gave.
        writeFile(DescargaParcial::rutaParcial(destino, caso.origen), caso.yaRecibido);
        DescargaParcial parcial(destino, caso.origen);
        EXPECT_EQ(parcial.abrir(), caso.desde) << caso.nombre;
        // Drops the file, so each case begins without the bytes of the one before.
        parcial.descartar();
    }
    EXPECT_EQ(filesBelow(carpeta.path()), QStringList({QFileInfo(deOtro).fileName(), u".a.notas.parcial"_s}))
        << "the older version's partial file is gone, other files are kept";

    DescargaParcial parcial(destino, origen);
    ASSERT_EQ(parcial.abrir(), 0);
    parcial.archivo().write("corto");
    // completar gives the reason as text and does not raise. With 5 of 10 bytes it leaves neither
    // target nor partial file, whereas a dropped connection keeps its bytes for a later run.
    EXPECT_EQ(parcial.completar(), u"se recibieron 5 bytes y el servidor indica 10"_s);
    EXPECT_FALSE(QFileInfo::exists(destino));
    EXPECT_FALSE(QFileInfo::exists(DescargaParcial::rutaParcial(destino, origen)));
}

namespace {

// What a download request of ServicioDeUnArchivo answers: these bytes, then the end of the answer,
// or else a connection that drops after them; or a refusal (HTTP 500) with nothing.
struct Envio {
    QByteArray bytes;
    bool completo = true;
    // Checked first: when set, neither bytes nor completo has any effect.
    bool rechazo = false;
};

// A service holding one file, /A/f.bin, whose downloads answer as `responder` says, given the
// request's number (from 0) and the offset it asked for.
class ServicioDeUnArchivo {
public:
    // Only the size of contenido is used here, for the listing; the bytes sent come from
    // responder. What responder refers to must outlive this object.
    ServicioDeUnArchivo(const QByteArray &contenido, std::function<Envio(int pedido, qint64 desde)> responder)
        : m_servicio([this, tamano = contenido.size(), responder = std::move(responder)](
                         const soaptest::FakeFtpService::Request &pedido, httplib::Response &respuesta) {
            atender(tamano, responder, pedido, respuesta);
        }) {}

    QString url() const { return m_servicio.url(); }
    // Returns a copy made under the lock, in order of arrival, since a download request may add to
    // the list meanwhile.
    QList<qint64> desplazamientos() {
        std::lock_guard lock(m_mutex);
        return m_desplazamientos;
    }

private:
    // Chooses the answer by the operation named in the request body. Whatever is neither the
    // online check nor the listing is read as a download, and only those are numbered.
    void atender(qsizetype tamano, const std::function<Envio(int, qint64)> &responder,
                 const soaptest::FakeFtpService::Request &pedido, httplib::Response &respuesta) {
        namespace contract = SFTPServiceManager;
        const auto salida = [](const QString &descripcion) {
            auto resultado = std::make_unique<contract::T_SALIDA>();
            resultado->CODIGO_SALIDA.set(0);
            resultado->DESCRIPCION_SALIDA.set(descripcion);
            return resultado;
        };
        const QByteArray cuerpo = pedido.body;
        const QString operacion = quenza::soap::peekBody(cuerpo).name;
        if (operacion == u"IsServiceOnline"_s) {
            contract::IsServiceOnlineResponse mensaje;
            mensaje.IsServiceOnlineResult.set(salida(u"online"_s));
            respuesta.set_content(quenza::soap::writeEnvelope(mensaje).toStdString(), "text/xml; charset=utf-8");
            return;
        }
        if (operacion == u"GetDirectoryRemoteFtpHost"_s) {
            contract::GetDirectoryRemoteFtpHostResponse mensaje;
            // Lists the full size and a fixed time on every call, so a second run sees an
            // unchanged remote file and may resume its partial one.
            mensaje.GetDirectoryRemoteFtpHostResult.set(
                salida(u"<Listing path=\"/A\"><Directories/><Files><Entry><name>f.bin</name><type>F</type>"
                       u"<size>%1</size><modified>20261220100000</modified></Entry></Files></Listing>"_s.arg(tamano)));
            respuesta.set_content(quenza::soap::writeEnvelope(mensaje).toStdString(), "text/xml; charset=utf-8");
            return;
        }
        contract::DownloadFileFromFtpHost pedidoDescarga;
        quenza::soap::readEnvelope(cuerpo, pedidoDescarga);
        const auto &info = *pedidoDescarga._P_INFO_FTP.get();
        // A request with no offset is recorded as 0, the same as one that asks for the beginning.
        const qint64 desde = info.Offset.isAssigned() ? info.Offset.get() : 0;
        int numero = 0;
        {
            // The number is the list's length before the append, so the first download gets 0.
            // Both steps share one lock, which keeps number and position equal, and it is released
            // before responder runs.
            std::lock_guard lock(m_mutex);
            numero = int(m_desplazamientos.size());
            m_desplazamientos.append(desde);
        }
        const Envio envio = responder(numero, desde);
        if (envio.rechazo) {
            respuesta.status = 500;
            respuesta.set_content("no se puede", "text/plain");
            return;
        }
        // A chunked answer states no length beforehand and ends properly only through done(). The
        // provider runs after this function has returned, so envio is captured by value.
        respuesta.set_chunked_content_provider(
            "text/xml; charset=utf-8", [envio](std::size_t, httplib::DataSink &sumidero) {
                contract::DownloadFileFromFtpHostResponse mensaje;
                quenza::soap::StreamedBytesWriter escritor(mensaje, u"DownloadFileFromFtpHostResult"_s);
                const auto enviar = [&](const QByteArray &trozo) { sumidero.write(trozo.constData(), trozo.size()); };
                // The pieces must go out in this order: the envelope up to the contents, the
                // contents, the closing. A cut skips the last one, so the XML stays open too.
                enviar(escritor.head());
                enviar(escritor.append(envio.bytes));
                if (!envio.completo)
                    return false; // the connection drops without the rest
                enviar(escritor.finish());
                sumidero.done();
                return true;
            });
    }

    std::mutex m_mutex;
    QList<qint64> m_desplazamientos;
    // Declared last on purpose: its handler uses the mutex and the list, so it must be built after
    // them and destroyed before them.
    soaptest::FakeFtpService m_servicio;
};

} // namespace

// A service whose first download breaks off after half of the file, as a dropped connection
// does, and which then serves what a request asks from its offset on.
TEST(DescargaConServicioQueSeCorta, DownloadCutOffResumesOnTheNextCopiarFromTheBytesReceived) {
    // 786,432 bytes, so the half is 393,216, a multiple of three: Base64 codes it in whole groups,
    // and the cut falls between two of them.
    const QByteArray contenido = bytesAlAzar(3 * 256 * 1024);
    const qint64 mitad = contenido.size() / 2;
    // Request 0 gets the first half and a cut; a later one gets everything from its offset on, so
    // asking from 393,216 brings exactly the other half.
    ServicioDeUnArchivo servicio(contenido, [&](int pedido, qint64 desde) {
        return pedido == 0 ? Envio{contenido.left(mitad), false} : Envio{contenido.mid(desde)};
    });
    QTemporaryDir espejo;
    quenza::transfer::DatosServicioFTP datos;
    datos.urlServicio = servicio.url();
    datos.servidor = u"ftp.example.org"_s;
    quenza::test::RecordingLog primerRegistro;
    quenza::test::RecordingReport progreso;

    // The cut is a failure of one file, not of the run: copiar returns normally and leaves the
    // received half as a partial file.
    DescargaEspejo(datos, primerRegistro, progreso).copiar({u"/A"_s}, espejo.path());
    EXPECT_FALSE(QFileInfo::exists(espejo.filePath(u"A/f.bin"_s))) << "nothing under the final name";
    EXPECT_TRUE(primerRegistro.lines.filter(u"No se pudo descargar el archivo f.bin"_s).size() == 1)
        << primerRegistro.lines.join(u'\n').toStdString();

    quenza::test::RecordingLog segundoRegistro;
    DescargaEspejo(datos, segundoRegistro, progreso).copiar({u"/A"_s}, espejo.path());
    EXPECT_TRUE(
        segundoRegistro.lines.contains(u"BTNCOPIAR - Reanudando la descarga de f.bin desde el byte %1"_s.arg(mitad)))
        << segundoRegistro.lines.join(u'\n').toStdString();
    EXPECT_TRUE(readFile(espejo.filePath(u"A/f.bin"_s)) == contenido);
    EXPECT_EQ(filesBelow(espejo.path()), QStringList({u"A/f.bin"_s}));
    // Two downloads in all, so the first run did not try again by itself, and the second did not
    // start from 0.
    EXPECT_EQ(servicio.desplazamientos(), (QList<qint64>{0, mitad}));
}

// A service that will not go on from the offset a resumed download asks for: it sends the whole
// file again, or refuses the request. The file is fetched whole once more and is one file of the
// job, done once, with no failure counted or journalled for the attempt that could not resume.
TEST(DescargaConServicioQueNoReanuda, TheFileFetchedAgainWholeCountsOnceAndIsNoFailure) {
    struct Caso {
        const char *nombre;
        // Answers each download after the first one, which is always cut at half.
        std::function<Envio(const QByteArray &contenido, qint64 desde)> reanudacion;
    };
    // The first case ignores the offset and sends 786,432 bytes where 393,216 were still wanted.
    // The second refuses offsets above 0 but serves the whole file from 0, so the repeat can
    // succeed.
    const Caso casos[] = {
        {"sends the whole file again", [](const QByteArray &contenido, qint64) { return Envio{contenido}; }},
        {"refuses the offset",
         [](const QByteArray &contenido, qint64 desde) {
             return desde > 0 ? Envio{{}, true, true} : Envio{contenido};
         }},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QByteArray contenido = bytesAlAzar(3 * 256 * 1024);
        const qint64 mitad = contenido.size() / 2;
        ServicioDeUnArchivo servicio(contenido, [&](int pedido, qint64 desde) {
            return pedido == 0 ? Envio{contenido.left(mitad), false} : caso.reanudacion(contenido, desde);
        });
        QTemporaryDir espejo;
        quenza::transfer::DatosServicioFTP datos;
        datos.urlServicio = servicio.url();
        datos.servidor = u"ftp.example.org"_s;
        quenza::test::RecordingLog registro;
        // The first run has its own report, so its failure does not enter the job's counts.
        quenza::test::RecordingReport primera;
        DescargaEspejo(datos, registro, primera).copiar({u"/A"_s}, espejo.path()); // leaves half of the file
        // The first run logged a failed download, and the checks below demand that the second logs
        // none.
        registro.lines.clear();
        QTemporaryDir diario;
        const QDate dia(2024, 5, 6);
        quenza::JobJournal journal(diario.path(), [&] { return QDateTime(dia, QTime(8, 0)); });
        quenza::Job job(u"Copiar"_s, &journal);

        EXPECT_EQ(job.run([&](quenza::JobReport &trabajo) {
            DescargaEspejo(datos, registro, trabajo).copiar({u"/A"_s}, espejo.path());
        }),
                  quenza::JobOutcome::Done);

        EXPECT_TRUE(readFile(espejo.filePath(u"A/f.bin"_s)) == contenido);
        // The first 0 is the earlier run; the job then asks from the half and, when that fails,
        // from 0 again.
        EXPECT_EQ(servicio.desplazamientos(), (QList<qint64>{0, mitad, 0}));
        EXPECT_EQ(job.progress().filesDone, 1);
        // Bytes counted for the attempt that could not resume must be taken back, or the sum would
        // exceed the size. The 786,432 bytes are the 768,0 kB of the closing line.
        EXPECT_EQ(job.progress().bytesDone, contenido.size());
        EXPECT_TRUE(job.closingLine().startsWith(u"Copiar terminado: 1 archivos, 768,0 kB, 0 con errores"_s))
            << job.closingLine().toStdString();
        const QList<QStringList> lineas = journal.read(dia);
        ASSERT_EQ(lineas.size(), 1);
        EXPECT_EQ(lineas.at(0).value(7), u"HECHO"_s);
        EXPECT_EQ(lineas.at(0).value(5), QString::number(contenido.size()));
        // The attempt that did not resume still leaves one line of its own. The text searched for
        // stops at the bracket, so the check does not depend on what follows it in either case.
        EXPECT_EQ(registro.lines.filter(u"BTNCOPIAR - La descarga de f.bin no continuó desde el byte %1 ("_s.arg(mitad))
                      .size(),
                  1)
            << registro.lines.join(u'\n').toStdString();
        EXPECT_TRUE(registro.lines.filter(u"No se pudo descargar"_s).isEmpty())
            << registro.lines.join(u'\n').toStdString();
        EXPECT_TRUE(registro.lines.filter(u"no se reemplaza"_s).isEmpty()) << registro.lines.join(u'\n').toStdString();
    }
}
