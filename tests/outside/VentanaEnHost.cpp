/*
 * Runs the module inside a real host window for each test. SetUp prepares the temporary tree,
 * sembrar writes the settings and database rows the module works from, cargar opens the window and
 * signs on, and TearDown closes it. Failures the host reports gather in m_fallosHost and are
 * checked at the end; errors shown to the user are counted from a mark taken in SetUp, so one test
 * does not answer for another's.
 */
#include "VentanaEnHost.h"

#include "appserver/Admin.h"
#include "appserver/ServerConfig.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace quenza::test {

void VentanaEnHost::SetUp() {
    ASSERT_TRUE(m_arbol.isValid());
    // The list of shown errors outlasts a single test. With 3 entries here and 5 later,
    // erroresNuevos returns only the last 2.
    m_erroresAntes = shownErrors().size();
    // Menus and combo boxes open at once: a test clicks what a person sees.
    for (Qt::UIEffect efecto : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(efecto, false);
    for (const char *carpeta : {"Espejo", "Regional", "EspejoRegional", "Clasificacion"})
        ASSERT_TRUE(QDir().mkpath(ruta(QString::fromLatin1(carpeta))));
}

void VentanaEnHost::TearDown() {
    // The host is null when a test ends before cargar. It is destroyed here rather than with the
    // fixture because its callback writes to m_fallosHost, a member declared later and therefore
    // destroyed earlier.
    if (m_host) {
        m_host->close();
        m_host.reset();
    }
    // Checked after closing, so that failures reported during the close count too.
    EXPECT_TRUE(m_fallosHost.isEmpty()) << m_fallosHost.join(QLatin1Char('\n')).toStdString();
}

void VentanaEnHost::sembrar(const QString &servidorFtp, int puertoFtp, const QString &usuario,
                            const QString &contrasena, const QString &urlServicio) {
    appserver::Admin::DemoSettings ajustes;
    ajustes.folder = m_arbol.path();
    ajustes.ftpHost = servidorFtp;
    ajustes.ftpPort = puertoFtp;
    ajustes.ftpUser = usuario;
    ajustes.ftpPassword = contrasena;
    appserver::Admin admin(appserver::ServerConfig::load(appserver::ServerConfig::defaultFilePath()),
                           ModuleServer::Profile);
    admin.setTransferSettings(1, ajustes);
    // The database lives as long as the test program, which may run several tests.
    for (const char *tabla : {"Gn_WEBSE", "GN_DDIGI", "GN_DIGIF", "GN_NOTAS"})
        m_servidor.run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(tabla));
    m_servidor.run(QStringLiteral("INSERT INTO Gn_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, "
                                  "WES_SERV, WES_PEUR) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 'F', '%1', "
                                  "'SFTPServiceManager', '/SFTPServiceManager.svc')")
                       .arg(urlServicio));
    // Two rows work together through COD_VARI: this one ties NMRUTFTP to the program ZVAZEDUV, the
    // next gives it the value "/".
    m_servidor.run(QStringLiteral("INSERT INTO GN_DDIGI (ACT_USUA, ACT_HORA, ACT_ESTA, COD_PROG, COD_VARI) "
                                  "VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 'ZVAZEDUV', 'NMRUTFTP')"));
    m_servidor.run(QStringLiteral("INSERT INTO GN_DIGIF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_VARI, EMP_VARI, PAI_VARI, "
                                  "DES_VARI, VAL_VARI) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 'NMRUTFTP', 0, 0, "
                                  "'Carpeta raíz de las interfaces', '/')"));
}

void VentanaEnHost::cargar() {
    m_host = std::make_unique<host::HostWindow>([this](const QString &fallo) { m_fallosHost.append(fallo); });
    m_host->resize(1024, 768);
    m_host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    host::SessionTexts textos;
    textos.tipoConexion = QStringLiteral("NET");
    textos.datoLogin1 = ModuleServer::Profile;
    textos.codigoUsuario = QStringLiteral("ANA");
    textos.datoLogin3 = QStringLiteral("clave-ana");
    textos.empresaTipoUsuario = QStringLiteral("1CSS");
    // Read once here, so a test that wants a filter sets m_filtroHost before calling cargar.
    textos.filtroRegistros = m_filtroHost;
    textos.versionFecha = QStringLiteral("7.2.1;12/03/2014 10:15:00");
    // An ASSERT only leaves this method, not the test. Callers wrap cargar in
    // ASSERT_NO_FATAL_FAILURE, otherwise they would go on with a null window.
    ASSERT_TRUE(m_host->loadModule(builtLibrary(QStringLiteral("libZVaZeduv.so")), textos))
        << m_fallosHost.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(m_host->moduleWindow(), nullptr);
    QUENZA_EXPECT_EVENTUALLY(ventana().isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    ASSERT_EQ(erroresNuevos(), QString());
}

QStringList VentanaEnHost::mensajes(const QPlainTextEdit *memo) {
    QStringList resultado;
    if (!memo)
        return resultado;
    for (const QString &linea : memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first colon followed by a tab ends the prefix: in "10:15:\tHola" it is found at 5
        // and the text from 7 on, "Hola", is kept. A line without it stays whole.
        const qsizetype separador = linea.indexOf(QStringLiteral(":\t"));
        resultado.append(separador < 0 ? linea : linea.mid(separador + 2));
    }
    return resultado;
}

int VentanaEnHost::contar(const QString &sql) const {
    // Stays -1 when the database does not open, the query fails or there is no row. A NULL value
    // gives 0.
    int resultado = -1;
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which Qt requires to be called with no handle still in use.
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba-contar"));
        base.setDatabaseName(m_servidor.databaseFile());
        if (base.open()) {
            QSqlQuery consulta(base);
            if (consulta.exec(sql) && consulta.next())
                resultado = consulta.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prueba-contar"));
    return resultado;
}

QString VentanaEnHost::erroresNuevos() const {
    QStringList textos;
    for (const ShownError &error : shownErrors().mid(m_erroresAntes))
        textos.append(QStringLiteral("[%1] %2").arg(error.kind, error.message));
    return textos.join(QLatin1Char('\n'));
}

} // namespace quenza::test
