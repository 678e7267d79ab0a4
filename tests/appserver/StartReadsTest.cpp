// The company choice answering with the reads the program's window made next at its last start.

#include "ServerFixture.h"

#include "appserver/ServerObject.h"
#include "appserver/StartReads.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"

#include <QCborArray>
#include <QCborValue>
#include <QFile>
#include <QTemporaryDir>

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


// A store's file as a server restart finds it: what was learned, and what is broken or too large.
class StartReadsFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    const QString file = StartReads::storeFile(folder.filePath(QStringLiteral("appserver.ini")));
    const StartReads::Key ana{QStringLiteral("PRUEBA"), QStringLiteral("FRMVAZEDUV"), 2, QStringLiteral("ANA")};
    // A provider's read as the window sends it, with a parameter of a kind of its own.
    const QVariantList read{QStringLiteral("DtsPTemporal"), -1, 0, 0, ReadAllTransferSettings,
                            QVariantList{QVariantList{QStringLiteral("EMPR"), QVariant::fromValue<short>(2)}},
                            QVariant()};

    void write(const QByteArray &bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
};

TEST_F(StartReadsFileTest, ANewStoreAnswersWhatTheLastOneLearnedFromAnOwnerOnlyFile) {
    const QVariantList second{QStringLiteral("DtsPCuenta"), -1, 0, 0, QString(), QVariantList(), QVariant()};
    {
        StartReads store(file);
        store.learn(ana, {read, second});
    }
    EXPECT_EQ(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                             QFileDevice::WriteUser);
    StartReads restarted(file);
    const std::vector<QVariantList> reads = restarted.reads(ana);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads.at(0), read);
    EXPECT_EQ(reads.at(0).at(5).toList().at(0).toList().at(1).typeId(), QMetaType::Short) << "a parameter's kind was lost";
    EXPECT_EQ(reads.at(1), second);
    EXPECT_TRUE(restarted.reads({ana.profile, ana.program, 2, QStringLiteral("LUIS")}).empty());

    // A learn that changes nothing writes nothing; one that forgets the reads writes that too.
    QFile::remove(file);
    restarted.learn(ana, {read, second});
    EXPECT_FALSE(QFile::exists(file));
    restarted.learn(ana, {});
    EXPECT_TRUE(StartReads(file).reads(ana).empty());
}

TEST_F(StartReadsFileTest, ABrokenOrOversizedFileIsIgnoredAndReplacedByTheNextLearn) {
    const QCborValue validRead = QCborValue::fromCbor(QCborValue(QCborArray{QStringLiteral("DtsPTemporal")}).toCbor());
    const QCborArray tooManyReads = [&] {
        QCborArray requests;
        for (std::size_t i = 0; i <= StartReads::MostReads; ++i)
            requests.append(validRead);
        return requests;
    }();
    const struct {
        const char *what;
        QByteArray bytes;
        qint64 size = 0; // grown to this size (sparse) when not 0
    } cases[] = {
        {"not CBOR", QByteArrayLiteral("\xff\x00 not a store"), 0},
        {"cut short", QCborValue(QCborArray{QCborArray{QStringLiteral("PRUEBA")}}).toCbor().chopped(2), 0},
        {"no list", QCborValue(QStringLiteral("texto")).toCbor(), 0},
        {"an entry without reads", QCborValue(QCborArray{QCborArray{ana.profile, ana.program, 2, ana.user, QCborArray()}}).toCbor(), 0},
        {"a read of no kind", QCborValue(QCborArray{QCborArray{ana.profile, ana.program, 2, ana.user, QCborArray{QCborValue(QCborTag(999), 1)}}}).toCbor(), 0},
        {"too many reads", QCborValue(QCborArray{QCborArray{ana.profile, ana.program, 2, ana.user, tooManyReads}}).toCbor(), 0},
        {"larger than the bounds", QByteArray(), qint64(StartReads::MostKeys) * StartReads::MostReads * StartReads::MostRequestBytes * 2},
    };
    for (const auto &broken : cases) {
        SCOPED_TRACE(broken.what);
        write(broken.bytes);
        if (broken.size) {
            ASSERT_TRUE(QFile(file).resize(broken.size));
        }
        StartReads store(file);
        EXPECT_TRUE(store.reads(ana).empty());
        store.learn(ana, {read});
        EXPECT_EQ(StartReads(file).reads(ana), std::vector<QVariantList>{read}) << "the broken file was not replaced";
    }
}

} // namespace
} // namespace quenza::appserver::test
