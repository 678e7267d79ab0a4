// The copy of result files into the regional tree.

#include "RetornoTestSupport.h"
#include "platform/ftp/FtpSession.h"
#include "transfer/ClienteFTPDirecto.h"
#include "transfer/ControlesRetorno.h"
#include "transfer/SubidaFTP.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::lineasCon;
using test::readFile;
using test::writeFile;

// Works on the local disk alone: results and regional tree are two folders of the same temporary
// directory, so no FTP server is needed and the tests are not skipped for lack of one.
class SubidaRegional : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(carpeta.isValid());
        controles.directorioResultados = carpeta.filePath(QStringLiteral("DEDUCCIONES/ACTIVOS"));
        // The apostrophe is there for the log, which puts paths between single quotes and has to
        // double the one inside: o''neill.
        controles.directorioRegional = carpeta.filePath(QStringLiteral("o'neill"));
        controles.mascara = QStringLiteral("*.nap;*.err;*.log");
        QDir().mkpath(controles.directorioResultados);
    }

    void resultado(const QString &nombre, const QByteArray &contenido = QByteArrayLiteral("datos")) {
        writeFile(controles.directorioResultados + QLatin1Char('/') + nombre, contenido);
    }
    QString regional(const QString &relativo) const {
        return controles.directorioRegional + QLatin1Char('/') + relativo;
    }

    ContadoresSubida subir() {
        // A new uploader for each call, but registro and progreso carry over, so a second run in
        // the same test adds to the totals of the first.
        SubidaResultados subida(controles, registro, progreso, cliente);
        return subida.subirRegional(QStringLiteral("DEDUCCIONES/ACTIVOS"));
    }

    QTemporaryDir carpeta;
    ControlesRetorno controles;
    test::RecordingLog registro;
    test::RecordingReport progreso;
    ftp::FtpSession sinConexion; // the regional copy never touches the FTP client
    // Built from sinConexion, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    ClienteFTPDirecto cliente{sinConexion};
};

// The code in the name picks the folders. MEDIC and PLEDU have one shared folder each, MEDIC and
// PED; MEDICPED goes to both; XXSURGIR goes to XXSUR under each of the four regions; NULL has no
// destination and is skipped.
TEST_F(SubidaRegional, SendsEachFileToItsSharedOrRegionFolders) {
    resultado(QStringLiteral("A120524MEDIC.nap"));
    resultado(QStringLiteral("A120524MEDICPED.nap"));
    resultado(QStringLiteral("A120524NULL.nap"));
    resultado(QStringLiteral("A120524PLEDU.nap"));
    resultado(QStringLiteral("J120524XXSURGIR.NAP")); // the mask matches in any case
    resultado(QStringLiteral("T120524XXXX.txt"));     // not in the mask

    // These counters go by source file, not by copy: XXSURGIR is one success although it is
    // written four times. The .txt file is outside the mask and is not even counted as processed.
    EXPECT_EQ(subir(), (ContadoresSubida{5, 4, 1, 0})) << registro.lines.join(u'\n').toStdString();

    EXPECT_EQ(filesBelow(controles.directorioRegional),
              (QStringList{QStringLiteral("MEDIC/A120524MEDIC.nap"), QStringLiteral("MEDIC/A120524MEDICPED.nap"),
                           QStringLiteral("PED/A120524MEDICPED.nap"), QStringLiteral("PED/A120524PLEDU.nap"),
                           QStringLiteral("REGIONAL CENTRO/XXSUR/J120524XXSURGIR.NAP"),
                           QStringLiteral("REGIONAL MAGDALENA MEDIO/XXSUR/J120524XXSURGIR.NAP"),
                           QStringLiteral("REGIONAL NORTE/XXSUR/J120524XXSURGIR.NAP"),
                           QStringLiteral("REGIONAL ORIENTE/XXSUR/J120524XXSURGIR.NAP")}));
    const QString origen = QStringLiteral("'") + controles.directorioResultados + QStringLiteral("/A120524MEDIC.nap'");
    // The closing quote is part of the literal, and only the apostrophe within the path is
    // doubled.
    const QString destino = QStringLiteral("'") + carpeta.filePath(QStringLiteral("o''neill/MEDIC/A120524MEDIC.nap'"));
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("Subiendo Archivo: A120524MEDIC.nap a las Regionales")));
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("SUBIRREGIONAL\\COPIA>Se ha copiado el Archivo ") + origen +
                                        QStringLiteral(" en su destino ") + destino + QLatin1Char('.')));
    EXPECT_EQ(registro.lines.last(),
              QStringLiteral("SUBIRREGIONAL> DEDUCCIONES/ACTIVOS: Se han procesado 5 archivos, 4 "
                             "exitosos, 1 omitidos y 0 con errores."));
    // One file of the job for each destination (MEDICPED two, the region file four) and for the
    // file without a code: the totals are what the job then does.
    EXPECT_EQ(progreso.filesTotal, 9);
    // "datos" is 5 bytes, counted once for each of the 8 copies and once for the skipped NULL
    // file, 45 in all.
    EXPECT_EQ(progreso.bytesTotal, 9 * 5);
    // 1 copy of MEDIC, 2 of MEDICPED, 1 of PLEDU and 4 of XXSURGIR.
    EXPECT_EQ(progreso.files.filter(QStringLiteral("HECHO ")).size(), 8) << progreso.files.join(u'\n').toStdString();
    EXPECT_EQ(progreso.files.filter(QStringLiteral("OMITIDO ")).size(), 1) << progreso.files.join(u'\n').toStdString();
}

