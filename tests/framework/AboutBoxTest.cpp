/*
 * Checks the about box from its text helpers up to the dialog shown on screen. The helpers are
 * tried with fixed figures, the machine readings only against ranges because they differ between
 * computers, and the dialog by reading its labels after PGn_Acercade() has filled them. That call
 * comes before show() in the tests here.
 */
#include "framework/MachineStatus.h"
#include "framework/UGnAcerc.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace quenza::framework;

// Spaces around the result are removed too. A name without a dash is used whole, and one that ends
// in a dash gives an empty title.
TEST(AboutBox, TheTitleIsTheTextAfterTheLastDash) {
    const struct {
        const char16_t *name;
        const char16_t *title;
    } cases[] = {
        {u"GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos", u"Transferencia de Archivos"},
        {u"  Sin guion  ", u"Sin guion"},
        {u"Termina en guion -", u""},
        {u"", u""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(TFrmGnAcerc::titleFor(QString::fromUtf16(testCase.name)), QString::fromUtf16(testCase.title));
}

TEST(AboutBox, MachineFiguresAreWrittenWithThousandsSeparators) {
    // 16 GiB divided by 1024 is 16,777,216 KB, and 5 GiB is 5,120 MB, where the extra byte below
    // is dropped by rounding down.
    EXPECT_EQ(totalMemoryText(16ull * 1024 * 1024 * 1024), QStringLiteral("16,777,216 KB"));
    EXPECT_EQ(memoryLoadText(63), QStringLiteral("63 %"));
    EXPECT_EQ(freeSpaceText(5ll * 1024 * 1024 * 1024 + 1), QStringLiteral("5,120 MB libres"));
    // -1 is what freeDiskBytes() returns for a folder that does not exist, as checked below, and
    // it must show as 0 and not as a negative amount.
    EXPECT_EQ(freeSpaceText(-1), QStringLiteral("0 MB libres"));
    const MemoryStatus memory = readMemoryStatus();
    EXPECT_GT(memory.totalPhysicalBytes, 0u);
    EXPECT_GE(memory.memoryLoadPercent, 0);
    EXPECT_LE(memory.memoryLoadPercent, 100);
    EXPECT_GE(freeDiskBytes(quenza::test::privateRoot()), 0);
    EXPECT_EQ(freeDiskBytes(QStringLiteral("/no/such/folder")), -1);
}

TEST(AboutBox, ShowsTheProgramTheVersionsAndTheMachine) {
    TFrmGnAcerc box;
    // After the name and the file come the client's date and version, then the server's. All are
    // plain strings, so swapped arguments would compile; the different values here expose that.
    box.PGn_Acercade(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos"),
                     QStringLiteral("ZVaZeduv"), QStringLiteral("15/12/2026"), QStringLiteral("1.0.0"),
                     QStringLiteral("20/12/2026"), QStringLiteral("2.3.4"));
    box.show();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Acerca de QUENZA HCM"));
    EXPECT_EQ(box.LblCaption->text(), QStringLiteral("Transferencia de Archivos"));
    EXPECT_EQ(box.lblArchivo->text(), QStringLiteral("ZVaZeduv"));
    EXPECT_EQ(box.LblFechaCliente->text(), QStringLiteral("15/12/2026"));
    EXPECT_EQ(box.LblFechaServidor->text(), QStringLiteral("20/12/2026"));
    EXPECT_EQ(box.nVersionCliente->text(), QStringLiteral("1.0.0"));
    EXPECT_EQ(box.nVersionServidor->text(), QStringLiteral("2.3.4"));
    EXPECT_TRUE(box.LblMemoriaTotal->text().endsWith(QStringLiteral(" KB")));
    EXPECT_TRUE(box.LblMemoriaUsada->text().endsWith(QStringLiteral(" %")));
    EXPECT_TRUE(box.lblLibre->text().endsWith(QStringLiteral(" MB libres")));
    EXPECT_TRUE(box.LblCopyright->text().startsWith(QStringLiteral("Copyright ©")));
    box.grab().save(quenza::test::buildDir() + QStringLiteral("/screenshot-about-box.png"));
    box.OkButton->click();
    EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, WithoutAFileNameShowsTheExecutableAndKeepsTheDesignTitle) {
    TFrmGnAcerc box;
    // The file name decides, not the program name: with both empty the dialog falls back to the
    // executable's path in lower case and leaves the title label untouched.
    box.PGn_Acercade(QString(), QString(), QString(), QString(), QString(), QString());
    box.show();
    EXPECT_EQ(box.lblArchivo->text(), QCoreApplication::applicationFilePath().toLower());
    EXPECT_EQ(box.LblCaption->text(), QStringLiteral("QUENZA HCM"));

    // An empty name with a file name gives an empty title.
    TFrmGnAcerc named;
    named.PGn_Acercade(QString(), QStringLiteral("ZVaZeduv"), QString(), QString(), QString(), QString());
    named.show();
    EXPECT_EQ(named.LblCaption->text(), QString());
}

} // namespace
