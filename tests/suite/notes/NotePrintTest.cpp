// The note-printing library loaded by name, reading the notes through the seeded application
// server.

#include "controls/notes/SignedOnServer.h"

#include "platform/LibraryLoader.h"
#include "platform/QuenzaPaths.h"
#include "suite/ZOpNota.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Form and user are upper-cased on the column side, so the bound values must be upper case to
// match. A note whose TIP_ALER is 'G' passes for any user.
const QString List = QStringLiteral("SELECT * FROM GN_NOTAS WHERE UPPER(FOR_NOTA) = :P_FOR_NOTA"
                                    " AND (UPPER(USU_NOTA) = :P_USU_NOTA OR TIP_ALER = 'G') ORDER BY RMT_NOTA");

// The pointer belongs to the string, so the string must outlive the call and stay unchanged during
// it.
const char16_t *utf16(const QString &text) {
    return reinterpret_cast<const char16_t *>(text.utf16());
}

class NotePrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // For ANA the list yields both rows: the first by its user, the second, owned by LUIS, by
        // its 'G'. That second row also brings nulls into the report.
        server.run(QStringLiteral(
            "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, PRI_ALER, TEM_NOTA, USU_NOTA, DES_NOT1) "
            "VALUES ('FrmVaZeduv', 1, 'U', 'S', '0', 'Cierre', 'ANA', 'revisar'), "
            "('FrmVaZeduv', 2, 'G', 'N', NULL, 'General', 'LUIS', NULL)"));
        connection = server.signOn(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        library.emplace(quenza::Library::load(
            QStringLiteral("ZOpNota.dll"),
            QFileInfo(quenza::test::builtLibrary(QStringLiteral("libZOpNota.so"))).absolutePath()));
    }

    // Five bytes are the length of "%PDF-". A file that cannot be opened gives an empty array, so
    // the comparison fails.
    static QByteArray head(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(5) : QByteArray();
    }

    // Members are destroyed in reverse order: the library first, then the connection, and last the
    // server it was signed on to.
    quenza::test::NotesServer server;
    std::unique_ptr<SDCOMConnection> connection;
    std::optional<quenza::Library> library;
    // Zeroed, so it reads as an empty string until a call writes to it. The calls pass 256 as its
    // capacity; keep both numbers equal.
    char16_t message[256] = {};
};

TEST_F(NotePrintTest, NotesListIsWrittenAsPdf) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("notas.pdf"));
    const auto imprimir = library->resolve<ZOpImprimirNotaPdfFunction>("PImprimirNotaPdf");
    quenza::dataset::RemoteServer *remote = connection.get();
    ASSERT_EQ(imprimir(remote, u"ANA", utf16(List), u"", u"", u"", u"FrmVaZeduv", utf16(pdf), message, 256), 0)
        << QString::fromUtf16(message).toStdString();
    EXPECT_EQ(head(pdf), QByteArray("%PDF-"));
}

TEST_F(NotePrintTest, UnattendedPrintingWritesThePdfIntoTheWorkFolder) {
    const auto imprimir = library->resolve<ZOpImprimirNotaFunction>("PImprimirNota");
    quenza::dataset::RemoteServer *remote = connection.get();
    // No path is passed here; the expected file name is built from the form name plus
    // "-Notas.pdf".
    ASSERT_EQ(imprimir(0, remote, u"ANA", utf16(List), u"", u"", u"", u"FrmVaZeduv", message, 256), 0)
        << QString::fromUtf16(message).toStdString();
    EXPECT_EQ(head(quenza::paths::underHome(QStringLiteral("NM/Wrk/FrmVaZeduv-Notas.pdf"))), QByteArray("%PDF-"));
}

TEST_F(NotePrintTest, FailuresAreReturnedWithTheirReason) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("notas.pdf"));
    const auto imprimir = library->resolve<ZOpImprimirNotaPdfFunction>("PImprimirNotaPdf");
    EXPECT_NE(imprimir(nullptr, u"ANA", utf16(List), u"", u"", u"", u"FrmVaZeduv", utf16(pdf), message, 256), 0);
    EXPECT_FALSE(QString::fromUtf16(message).isEmpty());
    quenza::dataset::RemoteServer *remote = connection.get();
    EXPECT_NE(imprimir(remote, u"ANA", u"SELECT NO_EXISTE FROM GN_NOTAS", u"", u"", u"", u"FrmVaZeduv", utf16(pdf),
                       message, 256),
              0);
    // Both failing calls were given this path, so this check covers the null server and the
    // unknown column alike.
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

} // namespace
