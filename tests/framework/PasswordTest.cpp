/*
 * Drives the password dialog through keystrokes, direct text and button clicks, and checks what it
 * enables, refuses and hands over. The length of the first entry decides whether the second is
 * open; accepting compares both texts and either raises an error or closes the dialog with a
 * result. The password is then fetched with takePassword, which yields it a single time. Each test
 * builds its own dialog, so no text carries over, but the application's error handler is shared
 * and has to be cleared again.
 */
#include "framework/UPasswrd.h"
#include "platform/Application.h"
#include "platform/Errors.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);

// Asks for the Disabled colour group by name, so the answer does not depend on whether the entry
// is enabled at the moment of the call.
QColor background(const QLineEdit *entry) {
    return entry->palette().color(QPalette::Disabled, QPalette::Base);
}

TEST(PasswordDialog, TheConfirmationOpensFromTheEighthCharacter) {
    TFrmPasswrd dialog;
    EXPECT_FALSE(dialog.EdtPassFin->isEnabled());
    EXPECT_EQ(background(dialog.EdtPassFin), Silver);
    EXPECT_EQ(dialog.EdtPassIni->echoMode(), QLineEdit::Password);

    QTest::keyClicks(dialog.EdtPassIni, QStringLiteral("1234567"));
    EXPECT_FALSE(dialog.EdtPassFin->isEnabled());
    QTest::keyClicks(dialog.EdtPassIni, QStringLiteral("8"));
    EXPECT_TRUE(dialog.EdtPassFin->isEnabled());
    EXPECT_NE(background(dialog.EdtPassFin), Silver);
    // Going back from eight characters to seven closes the confirmation again, so the length is
    // checked on every edit and not just while the text grows.
    QTest::keyClick(dialog.EdtPassIni, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.EdtPassFin->isEnabled());
    EXPECT_EQ(background(dialog.EdtPassFin), Silver);
}

TEST(PasswordDialog, RefusesDifferentOrShortTexts) {
    // The last row is both short and different and gets the mismatch message, so equality is
    // decided before length.
    const struct {
        const char *name;
        const char16_t *first;
        const char16_t *second;
        const char16_t *message;
    } cases[] = {
        {"equal but short", u"1234567", u"1234567", u"La longitud de la contraseña debe ser minimo de 8 caracteres"},
        {"different and long", u"clave-larga", u"clave-largo", u"Las contraseñas no coinciden por favor verifique..."},
        {"different and short", u"abc", u"abd", u"Las contraseñas no coinciden por favor verifique..."},
    };
    for (const auto &testCase : cases) {
        TFrmPasswrd dialog;
        dialog.EdtPassIni->setText(QString::fromUtf16(testCase.first));
        dialog.EdtPassFin->setText(QString::fromUtf16(testCase.second));
        try {
            // Called directly so that the exception reaches this catch; when the button is clicked
            // instead, the error goes to the application's handler.
            dialog.BitBtnAceptarClick();
            ADD_FAILURE() << testCase.name << ": accepted";
        } catch (const quenza::Error &error) {
            EXPECT_EQ(error.message(), QString::fromUtf16(testCase.message)) << testCase.name;
        }
        EXPECT_EQ(dialog.result(), 0) << testCase.name;
        // The entries stay as typed.
        EXPECT_EQ(dialog.EdtPassFin->text(), QString::fromUtf16(testCase.second)) << testCase.name;
    }
}

TEST(PasswordDialog, AcceptingHandsThePasswordOverOnce) {
    QStringList shownErrors;
    quenza::Application::instance().setErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const quenza::Error &raised) {
            shownErrors.append(raised.message());
        }
    });
    TFrmPasswrd dialog;
    dialog.show();
    dialog.EdtPassIni->setText(QStringLiteral("Nueva-Clave"));
    dialog.EdtPassFin->setText(QStringLiteral("Nueva-Clav"));
    dialog.BitBtnAceptar->click(); // the refusal goes to the error display, the dialog stays
    EXPECT_EQ(shownErrors, QStringList{QStringLiteral("Las contraseñas no coinciden por favor verifique...")});
    EXPECT_TRUE(dialog.isVisible());

    dialog.EdtPassFin->setText(QStringLiteral("Nueva-Clave"));
    dialog.BitBtnAceptar->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.takePassword(), QStringLiteral("Nueva-Clave"));
    // Taking the password also empties the entry, so a second call has nothing left to return.
    EXPECT_EQ(dialog.takePassword(), QString());
    EXPECT_TRUE(dialog.EdtPassIni->text().isEmpty());
    // The handler refers to the local list, so it must not outlive this test.
    quenza::Application::instance().setErrorHandler({});
}

TEST(PasswordDialog, CancelClosesWithoutPassword) {
    TFrmPasswrd dialog;
    dialog.show();
    dialog.EdtPassIni->setText(QStringLiteral("Nueva-Clave"));
    dialog.EdtPassFin->setText(QStringLiteral("Nueva-Clave"));
    // Both entries would pass the accept checks, so the empty password comes from cancelling
    // alone.
    dialog.BitBtnCancelar->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.takePassword(), QString());
}

} // namespace
