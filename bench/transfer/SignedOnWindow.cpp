/*
 * Signs a user on inside the benchmark process and opens the main window. The constructor stores
 * the transfer settings, fills the session context, then creates the data module and the window,
 * joined by one connection. The context and DtmVaZeduv are shared by the whole process, so only
 * one instance may live at a time.
 */
#include "SignedOnWindow.h"

#include "appserver/Admin.h"
#include "appserver/ServerConfig.h"
#include "module/DVaZeduv.h"
#include "module/VEvUvada.h"
#include "support/appserver/ModuleServer.h"
#include "transfer/UVaZeduv.h"

#include <QDir>
#include <QFile>

namespace quenza::bench {

SignedOnWindow::SignedOnWindow(const QString &folder)
    : m_servidor(std::make_unique<test::ModuleServer>()) {
    appserver::Admin::DemoSettings demo;
    demo.folder = folder;
    demo.ftpHost = QStringLiteral("ftp.example.org");
    demo.ftpUser = QStringLiteral("transfer");
    demo.ftpPassword = QStringLiteral("clave-ftp");
    for (const char *arbol : {"Espejo", "Regional", "Clasificacion"})
        QDir().mkpath(folder + QLatin1Char('/') + QString::fromLatin1(arbol));
    appserver::Admin(appserver::ServerConfig::load(appserver::ServerConfig::defaultFilePath()),
                     test::ModuleServer::Profile)
        .setTransferSettings(1, demo);

    ArgumentosCarga argumentos;
    argumentos.TipoConexion = QStringLiteral("NET");
    argumentos.DatoLogin1 = test::ModuleServer::Profile;
    argumentos.CodigoUsuario = QStringLiteral("ANA");
    argumentos.DatoLogin3 = QStringLiteral("clave-ana");
    argumentos.EmpresaTipoUsuario = QStringLiteral("1CSS");
    argumentos.VersionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
    ContextoSesion &contexto = ContextoSesion::instancia();
    // Starts from a blank context, so that nothing of an earlier session carries over.
    contexto = ContextoSesion();
    contexto.AsignarArgumentosCarga(argumentos);
    // As the module's load does: the data module first, attached to the window's connection.
    m_datos = std::make_unique<TDtmVaZeduv>();
    DtmVaZeduv = m_datos.get();
    m_ventana = std::make_unique<TFrmVaZeduv>();
    DtmVaZeduv->AsignarServidorRemoto(m_ventana->DCOMCnction);
    m_ventana->show();
}

SignedOnWindow::~SignedOnWindow() {
    // The window goes while the data module still exists; m_servidor, declared first, is destroyed
    // last, after this body.
    m_ventana.reset();
    DtmVaZeduv = nullptr;
    m_datos.reset();
}

QString SignedOnWindow::errors() const {
    // An unset variable or an unreadable file gives an empty string, just as an empty log does.
    QFile log(qEnvironmentVariable("QUENZA_ERROR_LOG"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace quenza::bench
