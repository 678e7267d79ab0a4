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

    // A window's start: the sign-on, the company choice (asking the server to read ahead), the
    // window's read, then a call that is not a read, which ends the start; returns what the choice
    // answered.
    QVariantList start(Dispatch &server, const QString &user, const QString &password, int company) {
        signOn(server, user, password, company);
        QVariantList choice{QVariantList{company}, true};
        const QVariantList readAhead = server.invoke(AsignaEmpresa, choice).toList();
        fetch(server, QStringLiteral("DtsPTemporal"), ReadAllTransferSettings);
        QVariantList none;
        server.invoke(QStringLiteral("BuscarFechaServidor"), none);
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

// What a choice read ahead, by command text.
QStringList readAheadTexts(const QVariantList &answer) {
    QStringList texts;
    for (qsizetype i = 0; i < answer.size(); ++i)
        texts.append(readAt(answer, i).request.value(4).toString());
    return texts;
}

// The file is written once per start, when the start ends: at the window's first call that is not
// a read, or when its session goes.
TEST_F(StartReadsTest, AStartIsLearnedOnceWhenItEnds) {
    const QString file = StartReads::storeFile(configFile());
    {
        ServerObject server(config());
        signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        QVariantList choice{QVariantList{1}, true};
        server.invoke(AsignaEmpresa, choice);
        fetch(server, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS A"));
        fetch(server, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 2 AS B"));
        EXPECT_FALSE(QFile::exists(file)) << "written before the start ended";
        QVariantList none;
        server.invoke(QStringLiteral("BuscarFechaServidor"), none);
        const StartReads::Key ana{ProfileName, QStringLiteral("ZVaZeduv"), 1, QStringLiteral("ANA")};
        EXPECT_EQ(StartReads(file).reads(ana).size(), 2u);
        ASSERT_TRUE(QFile::remove(file));
        server.invoke(QStringLiteral("BuscarFechaServidor"), none);
        fetch(server, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 3 AS C"));
        EXPECT_FALSE(QFile::exists(file)) << "written again after the start ended";
    }
    {
        // Ended by the session going away: the reads answered ahead and the window's own one.
        ServerObject server(config());
        signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        QVariantList choice{QVariantList{1}, true};
        EXPECT_EQ(readAheadTexts(server.invoke(AsignaEmpresa, choice).toList()),
                  (QStringList{QStringLiteral("SELECT 1 AS A"), QStringLiteral("SELECT 2 AS B")}));
        fetch(server, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 3 AS C"));
    }
    ServerObject next(config());
    signOn(next, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    QVariantList choice{QVariantList{1}, true};
    EXPECT_EQ(readAheadTexts(next.invoke(AsignaEmpresa, choice).toList()),
              (QStringList{QStringLiteral("SELECT 1 AS A"), QStringLiteral("SELECT 2 AS B"),
                           QStringLiteral("SELECT 3 AS C")}));
}

// The server never sees the reads it answered ahead being used. A workstation that recorded its
// window's last start sends those reads with the choice: the server reads ahead exactly them, and
// learns them for the workstations that recorded nothing, so a read the window stopped making drops
// out instead of being read ahead at every start.
TEST_F(StartReadsTest, TheReadsAWorkstationReportsReplaceTheLearnedOnes) {
    const auto request = [](const char *sql) {
        return QVariantList{QStringLiteral("DtsPTemporal"), -1, 0, 0, QString::fromLatin1(sql), QVariant(), QVariant()};
    };
    // One start: the choice, with the workstation's record of its last start when it has one, then
    // the window's reads that were not answered ahead, then a call that is not a read.
    const auto start = [&](const QList<QVariantList> &reported, const QList<QVariantList> &reads) {
        ServerObject server(config());
        signOn(server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
        QVariantList choice{QVariantList{1}, true};
        if (!reported.isEmpty())
            choice.append(QVariant(QVariantList(reported.begin(), reported.end())));
        const QStringList readAhead = readAheadTexts(server.invoke(AsignaEmpresa, choice).toList());
        for (QVariantList arguments : reads)
            server.invoke(QString::fromLatin1(automation::provider::GetRecords), arguments);
        QVariantList none;
        server.invoke(QStringLiteral("BuscarFechaServidor"), none);
        return readAhead;
    };
    const QVariantList a = request("SELECT 1 AS A"), b = request("SELECT 2 AS B"), c = request("SELECT 3 AS C");
    const QStringList ab{a.at(4).toString(), b.at(4).toString()};
    const QStringList ac{a.at(4).toString(), c.at(4).toString()};

    EXPECT_TRUE(start({}, {a, b}).isEmpty());
    // The window now reads A and C: a workstation that recorded nothing gets A and B ahead and asks
    // for C; the server cannot tell whether B was used.
    EXPECT_EQ(start({}, {c}), ab);
    // The workstation of that start says its window read A and C.
    EXPECT_EQ(start({a, c}, {}), ac);
    EXPECT_EQ(start({}, {}), ac) << "a read the window no longer makes is still read ahead";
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
