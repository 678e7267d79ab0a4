#pragma once

#include "host/HostWindow.h"
#include "support/UsoReal.h"
#include "support/appserver/ModuleServer.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class QPlainTextEdit;

namespace quenza::test {

// The module as a person meets it: loaded through its exported entry point into the host's frame,
// signed on to the application server (in process, on a temporary SQLite home) as ANA on company 1,
// whose transfer settings point at the trees of a temporary folder. Every dialog that opens is the
// real one; nothing answers in a person's place.
class VentanaEnHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The company's transfer settings (FTP server, port, user, password) and the address of the
    // file-transfer service; call before cargar().
    void sembrar(const QString &servidorFtp, int puertoFtp, const QString &usuario, const QString &contrasena,
                 const QString &urlServicio);
    // Loads the module into the host's frame and waits until its window is shown.
    void cargar();

    QWidget &ventana() const { return *m_host->moduleWindow(); }
    QString ruta(const QString &relativa) const { return m_arbol.filePath(relativa); }
    // The lines of a memo without their date and time prefix.
    static QStringList mensajes(const QPlainTextEdit *memo);
    // The first column of the first row of a query straight on the application server's database.
    int contar(const QString &sql) const;
    // Errors reported since the test began, one a line.
    QString erroresNuevos() const;

    QTemporaryDir m_arbol;
    ModuleServer m_servidor;
    std::unique_ptr<host::HostWindow> m_host;
    QString m_filtroHost; // load argument 8, as the host hands it over
    QStringList m_fallosHost;
    qsizetype m_erroresAntes = 0;
};

} // namespace quenza::test
