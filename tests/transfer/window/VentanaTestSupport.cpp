/*
 * Builds and dismantles the main window for tests that run against a real application server.
 * SetUp clears the settings rows and the configuration file; a test then seeds the rows it needs
 * and calls mostrar() last, because the window reads them while it is being set up. The data
 * module is created before the window and outlives it. Errors accumulate over the whole test
 * program, so a mark taken in SetUp separates this test's errors from earlier ones.
 */
#include "VentanaTestSupport.h"

#include "appserver/Admin.h"
#include "appserver/ServerConfig.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "transfer/ConfiguracionTransferencia.h"

#include <QDir>
#include <QFile>

namespace quenza::test {

void VentanaTest::SetUp() {
    ASSERT_TRUE(m_carpeta.isValid());
    Application::instance().resetTerminate();
    Application::instance().setErrorHandler({});
    m_erroresAntes = shownErrors().size();
    m_estrictos.emplace(m_inesperados);
    // The database lives as long as the test program; every test starts without settings rows.
    m_servidor.run(QStringLiteral("DELETE FROM NM_COTRA"));
    m_servidor.run(QStringLiteral("DELETE FROM Gn_WEBSE"));
    QFile::remove(transfer::rutaArchivoConfiguracion());
}

void VentanaTest::TearDown() {
    // The window goes before the data module, and the global pointer is cleared before its object
    // is destroyed.
    m_ventana.reset();
    DtmVaZeduv = nullptr;
    m_datos.reset();
    m_estrictos.reset();
    Application::instance().setErrorHandler({});
    Application::instance().resetTerminate();
}

void VentanaTest::sembrarNmCotra(const QString &ajustes) {
    appserver::Admin::DemoSettings demo;
    demo.folder = m_carpeta.path();
    demo.ftpHost = QStringLiteral("ftp.example.org");
    demo.ftpPort = 2121;
    demo.ftpUser = QStringLiteral("transfer");
    demo.ftpPassword = QStringLiteral("clave-ftp");
    // These folders must exist before the settings are loaded, since a directory list refuses a
    // missing one.
    for (const char *arbol : {"Espejo", "Regional", "Clasificacion"})
        ASSERT_TRUE(QDir().mkpath(m_carpeta.filePath(QString::fromLatin1(arbol))));
    appserver::Admin admin(appserver::ServerConfig::load(appserver::ServerConfig::defaultFilePath()),
                           ModuleServer::Profile);
    admin.setTransferSettings(1, demo);
    // The text enters the statement as it stands, so string values bring their own quotes: 'NULL'
    // is a text, NULL an empty column.
    if (!ajustes.isEmpty())
        m_servidor.run(QStringLiteral("UPDATE NM_COTRA SET ") + ajustes + QStringLiteral(" WHERE COD_EMPR = 1"));
}

void VentanaTest::sembrarServicio(const QString &url) {
    m_servidor.run(QStringLiteral("INSERT INTO Gn_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, "
                                  "WES_SERV, WES_PEUR) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 'F', '%1', "
                                  "'SFTPServiceManager', '/SFTPServiceManager.svc')")
                       .arg(url));
}

TFrmVaZeduv &VentanaTest::mostrar() {
    ArgumentosCarga argumentos;
    argumentos.TipoConexion = QStringLiteral("NET");
    argumentos.DatoLogin1 = ModuleServer::Profile;
    argumentos.CodigoUsuario = QStringLiteral("ANA");
    argumentos.DatoLogin3 = QStringLiteral("clave-ana");
    argumentos.EmpresaTipoUsuario = QStringLiteral("1CSS");
    argumentos.VersionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
    ContextoSesion &contexto = ContextoSesion::instancia();
    // The context is a singleton; assigning a new one drops the previous test's session.
    contexto = ContextoSesion();
    contexto.AsignarArgumentosCarga(argumentos);
    // As the load does: the data module first, attached to the window's connection.
    m_datos = std::make_unique<TDtmVaZeduv>();
    DtmVaZeduv = m_datos.get();
    m_ventana = std::make_unique<TFrmVaZeduv>();
    DtmVaZeduv->AsignarServidorRemoto(m_ventana->DCOMCnction);
    m_ventana->show();
    return *m_ventana;
}

QString VentanaTest::erroresNuevos() const {
    QStringList textos;
    for (const ShownError &error : shownErrors().mid(m_erroresAntes))
        textos.append(QStringLiteral("[%1] %2").arg(error.kind, error.message));
    return textos.join(QLatin1Char('\n'));
}

QStringList VentanaTest::mensajes(const QString &textoMemo) {
    QStringList resultado;
    for (const QString &linea : textoMemo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only a colon followed by a tab ends the stamp, so "10:15:00:\tuno" gives "uno". A line
        // without that pair is kept whole.
        const qsizetype separador = linea.indexOf(QStringLiteral(":\t"));
        resultado.append(separador < 0 ? linea : linea.mid(separador + 2));
    }
    return resultado;
}

} // namespace quenza::test
