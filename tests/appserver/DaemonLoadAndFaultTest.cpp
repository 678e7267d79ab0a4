// The daemon as a company runs it: over TLS, many workstations at once, a crash in the middle of
// an apply, and requests that are broken or not allowed. Every loop is bounded in count.

#include "DaemonProcess.h"
#include "ServerFixture.h"

#include "appserver/ClassIds.h"
#include "appserver/Database.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"
#include "platform/automation/RemoteProxy.h"
#include "platform/automation/WireFormat.h"
#include "support/ftp/SelfSignedCertificate.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QSqlError>

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quenza::appserver::test {
namespace {

using dataset::Delta;
using dataset::DeltaRecord;
using dataset::FieldType;

// The number of queries must be a multiple of the number of posts, because a post goes before
// every (200 / 50) = 4th query. With 60 posts the step would be 3, which makes 67 posts, and the
// final count would fail.
constexpr int Sessions = 20;
constexpr int QueriesPerSession = 200;
constexpr int PostsPerSession = 50;
constexpr int BigApply = 5000; // notes in the one delta the daemon is stopped in the middle of

// Builds inserts for the notes numbered from first to first + count - 1. The values of each record
// must stand in the same order as the fields above them. A caller adding to a form has to continue
// after its last number.
Delta notesDelta(const QString &form, int first, int count) {
    Delta delta;
    delta.fields = {{QStringLiteral("FOR_NOTA"), FieldType::FixedString, 50, true, true},
                    {QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, true},
                    {QStringLiteral("TEM_NOTA"), FieldType::FixedString, 50, true, false},
                    {QStringLiteral("DES_NOT1"), FieldType::FixedString, 50, false, false},
                    {QStringLiteral("FEC_NOTA"), FieldType::DateTime, 0, false, false}};
    for (int number = first; number < first + count; ++number)
        delta.records.append(DeltaRecord{dataset::UpdateKind::Insert,
                                         {},
                                         {form, number, QStringLiteral("Tema %1").arg(number),
                                          QString(QStringLiteral("Nota de ") + form), QDateTime::currentDateTime()}});
    return delta;
}

// An answer of the daemon to a hand-made request.
struct RawAnswer {
    // Stays 0 when no HTTP answer arrived.
    long status = 0;
    QString error; // the error text of the answer's frame
};

// libcurl may deliver one answer in several pieces, so each piece is appended. Returning anything
// but the full byte count would make it abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *buffer) {
    static_cast<QByteArray *>(buffer)->append(data, qsizetype(size * count));
    return size * count;
}

class DaemonLoadAndFaultTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The certificate has to exist before the daemon starts, since startDaemon passes its
        // files on the command line.
        m_certificate = quenza::test::SelfSignedCertificate::create(m_folder);
        m_port = startDaemon();
        ASSERT_GT(m_port, 0);
    }

    void TearDown() override {
        // The daemon is stopped before the base fixture takes down what it ran on. Some tests have
        // already stopped it by then, so this may be a second call.
        m_daemon.kill();
        ServerFixture::TearDown();
    }

    // The default of 0 leaves the choice of port to DaemonProcess, while the crash test passes the
    // old port to come back at the same address. The request limit of 1 MB is what the oversized
    // frame exceeds, and the delta of BigApply notes has to fit within it.
    int startDaemon(int port = 0) {
        return m_daemon.start(configFile(),
                              {QStringLiteral("--certificate"), m_certificate.certificateFile,
                               QStringLiteral("--private-key"), m_certificate.privateKeyFile,
                               QStringLiteral("--max-request-mb"), QStringLiteral("1")},
                              port);
    }

    // A workstation's connection: HTTPS to "localhost", trusting the test authority only.
    std::unique_ptr<automation::RemoteProxy> connect() const {
        automation::RemoteOptions options;
        // A self-signed certificate is its own authority, so the daemon's certificate file also
        // serves as the CA file.
        options.caFile = m_certificate.certificateFile;
        // Bounds each call to a minute, so a daemon that hangs fails the test instead of blocking
        // it.
        options.callTimeoutMs = 60'000;
        return std::make_unique<automation::RemoteProxy>(
            ClassicServerClassId, automation::RemoteEndpoint{QStringLiteral("localhost"), m_port, true}, options);
    }

    // Sends the bytes as they are, without RemoteProxy, so that a test can send frames that a
    // proper client would not build. It returns the HTTP status and the error text from the
    // answer.
    RawAnswer post(const char *path, const QByteArray &body) const {
        RawAnswer answer;
        QByteArray received;
        const QByteArray url = QStringLiteral("https://localhost:%1%2").arg(m_port).arg(QLatin1String(path)).toUtf8();
        const QByteArray caFile = m_certificate.certificateFile.toLocal8Bit();
        CURL *curl = curl_easy_init();
        curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/cbor");
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // libcurl does not copy this data, so the body must stay alive until the transfer is done.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        // CBOR may contain zero bytes, and without an explicit size libcurl would measure the body
        // as a C string and cut it at the first one.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        // A status such as 400 or 413 still counts as CURLE_OK, so this checks only that the
        // exchange itself took place.
        EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        // The handle only points to the header list, so the list is freed after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // An answer that is not a CBOR map gives an empty text here, which then fails the caller's
        // comparison.
        answer.error = QCborValue::fromCbor(received).toMap().value(automation::wire::ErrorField).toString();
        return answer;
    }

    // True while another connection holds a write transaction open on the test database.
    static bool writeInProgress(Database &database) {
        if (onPostgres()) {
            // PostgreSQL gives a transaction its id when it first writes, so backend_xid leaves
            // out connections that only read. The probe's own connection is excluded by its pid.
            QSqlQuery busy = database.run(
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                               "pg_backend_pid() AND backend_xid IS NOT NULL"));
            return busy.next() && busy.value(0).toInt() > 0;
        }
        QSqlQuery probe(database.handle());
        // SQLite allows one writer at a time, and BEGIN IMMEDIATE asks for that place at once, so
        // a failure is taken to mean that another connection is writing. The answer comes without
        // delay only when the busy timeout is 0, which waitForTheWrite sets.
        if (!probe.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        // The successful probe holds the write lock itself and must let it go, or the daemon could
        // not begin its apply.
        probe.exec(QStringLiteral("ROLLBACK"));
        return false;
    }

    static int notesOf(Database &database, const QString &form) {
        QSqlQuery count = database.run(QStringLiteral("SELECT count(*) FROM GN_NOTAS WHERE FOR_NOTA = ?"), {form});
        // A count that could not be read gives -1, which is not mistaken for an empty table.
        return count.next() ? count.value(0).toInt() : -1;
    }

    // Applies BigApply notes of `form` in one delta; raises when the daemon does not answer.
    static void applyNotes(automation::Dispatch &server, const QString &form) {
        QVariantList apply{QStringLiteral("DtsPGnNotas"), notesDelta(form, 1, BigApply).toBytes(), 0, QVariant(),
                           QVariant()};
        server.invoke(QString::fromLatin1(automation::provider::ApplyUpdates), apply);
        // The daemon reports refused records in item 3 of the arguments and not by an error, so a
        // call that returned normally still has to be checked.
        if (apply.at(3).toInt() != 0)
            throw Error(QStringLiteral("the apply refused records"));
    }

    // Waits (bounded) until the daemon writes the notes of `form`, or has written them.
    static void waitForTheWrite(Database &observer, const QString &form) {
        if (!onPostgres())
            observer.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
        // The count of notes ends the loop when the apply was committed between two probes, as
        // there would be no write left to see. After 20,000 probes it returns without an error, so
        // the caller's own checks have to decide.
        for (int probe = 0; probe < 20'000 && !writeInProgress(observer) && notesOf(observer, form) == 0; ++probe)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    quenza::test::SelfSignedCertificate m_certificate;
    DaemonProcess m_daemon;
    int m_port = 0;
};

// Each workstation posts notes under a form name of its own and reads them back between posts;
// half sign on as ANA (companies 1 and 2), half as LUIS (company 2 only).
TEST_F(DaemonLoadAndFaultTest, ServesTwentyConcurrentTlsSessionsEachSeeingOnlyItsOwnWork) {
    std::mutex failuresMutex;
    QStringList failures;
    // Worker threads only record what went wrong, and the main thread checks the list after
    // joining them. Both this and the thread body return nothing, so "return fail(...)" records
    // the failure and ends that workstation.
    const auto fail = [&](int session, const QString &what) {
        std::lock_guard lock(failuresMutex);
        failures.append(QStringLiteral("session %1: %2").arg(session).arg(what));
    };
    std::vector<std::thread> workstations;
    for (int session = 0; session < Sessions; ++session) {
        // The session number is copied, because the loop variable changes while the thread runs.
        // The rest is shared by reference and outlives the threads, which are joined below.
        workstations.emplace_back([&, session] {
            // An exception that left the thread function would end the whole test program, so it
            // is turned into a recorded failure.
            try {
                const bool ana = session % 2 == 0;
                const QString form = QStringLiteral("FrmCarga%1").arg(session);
                auto server = connect();
                QVariantList login{ana ? loginRequest(QStringLiteral("ANA"), QStringLiteral("clave-ana"), 2)
                                       : loginRequest(QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2),
                                   QVariant(), QString()};
                // A refused sign-on is a status other than 0, with the reason in item 2, and does
                // not have to raise an error.
                if (server->invoke(QStringLiteral("ProgramLogin"), login).toInt() != 0)
                    return fail(session, QStringLiteral("sign-on refused: ") + login.at(2).toString());
                int posted = 0;
                for (int query = 0; query < QueriesPerSession; ++query) {
                    // With a step of 4 the posts fall on queries 0, 4, 8 and so on up to 196,
                    // which makes 50.
                    if (query % (QueriesPerSession / PostsPerSession) == 0) {
                        QVariantList apply{QStringLiteral("DtsPGnNotas"), notesDelta(form, posted + 1, 1).toBytes(), 0,
                                           QVariant(), QVariant()};
                        server->invoke(QString::fromLatin1(automation::provider::ApplyUpdates), apply);
                        if (apply.at(3).toInt() != 0)
                            return fail(session, QStringLiteral("post %1 refused").arg(posted + 1));
                        // Counts a post only after it was accepted, so it is both the last note
                        // number used and the number of rows the next read must find.
                        ++posted;
                    }
                    QVariantList fetch{QStringLiteral("DtsPTemporal"),
                                       -1,
                                       QVariant(),
                                       0,
                                       QStringLiteral("SELECT FOR_NOTA, RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = :F "
                                                      "ORDER BY RMT_NOTA"),
                                       dataset::paramsToVariant({param("F", form)}),
                                       QVariant()};
                    const dataset::DataPacket packet = dataset::DataPacket::fromBytes(
                        server->invoke(QString::fromLatin1(automation::provider::GetRecords), fetch).toByteArray());
                    // Fewer rows would mean that an accepted post was not yet visible to its own
                    // session; more would mean notes from elsewhere.
                    if (packet.rows.size() != posted)
                        return fail(session,
                                    QStringLiteral("read %1 notes after %2 posts").arg(packet.rows.size()).arg(posted));
                    for (qsizetype row = 0; row < packet.rows.size(); ++row) {
                        // The form name is a fixed-width field that may come back padded with
                        // blanks, hence the trim. The numbers start at 1 and the read is ordered
                        // by them, so row 0 must hold note 1.
                        if (packet.rows.at(row).at(0).toString().trimmed() != form ||
                            packet.rows.at(row).at(1).toInt() != row + 1)
                            return fail(session, QStringLiteral("read a note that is not its own"));
                    }
                }
                // The company chosen belongs to this session's user alone.
                QVariantList company{QVariantList{1}};
                bool chose = true;
                // Caught here because a refusal is the right result for LUIS; the outer handler
                // would record it as a failure.
                try {
                    server->invoke(QStringLiteral("AsignaEmpresa"), company);
                } catch (const Error &) {
                    chose = false;
                }
                // ANA must be granted company 1 and LUIS refused it, even with both kinds of
                // session running at once.
                if (chose != ana)
                    return fail(session, QStringLiteral("company 1 was %1")
                                             .arg(chose ? QStringLiteral("granted") : QStringLiteral("refused")));
            } catch (const std::exception &error) {
                fail(session, messageOf(error));
            }
        });
    }
    for (std::thread &workstation : workstations)
        workstation.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    // Reads the total from the database itself: 20 sessions with 50 notes each make 1000, so no
    // post was lost or stored twice.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM GN_NOTAS WHERE FOR_NOTA LIKE 'FrmCarga%'")).toInt(),
              Sessions * PostsPerSession);
}