TEST_F(SubidaRegional, AnEmptyFileOrANameOfNeitherShapeEndsTheList) {
    resultado(QStringLiteral("A120524XXXX.nap"));
    resultado(QStringLiteral("A120524YYYY.nap"), {});
    resultado(QStringLiteral("A120524ZZZZ.nap"));
    // XXXX is copied, the empty YYYY is counted as skipped and ends the list, and ZZZZ is not
    // reached although its name is valid.
    EXPECT_EQ(subir(), (ContadoresSubida{2, 1, 1, 0}));
    EXPECT_EQ(filesBelow(controles.directorioRegional).size(), 4); // XXXX in each region, nothing after YYYY
    // The totals hold what the run reaches: XXXX's four destinations and the empty file that ends
    // the list, so the closing line cannot read "4 de 12".
    EXPECT_EQ(progreso.filesTotal, 5);
    // Four copies of 5 bytes; the empty file adds to the number of files but not to the bytes.
    EXPECT_EQ(progreso.bytesTotal, 4 * 5);
    EXPECT_EQ(progreso.files.size(), 5) << progreso.files.join(u'\n').toStdString();

    // Both trees are removed so the second case starts afresh. The log is cleared as well, but
    // progreso is not, which is why its totals below are sums of two runs.
    QDir(controles.directorioResultados).removeRecursively();
    QDir(controles.directorioRegional).removeRecursively();
    resultado(QStringLiteral("A120524XXXX.nap"));
    // A leading B is not an accepted shape, so the list ends here and the J file after it is not
    // copied.
    resultado(QStringLiteral("B120524XXXX.nap"));
    resultado(QStringLiteral("J120524XXXX.nap"));
    registro.lines.clear();
    EXPECT_EQ(subir(), (ContadoresSubida{2, 1, 1, 0}));
    // The log has no line for the B file, though the counters and the job both hold it as skipped.
    EXPECT_TRUE(lineasCon(registro.lines, QStringLiteral("B120524")).isEmpty());
    // Each run adds four region copies and the one file that ends its list.
    EXPECT_EQ(progreso.filesTotal, 5 + 5);
    EXPECT_EQ(progreso.files.size(), 5 + 5);
}

