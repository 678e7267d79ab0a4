/*
 * Checks the two helpers behind choosing a mirror folder: one asks through the installed prompts,
 * the other judges a typed path, and both give an empty optional when there is no folder to go to.
 */
#include "transfer/ControlesEspejo.h"

#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "support/ScriptedPrompts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quenza::transfer::elegirRutaEspejo;
using quenza::transfer::rutaEspejoAlSalir;

TEST(ControlesEspejo, FolderBrowserGivesThePickedFolderAndNothingWhenCancelled) {
    quenza::test::ScriptedPrompts script;
    // The answers are used up in the order queued, so the first call picks a folder and the second
    // cancels.
    script.answerBrowseForFolder(u"/srv/espejo"_s, u"Seleccionar Directorio"_s).answerBrowseForFolder(std::nullopt);
    quenza::ScopedPrompts installed(script);

    EXPECT_EQ(elegirRutaEspejo(u"/tmp"_s), std::optional<QString>(u"/srv/espejo"_s));
    EXPECT_EQ(elegirRutaEspejo(u"/tmp"_s), std::nullopt);
    script.expectUsedUp();
}

TEST(ControlesEspejo, LeavingThePathBoxMovesToAnExistingDirectoryOnly) {
    QTemporaryDir carpeta;
    EXPECT_EQ(rutaEspejoAlSalir(QString()), std::nullopt);
    EXPECT_EQ(rutaEspejoAlSalir(carpeta.path()), std::optional<QString>(carpeta.path()));
    // An empty path is no error, but a path that does not exist raises; FAIL catches a normal
    // return.
    try {
        rutaEspejoAlSalir(carpeta.filePath(u"no_existe"_s));
        FAIL() << "no error raised";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), u"Directorio no válido."_s);
    }
}
