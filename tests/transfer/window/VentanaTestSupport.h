#pragma once

#include "support/ScriptedPrompts.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"
#include "module/DVaZeduv.h"
#include "transfer/UVaZeduv.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace quenza::test {

// The main window signed on to the real application server as user ANA on company 1, whose
// NM_COTRA row points at folders of a temporary tree. Prompts a test does not script fail it.
class VentanaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The company's transfer settings: the demo row (advanced parameters, password "clave-ftp",
    // encryption on), then `ajustes` as an UPDATE's SET list when given.
    void sembrarNmCotra(const QString &ajustes = {});
    // The company's file-transfer service address (WES_URLU).
    void sembrarServicio(const QString &url);
    TFrmVaZeduv &mostrar();

    // Errors shown since the test began, "[kind] message" one a line.
    QString erroresNuevos() const;
    // The lines of a memo without their date and time prefix.
    static QStringList mensajes(const QString &textoMemo);

    QTemporaryDir m_carpeta;
    ModuleServer m_servidor;
    ScriptedPrompts m_inesperados;
    std::optional<ScopedPrompts> m_estrictos;
    std::unique_ptr<TDtmVaZeduv> m_datos;
    std::unique_ptr<TFrmVaZeduv> m_ventana;
    qsizetype m_erroresAntes = 0;
};

} // namespace quenza::test

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out) {
    *out << '[' << texts.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE
