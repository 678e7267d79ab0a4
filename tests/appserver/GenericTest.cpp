/*
 * Checks the Generic call of a server object running inside the test and signed on as ANA. The
 * first input element names the function and the rest are its arguments. A success gives status 0
 * and a list with an empty message followed by the data; an error gives status 1 and the message
 * alone. call() wraps the input, invokes the method and unpacks the list, so each test compares
 * only status and answer.
 */
#include "ServerFixture.h"

#include "appserver/ServerObject.h"

#include <QDateTime>

namespace quenza::appserver::test {
namespace {

class GenericTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so it has to be
        // checked before its configuration is used.
        if (HasFatalFailure())
            return;
        server = std::make_unique<ServerObject>(config());
        signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    }

    int call(const QVariantList &in, QVariantList &out) {
        QVariantList arguments{in, QVariant()};
        const int status = server->invoke(QStringLiteral("Generic"), arguments).toInt();
        out = arguments.at(1).toList();
        return status;
    }

    std::unique_ptr<ServerObject> server;
};

TEST_F(GenericTest, AnswersStatusMessageAndDataFromElementOne) {
    QVariantList out;
    EXPECT_EQ(call({QStringLiteral("fechaservidor")}, out), 0);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out.at(0).toString(), QString());
    EXPECT_EQ(out.at(1).typeId(), QMetaType::QDateTime);

    EXPECT_EQ(call({QStringLiteral("VersionServidor")}, out), 0);
    EXPECT_EQ(out, (QVariantList{QString(), QStringLiteral("1.0.0")}));
}

TEST_F(GenericTest, AnswersAnErrorAsStatusOneWithTheMessageAlone) {
    QVariantList out;
    EXPECT_EQ(call({QStringLiteral("NoExiste"), 1}, out), 1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out.at(0).toString().contains(QStringLiteral("NoExiste")));
    // An empty request, and a function called without its argument, must come back as ordinary
    // error answers and not as exceptions.
    EXPECT_EQ(call({}, out), 1);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(call({QStringLiteral("ValorDigiflag")}, out), 1);
    EXPECT_EQ(out.size(), 1);
}

TEST_F(GenericTest, FollowsTheWorkingCompany) {
    QVariantList out;
    EXPECT_EQ(call({QStringLiteral("EmpresaActual")}, out), 0);
    EXPECT_EQ(out.value(1).toInt(), 1);
    QVariantList company{QVariantList{2}};
    server->invoke(QStringLiteral("AsignaEmpresa"), company);
    EXPECT_EQ(call({QStringLiteral("EmpresaActual")}, out), 0);
    EXPECT_EQ(out.value(1).toInt(), 2);
}

TEST_F(GenericTest, GivesTheCompanysOwnDigiflagBeforeTheGeneralOne) {
    // The three rows share one code. Company 2 gets its own "propia", found even when asked for as
    // "ruta". With no company given the answer is "general", and the row with 99 in PAI_VARI must
    // not be chosen.
    for (const char *row :
         {"insert into GN_DIGIF (COD_VARI, EMP_VARI, PAI_VARI, VAL_VARI) values ('RUTA', 0, 0, 'general')",
          "insert into GN_DIGIF (COD_VARI, EMP_VARI, PAI_VARI, VAL_VARI) values ('RUTA', 2, 0, 'propia')",
          "insert into GN_DIGIF (COD_VARI, EMP_VARI, PAI_VARI, VAL_VARI) values ('RUTA', 1, 99, 'otro pais')"})
        execute(*server, QString::fromLatin1(row));
    QVariantList out;
    EXPECT_EQ(call({QStringLiteral("ValorDigiflag"), QStringLiteral("ruta"), 2}, out), 0);
    EXPECT_EQ(out.value(1).toString(), QStringLiteral("propia"));
    EXPECT_EQ(call({QStringLiteral("ValorDigiflag"), QStringLiteral("RUTA")}, out), 0);
    EXPECT_EQ(out.value(1).toString(), QStringLiteral("general"));
}

} // namespace
} // namespace quenza::appserver::test