TEST_F(SubidaRegional, AnExistingDestinationIsKeptOrReplacedAsTheOverwriteBoxSays) {
    resultado(QStringLiteral("A120524MEDIC.nap"), QByteArrayLiteral("nuevo"));
    // The copy has to find this folder by ignoring case. Otherwise, where file names are
    // case-sensitive, it would make a second folder, MEDIC, and leave this file alone.
    const QString destino = regional(QStringLiteral("medic/A120524MEDIC.nap")); // the folder in another case
    writeFile(destino, QByteArrayLiteral("viejo"));

    controles.sobrescribir = false;
    // A destination that is kept still counts as a success, not as skipped; the log line tells it
    // apart from a copy.
    EXPECT_EQ(subir(), (ContadoresSubida{1, 1, 0, 0}));
    EXPECT_EQ(readFile(destino), QByteArrayLiteral("viejo"));
    EXPECT_EQ(lineasCon(registro.lines, QStringLiteral("SUBIRREGIONAL\\COPIA>El archivo ")).size(), 1);

    // The same run again with the box ticked: the counters are equal, so only the content and the
    // log line show the replacement.
    controles.sobrescribir = true;
    EXPECT_EQ(subir(), (ContadoresSubida{1, 1, 0, 0}));
    EXPECT_EQ(readFile(destino), QByteArrayLiteral("nuevo"));
    EXPECT_EQ(lineasCon(registro.lines, QStringLiteral("SUBIRREGIONAL\\COPIA>Se ha sobreescrito el Archivo ")).size(),
              1);
    // A single file after both runs: the existing folder was used and no temporary copy was left
    // beside the target.
    EXPECT_EQ(filesBelow(controles.directorioRegional), QStringList{QStringLiteral("medic/A120524MEDIC.nap")});
}

TEST_F(SubidaRegional, AReplacementThatCannotBeCompletedLeavesTheDestinationAsItWas) {
    resultado(QStringLiteral("A120524MEDIC.nap"));
    // A folder in the destination's place: the new copy cannot take it.
    writeFile(regional(QStringLiteral("MEDIC/A120524MEDIC.nap/dentro.txt")), QByteArrayLiteral("guardado"));

    // MEDIC has one destination, so when that copy fails the whole file counts as an error.
    EXPECT_EQ(subir(), (ContadoresSubida{1, 0, 0, 1}));
    EXPECT_EQ(lineasCon(registro.lines, QStringLiteral("SUBIRREGIONAL\\COPIA>No se copió el Archivo ")).size(), 1);
    EXPECT_EQ(readFile(regional(QStringLiteral("MEDIC/A120524MEDIC.nap/dentro.txt"))), QByteArrayLiteral("guardado"));
    EXPECT_EQ(filesBelow(controles.directorioRegional),
              QStringList{QStringLiteral("MEDIC/A120524MEDIC.nap/dentro.txt")}); // no temporary copy left
}

TEST_F(SubidaRegional, ARegionFolderThatCannotBeMadeIsReportedAndTheOthersServed) {
    resultado(QStringLiteral("A120524XXXX.nap"));
    // With a plain file under the region's name, the folder REGIONAL NORTE/XXXX cannot be created
    // below it.
    writeFile(regional(QStringLiteral("REGIONAL NORTE")), QByteArrayLiteral("un archivo, no una carpeta"));

    // Three of the four regions receive the file, which is enough for it to count as successful;
    // the region left out shows only in the log.
    EXPECT_EQ(subir(), (ContadoresSubida{1, 1, 0, 0}));
    EXPECT_TRUE(registro.lines.contains(QStringLiteral("No es posible Acceder al Directorio REGIONAL NORTE/XXXX")));
    // Three copies plus the file that blocked the fourth, still in its place and not replaced by a
    // folder.
    EXPECT_EQ(filesBelow(controles.directorioRegional),
              (QStringList{QStringLiteral("REGIONAL CENTRO/XXXX/A120524XXXX.nap"),
                           QStringLiteral("REGIONAL MAGDALENA MEDIO/XXXX/A120524XXXX.nap"),
                           QStringLiteral("REGIONAL NORTE"), QStringLiteral("REGIONAL ORIENTE/XXXX/A120524XXXX.nap")}));
}

} // namespace
} // namespace quenza::transfer