TEST_F(DaemonLoadAndFaultTest, AWorkstationRefusesADaemonWhoseCertificateItCannotVerify) {
    automation::RemoteOptions untrusting;
    untrusting.callTimeoutMs = 60'000;
    try {
        // The object is activated in the constructor, so the refusal has to appear here, before
        // any call is made.
        automation::RemoteProxy server(ClassicServerClassId, {QStringLiteral("localhost"), m_port, true}, untrusting);
        FAIL() << "activated an object on a daemon with an unknown certificate";
    } catch (const Error &error) {
        // The message must name the certificate; otherwise a daemon that was simply not running
        // would pass the test too.
        EXPECT_TRUE(error.message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << error.message().toStdString();
    }
    // Given the certificate's authority as its extra CA file, the same workstation connects.
    automation::RemoteOptions trusting = untrusting;
    trusting.caFile = m_certificate.certificateFile;
    // The options differ from the refused ones only in the CA file, so that file alone explains
    // the different outcome.
    EXPECT_NO_THROW(
        automation::RemoteProxy(ClassicServerClassId, {QStringLiteral("localhost"), m_port, true}, trusting));
}

TEST_F(DaemonLoadAndFaultTest, ACrashDuringAnApplyKeepsAllOrNoneAndTheClientSignsOnAgainAfterARestart) {
    auto server = connect();
    signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // The observer has a direct connection to the database, so it can still count the notes once
    // the daemon is gone.
    Database observer(*config().profile(ProfileName));
    QString clientError;
    // The apply blocks until it is answered, so it runs in a thread of its own while this one
    // stops the daemon. The error text is read only after the join.
    std::thread workstation([&] {
        try {
            applyNotes(*server, QStringLiteral("FrmCaida"));
        } catch (const std::exception &error) {
            clientError = messageOf(error);
        }
    });
    waitForTheWrite(observer, QStringLiteral("FrmCaida"));
    m_daemon.kill();
    workstation.join();

    const int stored = notesOf(observer, QStringLiteral("FrmCaida"));
    // The whole delta is one unit: 0 means it was undone and 5000 that it was committed just
    // before the kill. Any number between would be a half-stored apply.
    EXPECT_TRUE(stored == 0 || stored == BigApply) << stored << " of " << BigApply << " notes stored";
    // When all notes are stored, the daemon may have died before or after it answered, so the
    // client's result is checked only when nothing was stored.
    if (stored == 0) {
        EXPECT_TRUE(clientError.contains(QStringLiteral("Cannot reach"))) << clientError.toStdString();
    }

    ASSERT_EQ(startDaemon(m_port), m_port);
    // The old session ended with the process that held it, so the client needs a new connection
    // and a new sign-on.
    auto again = connect();
    signOn(*again, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(fetch(*again, QStringLiteral("DtsGnEmpre"), QStringLiteral("SELECT * FROM GN_EMPRE")).rows.size(), 2);
}

TEST_F(DaemonLoadAndFaultTest, TerminateLetsTheRunningApplyFinishAndAnswer) {
    auto server = connect();
    signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    Database observer(*config().profile(ProfileName));
    // Starts as a failure and is cleared only when the apply returns normally, so the check below
    // cannot pass by default.
    QString clientError = QStringLiteral("no answer");
    std::thread workstation([&] {
        try {
            applyNotes(*server, QStringLiteral("FrmFinal"));
            clientError.clear();
        } catch (const std::exception &error) {
            clientError = messageOf(error);
        }
    });
    waitForTheWrite(observer, QStringLiteral("FrmFinal"));
    // Asks the daemon to end, where the crash test kills it. The apply has begun by now and must
    // still be completed and answered.
    ASSERT_TRUE(m_daemon.terminate());
    workstation.join();
    // Exit code 0 shows that the daemon shut down in order.
    EXPECT_EQ(m_daemon.process().exitCode(), 0);
    EXPECT_TRUE(clientError.isEmpty()) << clientError.toStdString();
    // Unlike after a crash, storing nothing is not accepted here: the full 5000 notes must be
    // there.
    EXPECT_EQ(notesOf(observer, QStringLiteral("FrmFinal")), BigApply);
}

// Each bad request is refused with an error that says what was wrong, and the daemon goes on
// serving the signed-on workstation.
TEST_F(DaemonLoadAndFaultTest, RefusesBadRequestsClearlyAndKeepsServing) {
    auto server = connect();
    signOn(*server, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    // Uses the session signed on before the bad requests, so it fails if the daemon stopped and
    // also if it lost its sessions.
    const auto stillServes = [&] {
        EXPECT_EQ(fetch(*server, QStringLiteral("DtsGnEmpre"), QStringLiteral("SELECT * FROM GN_EMPRE")).rows.size(),
                  2);
    };

    QCborMap activation;
    activation.insert(automation::wire::ClassIdField, ClassicServerClassId);
    // A valid activation frame, which the first case below sends with its last three bytes cut
    // off.
    const QByteArray whole = activation.toCborValue().toCbor();
    struct Raw {
        const char *name;
        const char *path;
        QByteArray body;
        long status;
        const char *says;
    };
    // The oversized body is 2 << 20 = 2,097,152 bytes, above the 1 MB that startDaemon allows. The
    // frame with the unknown session is well formed, so only its token can be the cause of the
    // 404.
    const Raw raws[] = {
        {"truncated frame", automation::wire::ObjectsPath, whole.left(whole.size() - 3), 400, "Invalid activation"},
        {"not a map", automation::wire::InvokePath, QCborValue(42).toCbor(), 400, "Invalid call"},
        {"oversized frame", automation::wire::InvokePath, QByteArray(2 << 20, 'x'), 413, "larger than the limit"},
        {"unknown session", automation::wire::InvokePath,
         QCborMap{{automation::wire::TokenField, QStringLiteral("00ff")},
                  {automation::wire::MethodField, QStringLiteral("ProgramLogin")},
                  {automation::wire::ArgumentsField, QCborArray()}}
             .toCborValue()
             .toCbor(),
         404, "No open session"},
    };
    for (const Raw &raw : raws) {
        SCOPED_TRACE(raw.name);
        const RawAnswer answer = post(raw.path, raw.body);
        EXPECT_EQ(answer.status, raw.status);
        EXPECT_TRUE(answer.error.contains(QString::fromUtf8(raw.says))) << answer.error.toStdString();
        // Checked after each request, so that a failure points to the one that did the harm.
        stillServes();
    }

    // This connection has an object on the daemon but does not sign on, as the case for a call
    // before sign-on needs.
    auto anonymous = connect();
    // The field size 1e300 is a valid CBOR number that no integer type can hold. Converting it
    // unchecked would be undefined behaviour in C++, so it has to be refused while the delta is
    // read.
    const QCborArray hugeSizeField{QCborArray{QStringLiteral("FOR_NOTA"), int(FieldType::String), 1e300, true, true}};
    const QByteArray hugeFieldSizeDelta =
        QCborMap{{QStringLiteral("fields"), hugeSizeField}, {QStringLiteral("records"), QCborArray{}}}
            .toCborValue()
            .toCbor();
    struct Call {
        const char *name;
        // Only borrowed: the two proxies are owned by the variables above, which outlive the
        // table.
        automation::Dispatch *target;
        QString method;
        QVariantList arguments;
        const char *says;
    };
    const Call calls[] = {
        {"unknown method", server.get(), QStringLiteral("BorrarTodo"), {}, "Unknown method"},
        {"wrong kinds",
         server.get(),
         QString::fromLatin1(automation::provider::ApplyUpdates),
         {QStringLiteral("DtsPGnNotas"), 42, QStringLiteral("mucho"), QVariant(), QVariant()},
         "Malformed delta"},
        {"call before sign-on",
         anonymous.get(),
         QString::fromLatin1(automation::provider::GetRecords),
         {QStringLiteral("DtsGnEmpre"), -1, QVariant(), 0, QStringLiteral("SELECT * FROM GN_EMPRE"), QVariant(),
          QVariant()},
         "No ha iniciado sesión"},
        {"second statement",
         server.get(),
         QString::fromLatin1(automation::provider::GetRecords),
         {QStringLiteral("DtsPTemporal"), -1, QVariant(), 0, QStringLiteral("SELECT 1; DELETE FROM GN_EMPRE"),
          QVariant(), QVariant()},
         "más de una sentencia"},
        // Once aborted the daemon, and every session with it.
        {"outer-join mark outside WHERE",
         server.get(),
         QString::fromLatin1(automation::provider::GetRecords),
         {QStringLiteral("DtsPTemporal"), -1, QVariant(), 0, QStringLiteral("SELECT a *= b FROM t x, u y WHERE 1 = 1"),
          QVariant(), QVariant()},
         "combinación externa"},
        {"field size no integer holds",
         server.get(),
         QString::fromLatin1(automation::provider::ApplyUpdates),
         {QStringLiteral("DtsPGnNotas"), hugeFieldSizeDelta, 0, QVariant(), QVariant()},
         "Malformed field size"},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        // The call may write into its arguments and the table is const, so each call gets a copy.
        QVariantList arguments = call.arguments;
        try {
            call.target->invoke(call.method, arguments);
            // A served call is recorded without ending the test, so the remaining cases still run.
            ADD_FAILURE() << "the call was served";
        } catch (const Error &error) {
            EXPECT_FALSE(error.message().trimmed().isEmpty());
            // The expected texts include accented Spanish words, so they have to be read as UTF-8
            // to match.
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(call.says))) << error.message().toStdString();
        }
        stillServes();
    }
    // Both companies are still there, so the DELETE behind the semicolon was not run.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM GN_EMPRE")).toInt(), 2);
}

} // namespace
} // namespace quenza::appserver::test
