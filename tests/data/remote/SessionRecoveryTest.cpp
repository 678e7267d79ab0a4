// A connection's session across a lost server and a slow link, against a scripted server object:
// the session set up again by itself, and the reads a window makes at its start sent together.

#include "data/ReadAhead.h"
#include "data/ResumableSession.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quenza;

namespace {

const QString GetRecords = QString::fromLatin1(automation::provider::GetRecords);

// The calls every scripted object of one test received, in order, each tagged with the object's
// number; `fault` may raise instead of answering.
struct Script {
    QStringList received;
    QStringList credentials;     // of each sign-on, in order
    int renewals = 0;            // renewal tickets handed out
    QList<int> groups;           // sizes of the groups sent together
    QList<QVariantList> choices; // the arguments of each company choice
    std::function<void(int object, const QString &method)> fault = [](int, const QString &) {};
    int objects = 0;
};

class ScriptedObject final : public automation::Dispatch {
public:
    ScriptedObject(Script &script, int number)
        : m_script(script)
        , m_number(number) {}
    QVariant invoke(const QString &method, QVariantList &arguments) override {
        m_script.received.append(QStringLiteral("%1:%2").arg(m_number).arg(method));
        m_script.fault(m_number, method);
        if (method == QLatin1String("ProgramLogin")) {
            m_script.credentials.append(arguments.value(0).toList().value(2).toString());
            if (arguments.size() > 3)
                arguments[3] = QStringLiteral("QR1.renovar-%1").arg(++m_script.renewals);
            return 0;
        }
        if (method == GetRecords)
            return arguments.value(4); // echoes the command text
        if (method == QLatin1String("AsignaEmpresa"))
            m_script.choices.append(arguments);
        return {};
    }
    void invokeTogether(std::vector<Call> &calls) override {
        m_script.groups.append(int(calls.size()));
        Dispatch::invokeTogether(calls);
    }

private:
    Script &m_script;
    int m_number;
};

ResumableSession::Connect connectTo(Script &script) {
    return [&script](int) { return std::make_unique<ScriptedObject>(script, ++script.objects); };
}

QVariantList login(const QString &password = QStringLiteral("clave-ana")) {
    return {QVariantList{QStringLiteral("PRUEBA"), QStringLiteral("ANA"), password, QStringLiteral("C"), 1,
                         QStringLiteral("ZVaZeduv"), QStringLiteral("10.0.0.1"), QStringLiteral("DCOM")},
            QVariant(), QString()};
}

QVariantList read(const QString &sql) {
    return {QStringLiteral("DtsPTemporal"), -1, 0, 0, sql, QVariant(), QVariant()};
}

void call(automation::Dispatch &session, const QString &method, QVariantList arguments) {
    session.invoke(method, arguments);
}

TEST(SessionRecovery, ALostSessionIsSetUpAgainWithTheSameSignOnAndCompanyAndTheCallRunsThere) {
    Script script;
    ResumableSession session(connectTo(script), QString(), false);
    call(session, QStringLiteral("ProgramLogin"), login());
    call(session, QStringLiteral("AsignaEmpresa"), {QVariantList{2}});
    // The server restarted: the first object's session is gone.
    script.fault = [](int object, const QString &) {
        if (object == 1)
            throw automation::SessionLostError(QStringLiteral("No open session for this token"));
    };
    call(session, GetRecords, read(QStringLiteral("select 1")));
    EXPECT_EQ(script.received, (QStringList{u"1:ProgramLogin"_qs, u"1:AsignaEmpresa"_qs, u"1:AS_GetRecords"_qs,
                                            u"2:ProgramLogin"_qs, u"2:AsignaEmpresa"_qs, u"2:AS_GetRecords"_qs}));
    EXPECT_EQ(session.resumptions(), 1);
}

// Each sign-on is given a renewal ticket, which the next set-up signs on with; the password is
// sent once and never again.
TEST(SessionRecovery, ALostSessionSignsOnAgainWithItsRenewalTicketEachTime) {
    Script script;
    ResumableSession session(connectTo(script), QString(), true);
    QVariantList arguments = login();
    session.invoke(QStringLiteral("ProgramLogin"), arguments);
    EXPECT_EQ(arguments.size(), 3) << "the renewal ticket reached the caller";
    for (const int lost : {1, 2}) {
        script.fault = [lost](int object, const QString &) {
            if (object == lost)
                throw automation::SessionLostError(QStringLiteral("No open session for this token"));
        };
        call(session, GetRecords, read(QStringLiteral("select 1")));
    }
    EXPECT_EQ(script.credentials, (QStringList{u"clave-ana"_qs, u"QR1.renovar-1"_qs, u"QR1.renovar-2"_qs}));
    EXPECT_EQ(session.resumptions(), 2);
}

// The sign-on carries the choice of the company it starts on, in order in one group; the window's
// choice of that company is answered from it, of another company goes out by itself.
TEST(SessionRecovery, TheSignOnCarriesItsCompanyChoiceAndAnotherChoiceGoesOut) {
    for (const int chosen : {1, 2}) {
        SCOPED_TRACE(chosen);
        Script script;
        ResumableSession session(connectTo(script), QStringLiteral("servidor/{CLASE}"), true);
        call(session, QStringLiteral("ProgramLogin"), login());
        EXPECT_EQ(script.received, (QStringList{u"1:ProgramLogin"_qs, u"1:AsignaEmpresa"_qs}));
        call(session, QStringLiteral("AsignaEmpresa"), {QVariantList{chosen}});
        EXPECT_EQ(script.received.size(), chosen == 1 ? 2 : 3);
    }
}

TEST(SessionRecovery, FailuresSayWhatHappenedAndAreNotRepeated) {
    struct Case {
        const char *name;
        std::function<void(int, const QString &)> fault;
        const char *says;
        int callsOfTheRead; // how often the read reached an object
    };
    const Case cases[] = {
        {"link lost during the call",
         [](int, const QString &method) {
             if (method == GetRecords)
                 throw automation::TransportError(QStringLiteral("Cannot reach the automation server: timed out"));
         },
         "Se perdió la comunicación con el servidor de aplicaciones durante AS_GetRecords", 1},
        {"sign-on refused when set up again",
         [](int object, const QString &method) {
             if (object == 1 && method == GetRecords)
                 throw automation::SessionLostError(QStringLiteral("No open session"));
             if (object == 2 && method == QLatin1String("ProgramLogin"))
                 throw Error(QStringLiteral("Usuario o contraseña no válidos."));
         },
         "La sesión con el servidor de aplicaciones terminó y no se pudo iniciar de nuevo para AS_GetRecords", 1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Script script;
        ResumableSession session(connectTo(script), QString(), false);
        call(session, QStringLiteral("ProgramLogin"), login());
        script.fault = row.fault;
        try {
            call(session, GetRecords, read(QStringLiteral("select 1")));
            ADD_FAILURE() << "the call succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(row.says))) << error.message().toStdString();
        }
        EXPECT_EQ(script.received.filter(GetRecords).size(), row.callsOfTheRead);
    }
}

class ReadAheadTest : public ::testing::Test {
protected:
    static QString cacheFile() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               QStringLiteral("/quenza/read-ahead.cbor");
    }

    // One start of a window: sign-on, company, then its reads (with a write before the read
    // `between`), then the call `then` when given; returns the reads' answers.
    QStringList start(Script &script, int company, const QStringList &reads, const QString &between = {},
                      const QString &then = {}) {
        ResumableSession session(connectTo(script), QStringLiteral("servidor/{CLASE}"), true);
        call(session, QStringLiteral("ProgramLogin"), login());
        call(session, QStringLiteral("AsignaEmpresa"), {QVariantList{company}});
        QStringList answers;
        for (const QString &sql : reads) {
            if (sql == between)
                call(session, QString::fromLatin1(automation::provider::ApplyUpdates), {});
            QVariantList arguments = read(sql);
            answers.append(session.invoke(GetRecords, arguments).toString());
        }
        if (!then.isEmpty())
            call(session, then, {});
        return answers;
    }
};

TEST_F(ReadAheadTest, ALaterStartSendsTheLearnedReadsTogetherAndAnswersEachOnce) {
    const QStringList reads{u"select a"_qs, u"select b"_qs, u"select c"_qs};
    Script first;
    EXPECT_EQ(start(first, 1, reads), reads);
    EXPECT_TRUE(first.groups.isEmpty());

    Script later;
    EXPECT_EQ(start(later, 1, reads), reads);
    EXPECT_EQ(later.groups, QList<int>{3});
    EXPECT_EQ(later.received.filter(GetRecords).size(), 3) << "a read went to the server twice";

    // The credential is never written to the cache.
    QFile cache(cacheFile());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cache.readAll().contains("clave-ana"));
}

