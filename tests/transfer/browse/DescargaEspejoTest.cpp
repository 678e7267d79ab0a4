#include "transfer/DescargaEspejo.h"

#include "OperationTestSupport.h"
#include "ServiceFixture.h"

#include "platform/Errors.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using quenza::test::filesBelow;
using quenza::test::readFile;
using quenza::test::writeFile;
using quenza::transfer::DescargaEspejo;
using namespace Qt::StringLiterals;

namespace {

const QString verificando = u"BTNCONECTAR - Verificando Servicio de Transferencia de Archivos..."_s;
const QString servicioOK = u"BTNCONECTAR - Servicio de Transferencia de Archivos OK..."_s;

class DescargaConServicio : public quenza::test::FtpServiceTest {
protected:
    void SetUp() override {
        FtpServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_espejo.isValid());
    }

    void copiar(const QStringList &lista, const QString &espejo) {
        DescargaEspejo descarga(datos(), m_log, m_progreso);
        descarga.copiar(lista, espejo);
    }

    QString espejo(const QString &relativo = {}) const {
        return relativo.isEmpty() ? m_espejo.path() : m_espejo.filePath(relativo);
    }

    QTemporaryDir m_espejo;
    quenza::test::RecordingLog m_log;
    quenza::test::RecordingReport m_progreso;
};

} // namespace

TEST_F(DescargaConServicio, CopyMirrorsEachListedDirectoryWithoutDescendingAndReplacesLocalFiles) {
    serve(u"A/a1.txt"_s, "nuevo a1");
    serve(u"A/vacio.txt"_s, QByteArray());
    serve(u"A/B/b1.txt"_s, "b1");
    serve(u"A/B/C/c1.txt"_s, "no se copia");
    startServers();
    writeFile(espejo(u"A/a1.txt"_s), "viejo");

    copiar({u"/A"_s, u"/A/B"_s}, espejo());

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
    EXPECT_EQ(m_progreso.filesTotal, 3);
    EXPECT_EQ(m_progreso.files.size(), 3);
    EXPECT_EQ(m_progreso.bytesDone, 10); // "nuevo a1" and "b1"
}

TEST_F(DescargaConServicio, FileThatCannotBeWrittenEndsItsDirectoryAndTheNextIsProcessed) {
    serve(u"A/a1.txt"_s, "a1");
    serve(u"B/b1.txt"_s, "b1");
    startServers();
    QDir().mkpath(espejo(u"A/a1.txt"_s)); // a folder where the file is to go

    copiar({u"/A"_s, u"/B"_s}, espejo());

    const qsizetype changedirA = m_log.lines.indexOf(u"FTP SERVER-CHANGEDIR../A"_s);
    ASSERT_GE(changedirA, 0) << m_log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(m_log.lines.at(changedirA + 1).contains(u"a1.txt"_s)) << m_log.lines.at(changedirA + 1).toStdString();
    EXPECT_EQ(m_log.lines.at(changedirA + 2), u"BTNCOPIAR - Procesando directorio: /B"_s);
    EXPECT_EQ(m_log.lines.last(), u"FTP SERVER-CHANGEDIR OK...."_s);
    EXPECT_EQ(readFile(espejo(u"B/b1.txt"_s)), QByteArray("b1"));
}

TEST_F(DescargaConServicio, NamesThatWouldLeaveTheMirrorAreRefusedWithALogLine) {
    serve(u"A/mal\\nombre.txt"_s, "fuera");
    serve(u"A/bien.txt"_s, "dentro");
    startServers();
    const QString mirror = espejo(u"espejo"_s);
    QDir().mkpath(mirror);

    copiar({u"/A"_s, u"/../fuera"_s, u"/A/.."_s}, mirror);

    EXPECT_TRUE(m_log.lines.contains(u"BTNCOPIAR - Nombre de archivo no válido, no se escribe: mal\\nombre.txt"_s))
        << m_log.lines.join(u'\n').toStdString();
    for (const QString &path : {u"/../fuera"_s, u"/A/.."_s}) {
        const qsizetype procesando = m_log.lines.indexOf(u"BTNCOPIAR - Procesando directorio: "_s + path);
        ASSERT_GE(procesando, 0);
        EXPECT_EQ(m_log.lines.at(procesando + 1),
                  u"BTNCOPIAR - Directorio remoto no válido, no se copia fuera del espejo: "_s + path);
    }
    EXPECT_EQ(filesBelow(espejo()), QStringList({u"espejo/A/bien.txt"_s}));
}

TEST(DescargaSinServicio, EmptyListAndMissingMirrorAreReportedBeforeAnyRequest) {
    quenza::test::RecordingLog log;
    quenza::test::RecordingReport progreso;
    DescargaEspejo descarga({}, log, progreso);

    descarga.copiar({}, QString());
    EXPECT_EQ(log.lines, QStringList({u"BTNCOPIAR - No existen sub-directorios en esta localización FTP."_s,
                                      u"BTNCOPIAR - Cantidad de directorios: 1"_s}));

    log.clear();
    QTemporaryDir carpeta;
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
    quenza::JobJournal journal(espejo(u"diario"_s), [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 0)); });
    std::chrono::steady_clock::time_point ahora{};
    quenza::Job *trabajo = nullptr;
    quenza::Job job(
        u"Copiar"_s, &journal,
        [&] {
            if (trabajo->progress().bytesDone > 0)
                trabajo->cancel();
        },
        [&] { return ahora += quenza::Job::reportInterval; });
    trabajo = &job;

    EXPECT_EQ(
        job.run([&](quenza::JobReport &report) { DescargaEspejo(datos(), m_log, report).copiar({u"/A"_s}, espejo()); }),
        quenza::JobOutcome::Cancelled);

    EXPECT_EQ(filesBelow(espejo(u"A"_s)), QStringList{u"grande.bin"_s});
    EXPECT_EQ(readFile(espejo(u"A/grande.bin"_s)), QByteArray("vieja"));
    const QList<QStringList> lineas = journal.read(QDate(2024, 5, 6));
    ASSERT_EQ(lineas.size(), 1);
    EXPECT_EQ(lineas.at(0).at(2), u"descarga"_s);
    EXPECT_EQ(lineas.at(0).at(7), u"CANCELADO"_s);
}

} // namespace
