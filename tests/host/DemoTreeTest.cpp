// The demo trees: interface files the classification reads as intended, result files that find
// their FTP folders, and a second run that changes nothing.

#include "host/demo/DemoTree.h"
#include "support/TestEnvironment.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using quenza::demo::DemoTree;
namespace vocabulario = quenza::transfer::vocabulario;

// A fixed date keeps the generated names and dates the same on whatever day the tests run.
const QDate Reference(2024, 12, 6);

// Returns paths that begin with the folder passed in, so callers that need the bare name go
// through QFileInfo. A folder that is missing or holds no files gives an empty list.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class DemoTreeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        summary = quenza::demo::generateDemoTree(root, Reference);
    }

    // Must stay declared before root, which is initialised from its path. The X characters are
    // replaced with random ones, giving each test a tree of its own.
    QTemporaryDir temp{quenza::test::privateRoot() + QStringLiteral("/demo-XXXXXX")};
    QString root = temp.path();
    quenza::demo::DemoTreeSummary summary;
};

TEST_F(DemoTreeTest, NamesAFileAsTheClassificationReadsIt) {
    // The name is put together as J, then the date as month, day, year (120524), then MEDIC, an
    // underscore and the number padded to four digits. The reading functions must recover the type
    // and turn the date round to 05/12/24.
    const QString name = DemoTree::interfaceFileName(u'J', QDate(2024, 12, 5), QStringLiteral("MEDIC"), 1);
    EXPECT_EQ(name, QStringLiteral("J120524MEDIC_0001.txt"));
    EXPECT_EQ(vocabulario::codigoTipo(name), QStringLiteral("MEDIC"));
    EXPECT_EQ(vocabulario::textoFechaArchivo(name), QStringLiteral("05/12/24"));
}

TEST_F(DemoTreeTest, FtpOfficesHoldDatedFilesOfEveryCategoryAndTypeAndAResultsFolder) {
    ASSERT_FALSE(summary.alreadyThere);
    QSet<QString> dates;
    // Formatted like the text that textoFechaArchivo returns, so the two sets can be compared
    // directly.
    for (const QDate &date : DemoTree::fileDates(Reference))
        dates.insert(date.toString(QStringLiteral("dd/MM/yy")));
    ASSERT_GE(dates.size(), 2);

    for (const QString &code : DemoTree::officeCodes()) {
        const QString office = root + QStringLiteral("/FTP/") + code;
        EXPECT_TRUE(QFileInfo(office + QStringLiteral("/Resultados")).isDir()) << code.toStdString();
        QSet<QString> typeFolders, categoryFolders, seenDates;
        const QStringList names = QDir(office).entryList({QStringLiteral("*.txt")}, QDir::Files);
        ASSERT_FALSE(names.isEmpty()) << code.toStdString();
        for (const QString &name : names) {
            // The first letter of the name decides the category. The optional is asserted before
            // it is dereferenced below, since an unknown letter gives no value.
            const std::optional<QString> category = vocabulario::carpetaCategoria(name.at(0));
            ASSERT_TRUE(category.has_value()) << name.toStdString();
            categoryFolders.insert(*category);
            typeFolders.insert(vocabulario::carpetaTipo(vocabulario::codigoTipo(name)));
            seenDates.insert(vocabulario::textoFechaArchivo(name));
            EXPECT_GT(QFileInfo(office + QLatin1Char('/') + name).size(), 0) << name.toStdString();
        }
        // Comparing whole sets catches both a date missing from an office and a date that should
        // not be there. The type folders below are checked the same way.
        EXPECT_EQ(seenDates, dates) << code.toStdString();
        EXPECT_EQ(categoryFolders.size(), 3) << code.toStdString(); // ACTIVOS, JUBILADOS, TEMPORALES
        EXPECT_EQ(typeFolders, QSet<QString>(vocabulario::carpetasTipo().begin(), vocabulario::carpetasTipo().end()))
            << code.toStdString();
    }
}

TEST_F(DemoTreeTest, RegionalTreeHasTheSharedAndRegionFoldersAndTheWorkingTreesAreEmpty) {
    for (const QString &folder : vocabulario::carpetasRegionales())
        EXPECT_FALSE(filesBelow(root + QStringLiteral("/Regional/") + folder).isEmpty()) << folder.toStdString();
    // This folder is sorted by type, so a file of another type would be misplaced in it.
    for (const QString &file : filesBelow(root + QStringLiteral("/Regional/MEDIC")))
        EXPECT_EQ(vocabulario::codigoTipo(QFileInfo(file).fileName()), QStringLiteral("MEDIC"));
    for (const QString &code : DemoTree::officeCodes())
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Regional/REGIONAL ORIENTE/") + code).isDir());

    for (const char *empty : {"Espejo", "EspejoRegional", "Clasificacion"}) {
        const QDir folder(root + QLatin1Char('/') + QString::fromLatin1(empty));
        // Existence is checked separately because QDir::isEmpty also returns true for a folder
        // that does not exist.
        EXPECT_TRUE(folder.exists()) << empty;
        EXPECT_TRUE(folder.isEmpty()) << empty;
    }
}

