// The company choice answering with the reads the program's window made next at its last start.

#include "ServerFixture.h"

#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"

namespace quenza::appserver::test {
namespace {

using automation::Dispatch;

const QString AsignaEmpresa = QStringLiteral("AsignaEmpresa");
const QString ReadAllTransferSettings = QStringLiteral("SELECT * FROM NM_COTRA ORDER BY COD_EMPR");

class StartReadsTest : public ServerFixture {
protected:
    // Each company's transfer settings with a password of its own, as ANA stores them.
    void storeSettingsOfBothCompanies() {
        ServerObject ana(config());
        signOn(ana, QStringLiteral("ANA"), QStringLiteral("clave-ana"), 2);
        ASSERT_TRUE(apply(ana, QStringLiteral("SPrvdrNmCotra"), transferSettingsInserts({1, 2})).isEmpty());
    }

    // A window's start: the sign-on, the company choice (asking the server to read ahead) and then
    // the window's read; returns what the choice answered.
    QVariantList start(Dispatch &server, const QString &user, const QString &password, int company) {
        signOn(server, user, password, company);
        QVariantList choice{QVariantList{company}, true};
        const QVariantList readAhead = server.invoke(AsignaEmpresa, choice).toList();
        fetch(server, QStringLiteral("DtsPTemporal"), ReadAllTransferSettings);
        return readAhead;
    }
};

// What a read-ahead answer holds: each read's request and the packet it read.
struct ReadAhead {
    QVariantList request;
    QByteArray packet;
};
ReadAhead readAt(const QVariantList &answer, qsizetype index) {
    const QVariantList read = answer.value(index).toList();
    return {read.value(0).toList(), read.value(1).toByteArray()};
}

TEST_F(StartReadsTest, TheChoiceAnswersTheUsersLastReadsAndNeverAnotherUsers) {
    storeSettingsOfBothCompanies();
    if (HasFatalFailure())
        return;
    {
        ServerObject first(config());
        EXPECT_TRUE(start(first, QStringLiteral("ANA"), QStringLiteral("clave-ana"), 2).isEmpty())
            << "nothing was learned yet";
    }
    // ANA's next start, from any workstation, gets her last start's read back, run anew.
    ServerObject again(config());
    const QVariantList answer = start(again, QStringLiteral("ANA"), QStringLiteral("clave-ana"), 2);
    ASSERT_EQ(answer.size(), 1);
    const ReadAhead read = readAt(answer, 0);
    EXPECT_EQ(read.request.value(0).toString(), QStringLiteral("DtsPTemporal"));
    EXPECT_EQ(read.request.value(4).toString(), ReadAllTransferSettings);
    EXPECT_EQ(dataset::DataPacket::fromBytes(read.packet).rows.size(),
              fetch(again, QStringLiteral("DtsPTemporal"), ReadAllTransferSettings).rows.size());
    EXPECT_TRUE(read.packet.contains("secreto-1"));

    // LUIS, of the same program and company, never runs what ANA sent; his own reads come later.
    ServerObject luis(config());
    EXPECT_TRUE(start(luis, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2).isEmpty());
    ServerObject luisAgain(config());
    const QVariantList his = start(luisAgain, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    ASSERT_EQ(his.size(), 1);
    EXPECT_FALSE(readAt(his, 0).packet.contains("secreto-1")) << "a read ahead showed another company's secret";

    // Reads are learned per company: ANA starting on company 1 gets none of company 2's.
    ServerObject other(config());
    EXPECT_TRUE(start(other, QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1).isEmpty());
}

TEST_F(StartReadsTest, NothingIsReadAheadBeforeTheSignOn) {
    {
        ServerObject first(config());
        start(first, QStringLiteral("ANA"), QStringLiteral("clave-ana"), 1);
    }
    ServerObject anonymous(config());
    QVariantList choice{QVariantList{1}, true};
    EXPECT_THROW(anonymous.invoke(AsignaEmpresa, choice), Error);
    QVariantList wrongPassword{loginRequest(QStringLiteral("ANA"), QStringLiteral("otra")), QVariant(), QString()};
    anonymous.invoke(QStringLiteral("ProgramLogin"), wrongPassword);
    EXPECT_THROW(anonymous.invoke(AsignaEmpresa, choice), Error);
}

} // namespace
} // namespace quenza::appserver::test
