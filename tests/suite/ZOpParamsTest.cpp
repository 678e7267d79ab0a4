/*
 * Loads the built shared libraries and checks them from outside, as a program using them would see
 * them. One test passes a start marker through the C functions SetParams and GetParams; the others
 * examine the symbols the libraries export and the version record they carry.
 */
#include "platform/LibraryLoader.h"
#include "platform/VersionRecord.h"
#include "suite/ZOpParams.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString library(const char *name) {
    return quenza::test::builtLibrary(QString::fromLatin1(name));
}

QString marker(ZOpGetParamsFunction getParams) {
    const char16_t *text = nullptr;
    getParams(&text);
    // Even an unset marker must arrive as a pointer to empty text, never as null.
    EXPECT_NE(text, nullptr);
    return QString::fromUtf16(text);
}

TEST(ZOpParams, KeepsTheMarkerUntilItIsConsumed) {
    const quenza::Library params = quenza::Library::load(library("libZOpParams.so"));
    const auto getParams = params.resolve<ZOpGetParamsFunction>("GetParams");
    const auto setParams = params.resolve<ZOpSetParamsFunction>("SetParams");
    // Holds only while nothing in this process has set a marker in the same loaded library.
    EXPECT_EQ(marker(getParams), QString());

    // The last character lies outside the basic plane and takes two UTF-16 units, so the marker
    // must pass through unit by unit without loss.
    const QString text = QStringLiteral("Sesión 42 ✓ 𝄞");
    setParams(reinterpret_cast<const char16_t *>(text.utf16()));
    EXPECT_EQ(marker(getParams), text);
    EXPECT_EQ(marker(getParams), text); // reading does not consume it

    setParams(u"");
    EXPECT_EQ(marker(getParams), QString());
    // Sets a marker again so that the null passed next has something to clear; null and empty text
    // both consume it.
    setParams(u"otra");
    setParams(nullptr);
    EXPECT_EQ(marker(getParams), QString());
}

// The defined dynamic symbols of a library, as nm lists them.
QStringList exportedSymbols(const QString &path) {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), path});
    EXPECT_TRUE(nm.waitForFinished());
    QStringList symbols;
    for (const QString &line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A defined symbol is listed as address, type and name, and T marks code. Data symbols and
        // the empty last line are left out, so only functions are compared.
        if (parts.size() == 3 && parts.at(1).toUpper() == QLatin1String("T"))
            symbols.append(parts.at(2));
    }
    return symbols;
}

TEST(SuiteLibraries, ExportTheirCFunctionsOnly) {
    // The symbols are read with an external tool, so the test is skipped where that tool is
    // absent.
    if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty())
        GTEST_SKIP() << "nm is not installed";
    const struct {
        const char *file;
        QStringList functions;
    } cases[] = {
        {"libZOpParams.so", {QStringLiteral("GetParams"), QStringLiteral("SetParams")}},
        {"libZOpError.so", {QStringLiteral("PGnMostrarError")}},
    };
    for (const auto &testCase : cases) {
        QStringList symbols = exportedSymbols(library(testCase.file));
        // The linker's own entry symbols are not ours.
        symbols.removeIf(
            [](const QString &symbol) { return symbol == QLatin1String("_init") || symbol == QLatin1String("_fini"); });
        // The comparison depends on order, so the expected names in the table must be listed in
        // sorted order too.
        symbols.sort();
        EXPECT_EQ(symbols, testCase.functions) << testCase.file;
    }
}

TEST(SuiteLibraries, CarryTheirVersionRecord) {
    const struct {
        const char *file;
        const char16_t *description;
    } cases[] = {
        {"libZOpParams.so", u"Traspaso de parámetros de inicio"},
        {"libZOpError.so", u"Presentación de errores"},
    };
    for (const auto &testCase : cases) {
        const quenza::VersionRecord record = quenza::readVersionRecord(library(testCase.file));
        EXPECT_EQ(record.value(QStringLiteral("FileDescription")), QString::fromUtf16(testCase.description));
        // The record must name the file under which the library is built, so renaming a library
        // means changing its record as well.
        EXPECT_EQ(record.value(QStringLiteral("OriginalFileName")), QString::fromLatin1(testCase.file));
        EXPECT_EQ(record.value(QStringLiteral("FileVersion")), QStringLiteral("1.0.0"));
        EXPECT_EQ(record.value(QStringLiteral("CompanyName")), QStringLiteral("Quenza Sistemas S.A.S."));
    }
}

} // namespace
