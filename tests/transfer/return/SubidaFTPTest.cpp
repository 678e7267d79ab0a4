// The upload of result files to the FTP server, against a real server.

#include "RetornoTestSupport.h"
#include "platform/Errors.h"
#include "transfer/SubidaFTP.h"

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
        if (IsSkipped() || HasFatalFailure())
            return;
        controles.directorioResultados = local(QStringLiteral("DEDUCCIONES/ACTIVOS"));
        controles.mascara = QStringLiteral("*.nap;*.err;*.log");
    }

    void resultado(const QString &nombre, const QByteArray &contenido) {
        writeFile(controles.directorioResultados + QLatin1Char('/') + nombre, contenido);
    }
    ContadoresSubida subir(ClienteFTP &con) {
        SubidaResultados subida(controles, registro, progreso, con);
        return subida.subirFTP(QStringLiteral("DEDUCCIONES/ACTIVOS"));
    }

    ControlesRetorno controles;
};

TEST_F(SubidaFTP, UploadsIntoTheResultsFolderOfEachCodeAndCountsEveryOutcome) {
    crearDirectoriosFTP({QStringLiteral("XXXX"), QStringLiteral("XXSUR")});
    ASSERT_TRUE(QDir().mkpath(ftp(QStringLiteral("XXGIR")))); // without its "Resultados" folder
    servidor.handOverTree();
    writeFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap")), "anterior");
    servidor.handOverTree();
    resultado(QStringLiteral("A120524NULL.nap"), "n");
    resultado(QStringLiteral("A120524XXGIR.nap"), "g");
    resultado(QStringLiteral("A120524XXSURGIR.nap"), "sur");
    resultado(QStringLiteral("A120524XXXX.nap"), "xxxx");
    resultado(QStringLiteral("A120524YYYY.nap"), "y");
    resultado(QStringLiteral("A120524ZERO.nap"), {});

    EXPECT_EQ(subir(cliente), (ContadoresSubida{6, 2, 2, 2})) << registro.lines.join(u'\n').toStdString();

    EXPECT_EQ(readFile(ftp(QStringLiteral("XXXX/Resultados/A120524XXXX.nap"))), "xxxx"); // replaced
    EXPECT_EQ(readFile(ftp(QStringLiteral("XXSUR/Resultados/A120524XXSURGIR.nap"))), "sur");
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
    EXPECT_EQ(sesion.currentDirectory(), QStringLiteral("/"));
}

TEST_F(SubidaFTP, ANameOfNeitherShapeOrTooShortEndsTheList) {
    crearDirectoriosFTP({QStringLiteral("XXXX")});
    resultado(QStringLiteral("resumen.log"), "r");
    resultado(QStringLiteral("S120524XXXX.nap"), "s");
    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 0, 1, 0}));
    EXPECT_EQ(registro.lines.first(), QStringLiteral("Subiendo Archivo: resumen.log al FTP"));
    EXPECT_TRUE(lineasCon(registro.lines, QStringLiteral("S120524")).isEmpty());

    QDir(controles.directorioResultados).removeRecursively();
    resultado(QStringLiteral("A12XX.nap"), "corto");
    resultado(QStringLiteral("S120524XXXX.nap"), "s");
    EXPECT_EQ(subir(cliente), (ContadoresSubida{1, 0, 1, 0}));
    EXPECT_TRUE(filesBelow(ftp(QString())).isEmpty());
}

TEST(SubidaFTPSinConexion, AClientThatIsNotOpenEndsTheRunBeforeAnythingIsLogged) {
    QTemporaryDir carpeta;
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
