/*
 * Checks how TDlgDependInfo finds shared libraries by name and lists them. getLibraryInfo is tried
 * on a library with its own version record, on one whose version comes from its file name and on
 * one that does not exist. The dialog tests then read back the rows of cdsMain, the dataset that
 * holds what was found.
 */
#include "framework/UDlgDependInfo.h"
#include "platform/dataset/ClientDataSet.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Moves the dataset's cursor to the end. Names come in row order with repeats kept, so a caller
// can count them.
QStringList listedNames(const TDlgDependInfo &dialog) {
    QStringList names;
    auto &rows = *dialog.cdsMain;
    for (rows.first(); !rows.eof(); rows.next())
        names.append(rows.fieldByName(QStringLiteral("LIB_NOMB")).asString());
    return names;
}

TEST(DependInfo, OurLibraryShowsItsFolderAndTheVersionOfItsRecord) {
    const TDependInfo info = TDlgDependInfo::getLibraryInfo(QStringLiteral("libZOpParams.so"));
    EXPECT_EQ(info.FileName, QStringLiteral("libZOpParams.so"));
    EXPECT_EQ(info.Ruta, QFileInfo(quenza::test::builtLibrary(QStringLiteral("libZOpParams.so"))).absolutePath() +
                             QLatin1Char('/'));
    EXPECT_EQ(info.Version, QStringLiteral("1.0.0"));
    EXPECT_FALSE(info.Fecha.isEmpty());
}

// The name asked for carries just the major number 6, so the full version has to come from the
// file it resolves to. The version is the text after ".so.", and a name that ends in ".so" gives
// an empty string.
TEST(DependInfo, ALibraryWithoutRecordShowsTheVersionOfItsRealFileName) {
    const TDependInfo info = TDlgDependInfo::getLibraryInfo(QStringLiteral("libQt6Core.so.6"));
    EXPECT_EQ(info.FileName, QStringLiteral("libQt6Core.so.6"));
    EXPECT_TRUE(info.Ruta.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(info.Ruta + info.FileName)) << info.Ruta.toStdString();
    EXPECT_EQ(info.Version, QString::fromLatin1(qVersion()));
    EXPECT_FALSE(info.Fecha.isEmpty());

    EXPECT_EQ(TDlgDependInfo::versionInFileName(QStringLiteral("libQt6Gui.so.6.4.2")), QStringLiteral("6.4.2"));
    EXPECT_EQ(TDlgDependInfo::versionInFileName(QStringLiteral("libZOpNota.so")), QString());
}

// Libraries that are not found are skipped without an error, so two unknown names leave the
// dataset empty.
TEST(DependInfo, ALibraryThatIsNotFoundGivesAnEmptyRecordAndNoRow) {
    const TDependInfo info = TDlgDependInfo::getLibraryInfo(QStringLiteral("libNoExisteEnParte.so"));
    EXPECT_TRUE(info.FileName.isEmpty());
    EXPECT_TRUE(info.Ruta.isEmpty());

    TDlgDependInfo dialog;
    dialog.MostrarInfoDependencias({QStringLiteral("libNoExisteEnParte.so"), QStringLiteral("libTampoco.so")});
    EXPECT_TRUE(dialog.cdsMain->isEmpty());
}

TEST(DependInfo, TheDialogListsEachFoundLibraryOnceInListOrder) {
    TDlgDependInfo dialog;
    dialog.show();
    dialog.hide();
    dialog.show(); // shown twice: still one row per library
    const QStringList names = listedNames(dialog);
    // Built beside the test's libraries: the two suite libraries; Qt is always there. The
    // notes library and the server library are listed when they are built.
    for (const char *expected :
         {"libZOpParams.so", "libZOpError.so", "libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6"})
        EXPECT_EQ(names.count(QString::fromLatin1(expected)), 1) << expected;
    QStringList inListOrder = TDlgDependInfo::LibraryList();
    // Drops the names that were not found and keeps the order of the rest, so the comparison
    // checks the order and also that no row comes from outside the list.
    inListOrder.removeIf([&](const QString &name) { return !names.contains(name); });
    EXPECT_EQ(names, inListOrder);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Librerías Vinculadas"));
    EXPECT_EQ(dialog.DbgMain->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Versión"));
    dialog.grab().save(quenza::test::buildDir() + QStringLiteral("/screenshot-dependency-dialog.png"));
}

} // namespace
