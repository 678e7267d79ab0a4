#pragma once

#include "OperationTestSupport.h"
#include "platform/ftp/FtpSession.h"
#include "support/ftp/FtpTestServer.h"
#include "transfer/ClienteFTPDirecto.h"
#include "transfer/ControlesRetorno.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::test {

// The main window as the return of results sees it: remembers the FTP listings it was asked to
// show and how often the FTP-mirror list was rebuilt.
class VentanaRegistrada final : public transfer::VentanaRetorno {
public:
    void mostrarListadoFTP(const QStringList &lineas) override { listados.append(lineas.join(QLatin1Char('\n'))); }
    void recargarEspejoFTP() override { ++recargasEspejo; }

    QStringList listados;
    int recargasEspejo = 0;
};

// A temporary folder with a local side (`local`) and the tree a real FTP server serves (`ftp`),
// and the window's direct FTP client logged in to that server. Skips the test when vsftpd cannot
// run here. Tests that need no server use `sinConexion`, a client that was never opened.
class ConServidorFTP : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes /<directorio>/Resultados on the server for each name.
    void crearDirectoriosFTP(const QStringList &directorios);
    // A path inside the local side.
    QString local(const QString &relativo) const;
    QString ftp(const QString &relativo) const;

    // Python code defining the `Handler` a pyftpdlib server serves with (FtpTestServer); set before
    // SetUp, it makes the server pyftpdlib.
    QString manejadorPyftpdlib;
    QTemporaryDir carpeta;
    FtpTestServer servidor;
    ftp::FtpSession sesion;
    transfer::ClienteFTPDirecto cliente{sesion};
    RecordingLog registro;
    RecordingReport progreso;
    VentanaRegistrada ventana;
};

// Lines of `lineas` that contain `parte`.
QStringList lineasCon(const QStringList &lineas, const QString &parte);

} // namespace quenza::test
