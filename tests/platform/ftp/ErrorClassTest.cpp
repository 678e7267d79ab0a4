// The class of an error as the error dialog names it, and the C++ type the log keeps.

#include "platform/ErrorClass.h"
#include "platform/Errors.h"
#include "platform/ftp/FtpError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Each row throws one exception and gives the words for the user (clase) and the type name for the
// log (tipo). The FtpError row shows that the two can differ in detail: the user reads the same
// words as for a plain quenza::Error, while the log keeps the exact type.
TEST(ErrorClass, TheDialogNamesTheClassInWordsAndTheLogKeepsTheType) {
    struct Caso {
        std::function<void()> lanzar;
        QString clase;
        QString tipo;
    };
    const Caso casos[] = {
        {[] { throw quenza::Error(QStringLiteral("x")); }, QStringLiteral("Error de la aplicación"),
         QStringLiteral("quenza::Error")},
        {[] { throw quenza::DatabaseError(QStringLiteral("x")); }, QStringLiteral("Error de base de datos"),
         QStringLiteral("quenza::DatabaseError")},
        {[] { throw quenza::ConversionError(QStringLiteral("x")); }, QStringLiteral("Error de conversión de datos"),
         QStringLiteral("quenza::ConversionError")},
        {[] { throw quenza::OSError(QStringLiteral("x"), 2); }, QStringLiteral("Error del sistema operativo"),
         QStringLiteral("quenza::OSError")},
        {[] { throw quenza::ftp::FtpError(QStringLiteral("x"), 7, QString()); },
         QStringLiteral("Error de la aplicación"), QStringLiteral("quenza::ftp::FtpError")},
        {[] { throw std::runtime_error("x"); }, QStringLiteral("Error interno"), QStringLiteral("std::runtime_error")},
    };
    for (const Caso &caso : casos) {
        try {
            // The handler catches by reference to std::exception, so the thrown object is not
            // sliced and both functions have to find the class from its dynamic type.
            caso.lanzar();
        } catch (const std::exception &error) {
            EXPECT_EQ(quenza::readableErrorClass(error), caso.clase) << caso.tipo.toStdString();
            EXPECT_EQ(quenza::errorTypeName(error), caso.tipo);
        }
    }
}

} // namespace
