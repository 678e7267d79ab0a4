#include "platform/LibraryLoader.h"
#include "suite/ZOpError.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What the error dialog showed, read while it was up.
struct ShownDialog {
    bool shown = false;
    QString caption;
    QString kind;
    QString message;
    QString detail;
    QWidget *parent = nullptr;
};

// Calls PGnMostrarError and, once its dialog runs, reads the dialog and closes it with "Aceptar".
ShownDialog showError(uintptr_t window, const char16_t *title, const char16_t *kind, int32_t helpContext,
                      const ZOpErrorInfo *error, const QString &screenshot = {}) {
    // Kept loaded, as the process form keeps it: texts the dialog showed may point into it.
    static const quenza::Library library =
        quenza::Library::load(quenza::test::builtLibrary(QStringLiteral("libZOpError.so")));
    const auto show = library.resolve<ZOpMostrarErrorFunction>("PGnMostrarError");
    // These tests close the dialog themselves, so it may open also in an unattended run.
    const QByteArray unattended = qgetenv("QUENZA_UNATTENDED");
    const bool wasUnattended = qEnvironmentVariableIsSet("QUENZA_UNATTENDED");
    qunsetenv("QUENZA_UNATTENDED");
    ShownDialog seen;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        seen.shown = true;
        seen.caption = dialog->windowTitle();
        seen.kind = dialog->findChild<QLabel *>(QStringLiteral("LblTipo"))->text();
        seen.message = dialog->findChild<QLabel *>(QStringLiteral("LblMensaje"))->text();
        seen.detail = dialog->findChild<QLabel *>(QStringLiteral("LblClase"))->text();
        seen.parent = dialog->parentWidget();
        if (!screenshot.isEmpty())
            dialog->grab().save(quenza::test::buildDir() + QLatin1Char('/') + screenshot);
        dialog->findChild<QPushButton *>(QStringLiteral("BtnAceptar"))->click();
    });
    show(window, title, kind, helpContext, error);
    if (wasUnattended)
        qputenv("QUENZA_UNATTENDED", unattended);
    return seen;
}

TEST(ZOpError, ShowsTheTitleKindAndMessageOverTheGivenWindow) {
    QWidget window;
    window.show();
    const ZOpErrorInfo error{u"No se pudo leer la tabla NM_COTRA:\nconexión perdida", u"quenza::DatabaseError"};
    const ShownDialog seen = showError(uintptr_t(window.winId()), u"Transferencia de Archivos", u"D", 0, &error,
                                       QStringLiteral("screenshot-error-dialog.png"));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("Transferencia de Archivos"));
    EXPECT_EQ(seen.kind, QStringLiteral("Tipo D: Error de base de datos"));
    EXPECT_EQ(seen.message, QStringLiteral("No se pudo leer la tabla NM_COTRA:\nconexión perdida"));
    EXPECT_EQ(seen.detail, QStringLiteral("Clase: quenza::DatabaseError"));
    EXPECT_EQ(seen.parent, &window);
}

TEST(ZOpError, AnErrorWithoutObjectOrWindowIsStillShown) {
    const ShownDialog seen = showError(0, nullptr, u"G", 12, nullptr);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("QUENZA HCM"));
    EXPECT_EQ(seen.kind, QStringLiteral("Tipo G: Error general"));
    EXPECT_EQ(seen.message, QString());
    EXPECT_EQ(seen.detail, QStringLiteral("Contexto de ayuda: 12"));
    EXPECT_EQ(seen.parent, nullptr);
}

// The module's errors break their lines with a lone CR (the search criterion under the reason).
TEST(ZOpError, ALoneCarriageReturnBreaksTheLine) {
    const ZOpErrorInfo error{u"Columna desconocida\rCriterio de Busqueda :\rSELECT 1", u"quenza::Error"};
    const ShownDialog seen = showError(0, u"Transferencia de Archivos", u"D", 0, &error);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message, QStringLiteral("Columna desconocida\nCriterio de Busqueda :\nSELECT 1"));
}

} // namespace
