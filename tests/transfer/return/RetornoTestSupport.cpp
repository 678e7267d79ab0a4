/*
 * Runs an FTP server over a temporary folder and keeps a session logged in to it, so a test can
 * lay out the served tree on disk, upload through the session and read the result back from disk.
 * SetUp makes both halves of the folder before it starts the server on the ftp half, then connects
 * with the endpoint the server returned. TearDown closes the session.
 */
#include "RetornoTestSupport.h"

#include <QDir>

namespace quenza::test {

void ConServidorFTP::SetUp() {
    // vsftpd as root, pyftpdlib otherwise: the return needs plain FTP only.
    const FtpServerKind tipo =
        manejadorPyftpdlib.isEmpty() ? FtpTestServer::preferredKind(FtpServerMode::Plain) : FtpServerKind::Pyftpdlib;
    QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, tipo);
    ASSERT_TRUE(carpeta.isValid());
    ASSERT_TRUE(QDir().mkpath(ftp(QString())));
    ASSERT_TRUE(QDir().mkpath(local(QString())));
    servidor.setPyftpdlibHandler(manejadorPyftpdlib);
    const FtpServerEndpoint endpoint = servidor.start(ftp(QString()), FtpServerMode::Plain, tipo);
    ftp::FtpSettings ajustes;
    ajustes.host = endpoint.host;
    ajustes.port = endpoint.port;
    ajustes.user = endpoint.user;
    ajustes.password = endpoint.password;
    ajustes.passive = true;
    // One attempt only, so a server that does not answer fails the test instead of being tried
    // again.
    ajustes.connectAttempts = 1;
    sesion.connectToServer(ajustes);
}

void ConServidorFTP::TearDown() {
    sesion.disconnectFromServer();
}

void ConServidorFTP::crearDirectoriosFTP(const QStringList &directorios) {
    for (const QString &directorio : directorios)
        ASSERT_TRUE(QDir().mkpath(ftp(directorio + QStringLiteral("/Resultados"))));
    servidor.handOverTree();
}

QString ConServidorFTP::local(const QString &relativo) const {
    // cleanPath drops the slash an empty relative path leaves, so local(QString()) ends in "local"
    // itself.
    return QDir::cleanPath(carpeta.filePath(QStringLiteral("local/") + relativo));
}

QString ConServidorFTP::ftp(const QString &relativo) const {
    return QDir::cleanPath(carpeta.filePath(QStringLiteral("ftp/") + relativo));
}

QStringList lineasCon(const QStringList &lineas, const QString &parte) {
    QStringList encontradas;
    for (const QString &linea : lineas) {
        if (linea.contains(parte))
            encontradas.append(linea);
    }
    return encontradas;
}

} // namespace quenza::test