TEST_F(ReadAheadTest, AnotherCompanyOrACallInBetweenIsNeverAnsweredFromTheReadAhead) {
    const QStringList reads{u"select a"_qs, u"select b"_qs};
    Script learn;
    start(learn, 1, reads);

    Script otherCompany;
    start(otherCompany, 2, reads);
    EXPECT_TRUE(otherCompany.groups.isEmpty());
    EXPECT_EQ(otherCompany.received.filter(GetRecords).size(), 2);

    Script relearn;
    start(relearn, 1, reads);
    Script written; // a write after the first read: the second is read again after it
    EXPECT_EQ(start(written, 1, reads, u"select b"_qs), reads);
    EXPECT_EQ(written.groups, QList<int>{2});
    EXPECT_EQ(written.received.filter(GetRecords).size(), 3);
    const qsizetype write = written.received.indexOf(u"1:AS_ApplyUpdates"_qs);
    ASSERT_GE(write, 0);
    EXPECT_EQ(written.received.mid(write + 1), QStringList{u"1:AS_GetRecords"_qs});
}

// Only the workstation sees which reads the server answered ahead the window used: the company
// choice tells the server what the window read at the last start, and a start that read less
// leaves the rest out.
TEST_F(ReadAheadTest, TheChoiceCarriesWhatTheWindowReadAtItsLastStart) {
    QFile::remove(cacheFile());
    // What the last company choice sent beside the company and the request to read ahead.
    const auto sentWithTheChoice = [](const Script &script) { return script.choices.value(0).value(2).toList(); };
    const QString notARead = QStringLiteral("BuscarFechaServidor");
    Script first;
    start(first, 1, {u"select x"_qs, u"select y"_qs, u"select z"_qs}, {}, notARead);
    EXPECT_TRUE(sentWithTheChoice(first).isEmpty());

    Script second; // answered from the read-ahead, then a call that is not a read ends the start
    start(second, 1, {u"select x"_qs, u"select y"_qs}, {}, notARead);
    EXPECT_EQ(sentWithTheChoice(second),
              (QVariantList{read(u"select x"_qs), read(u"select y"_qs), read(u"select z"_qs)}));
    Script third;
    start(third, 1, {u"select x"_qs}, {}, notARead);
    EXPECT_EQ(sentWithTheChoice(third), (QVariantList{read(u"select x"_qs), read(u"select y"_qs)}));
    // The window choosing another company than the sign-on's: that choice goes out knowing nothing.
    Script otherCompany;
    start(otherCompany, 2, {});
    ASSERT_EQ(otherCompany.choices.size(), 2);
    EXPECT_EQ(otherCompany.choices.at(1).size(), 2);
}

} // namespace
