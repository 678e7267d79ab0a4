// The in-process build loaded as the automation layer loads it: dlopen and the factory symbol.

#include "ServerFixture.h"

#include "appserver/ClassIds.h"
#include "platform/automation/Dispatch.h"
#include "support/TestEnvironment.h"

#include <dlfcn.h>

namespace quenza::appserver::test {
namespace {

class InprocLibraryTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here.
        if (HasFatalFailure())
            return;
        // Set before the library is loaded, so its code finds the fixture's folder whenever it
        // reads the variable. The old value is kept for TearDown.
        m_previousHome = qgetenv("QUENZA_HOME");
        qputenv("QUENZA_HOME", m_folder.toLocal8Bit());
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL
        // keeps the library's symbols out of the lookup for libraries loaded afterwards.
        m_library = dlopen(quenza::test::builtLibrary(QStringLiteral("libZVaZeduvBD.so")).toLocal8Bit().constData(),
                           RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_factory = reinterpret_cast<automation::FactoryFunction>(dlsym(m_library, automation::DefaultFactorySymbol));
        ASSERT_NE(m_factory, nullptr);
    }

    void TearDown() override {
        // Null when SetUp stopped early. Objects from create must be destroyed before this point,
        // since their destructors are code in the library; as locals of a test body they are.
        if (m_library)
            dlclose(m_library);
        qputenv("QUENZA_HOME", m_previousHome);
        ServerFixture::TearDown();
    }

    // The caller owns the result, which is null for a class id the factory does not know.
    std::unique_ptr<automation::Dispatch> create(const QString &classId) {
        return std::unique_ptr<automation::Dispatch>(m_factory(classId.toUtf8().constData()));
    }

    void *m_library = nullptr;
    automation::FactoryFunction m_factory = nullptr;
    QByteArray m_previousHome;
};

TEST_F(InprocLibraryTest, CreatesTheServerForItsClassIdsOnly) {
    EXPECT_NE(create(LocalServerClassId), nullptr);
    // Class ids match regardless of letter case.
    EXPECT_NE(create(LocalServerClassId.toLower()), nullptr);
    EXPECT_NE(create(ClassicServerClassId), nullptr);
    EXPECT_EQ(create(QStringLiteral("{00000000-0000-0000-0000-000000000001}")), nullptr);
    EXPECT_EQ(m_factory(nullptr), nullptr);
}

TEST_F(InprocLibraryTest, SignsOnAndQueriesThroughTheDefaultConfiguration) {
    auto server = create(LocalServerClassId);
    ASSERT_NE(server, nullptr);
    QVariantList choose{QStringLiteral("NET"), QString()};
    server->invoke(QStringLiteral("Set_Appserver"), choose);
    QVariantList request = loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    request[0] = QString();
    // The login writes back into this list: its third entry holds the text shown when the result
    // is not 0.
    QVariantList arguments{request, QVariant(), QString()};
    ASSERT_EQ(server->invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 0)
        << arguments.at(2).toString().toStdString();
    // No command text is sent; the parameter alone narrows the provider's rows to company 2.
    const auto packet = fetch(*server, QStringLiteral("DtsGnEmpre"), QString(),
                              {param("PSM_COD_EMPR", QVariant::fromValue(qint16(2)), dataset::FieldType::SmallInt)});
    ASSERT_EQ(packet.rows.size(), 1);
    EXPECT_EQ(packet.rows.at(0).at(2).toString(), QStringLiteral("EMPRESA, DOS"));
}

} // namespace
} // namespace quenza::appserver::test