// Classification gathers the offices' and the regions' files in one tree by type and category: a
// name two of them shared would be skipped there as existing.
TEST_F(DemoTreeTest, NoTwoInterfaceFilesShareAName) {
    QStringList names;
    for (const char *tree : {"/FTP", "/Regional"})
        for (const QString &file : filesBelow(root + QString::fromLatin1(tree)))
            names.append(QFileInfo(file).fileName());
    ASSERT_FALSE(names.isEmpty());
    // The set drops repeated names, so a single shared name makes it smaller than the list.
    const QSet<QString> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
}

TEST_F(DemoTreeTest, ResultFilesNameOfficesThatHaveAnFtpFolder) {
    const QString results = root + QStringLiteral("/Retorno");
    EXPECT_TRUE(QFileInfo::exists(results + QStringLiteral("/RESULTADOS/WPZ_PERSONAL DE DOBLE CONDICIÓN.INF")));
    const QStringList files = filesBelow(results);
    int plain = 0;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QLatin1String("WPZ_")))
            continue;
        // Code: from position 8 up to the extension, without the NOGIR marker.
        QString code = name.mid(7, name.indexOf(u'.') - 7);
        // Cuts NOR01NOGIR at index 5, leaving NOR01. Without the marker indexOf gives -1, and left
        // then returns the whole string, so such names need no separate case.
        code = code.left(code.indexOf(QLatin1String("NOGIR")));
        EXPECT_TRUE(DemoTree::officeCodes().contains(code)) << name.toStdString();
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/FTP/") + code + QStringLiteral("/Resultados")).isDir());
        ++plain;
    }
    // Guards against a loop that checked nothing because no file or only WPZ_ files were found.
    EXPECT_GE(plain, 5);
    for (const QString &type : {QStringLiteral("DEDUCCIONES"), QStringLiteral("PLAN EDUCACIONAL")})
        EXPECT_TRUE(QFileInfo(results + QLatin1Char('/') + type).isDir()) << type.toStdString();
}

TEST_F(DemoTreeTest, RunningAgainChangesNothingAndAnInterruptedTreeIsCompleted) {
    const QString kept =
        root + QStringLiteral("/FTP/NOR01/") +
        DemoTree::interfaceFileName(u'A', DemoTree::fileDates(Reference).first(), QStringLiteral("PED"), 2);
    QFile edited(kept);
    // Replaces the content of a generated file; the text must survive both later runs.
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("edited by a person\n");
    edited.close();
    const qsizetype fileCount = filesBelow(root).size();

    // 40 days later is 15 January 2025, which would give other file names. A finished tree must
    // keep its files and report the date it was first made for.
    const quenza::demo::DemoTreeSummary again = quenza::demo::generateDemoTree(root, Reference.addDays(40));
    EXPECT_TRUE(again.alreadyThere);
    EXPECT_EQ(again.reference, Reference);
    EXPECT_EQ(filesBelow(root).size(), fileCount);

    // Without the stamp (a run that stopped half-way) only what is missing is written.
    ASSERT_TRUE(QFile::remove(root + QLatin1Char('/') + DemoTree::stampName()));
    const QString lost = root + QStringLiteral("/Retorno/RESULTADOS/WPZ_PERSONAL DE DOBLE CONDICIÓN.INF");
    ASSERT_TRUE(QFile::remove(lost));
    // Uses the first date again, so the expected names match the files already present and only
    // real gaps are filled.
    const quenza::demo::DemoTreeSummary completed = quenza::demo::generateDemoTree(root, Reference);
    EXPECT_FALSE(completed.alreadyThere);
    EXPECT_EQ(completed.files, 2); // the lost file and the stamp
    EXPECT_EQ(completed.folders, 0);
    EXPECT_TRUE(QFileInfo::exists(lost));
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    // Completing a tree skips files that exist, even when their content differs from what would be
    // generated.
    EXPECT_EQ(edited.readAll(), QByteArray("edited by a person\n"));
}

} // namespace
