/*
 * Runs a DispatchServer on loopback sockets and checks what a caller sees through RemoteProxy,
 * from values and errors to session limits, kept connections and calls sent again. The fixtures
 * start a server in SetUp with limits of their choice, and a test then opens one session for each
 * proxy it builds. Where a proxy would hide the matter under test, such as a faulty frame, a
 * chosen request id or the end of a connection, the tests speak HTTP through httplib or plain
 * sockets. The server's own view is read through sessionCount and reap, so no test has to sleep.
 * The last test turns the roles round and lets a proxy talk to a scripted peer that drops a
 * connection.
 */
#include "EchoServer.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/VariantCbor.h"
#include "platform/automation/RemoteProxy.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QPoint>
#include <QRandomGenerator>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace quenza::automation;
using quenza::test::EchoClassId;

namespace {

class DispatchServerTest : public testing::Test {
protected:
    // SetUp runs after the fixture is fully constructed, so the virtual options() reaches the
    // override of a derived fixture. The same call made in a constructor would get the defaults of
    // this class.
    void SetUp() override { m_server = quenza::test::startEchoServer(options()); }
    virtual DispatchServer::Options options() const { return {}; }

    // The proxy opens its session while it is constructed and gives it back when it is destroyed,
    // so the lifetime of the returned pointer is the lifetime of the session.
    std::unique_ptr<RemoteProxy> connect() const {
        return std::make_unique<RemoteProxy>(EchoClassId,
                                             RemoteEndpoint{QStringLiteral("127.0.0.1"), m_server->port(), false});
    }

    std::unique_ptr<DispatchServer> m_server;
};

struct Kind {
    const char *name;
    QVariant value;
};

// One value of every kind the wire carries.
std::vector<Kind> everyKind() {
    // Edge values are chosen on purpose. The smallest int32 is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit an int and would make the expression a wider type. The
    // bytes carry an explicit length of 3, since their leading zero would otherwise end the
    // string. The nested list holds null and unassigned side by side, which must stay distinct
    // inside arrays too.
    return {
        {"unassigned", QVariant()},
        {"null", quenza::variant::null()},
        {"true", true},
        {"false", false},
        {"int16", QVariant::fromValue(qint16(-32768))},
        {"int32", QVariant(int(-2147483647 - 1))},
        {"int64", QVariant::fromValue(qint64(9'000'000'000'000'000'000LL))},
        {"double", 0.1},
        {"text", QStringLiteral("Año ünïcode \u20ac")},
        {"empty text", QString()},
        {"date-time", QDateTime(QDate(2026, 12, 22), QTime(17, 5, 26, 123), Qt::UTC)},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"array", QVariantList{1, QStringLiteral("x"), QVariantList{quenza::variant::null(), QVariant()}}},
        {"empty array", QVariantList()},
    };
}

// QVariant compares numbers of different types by value, so an int 1 would equal a double 1.0; the
// type ids are therefore compared as well. Lists need the recursion for the same reason, because
// their own equality would let such a change of kind in an element pass.
void expectSameKindAndValue(const QVariant &actual, const QVariant &expected, const char *name) {
    EXPECT_EQ(actual.typeId(), expected.typeId()) << name << ": kind " << actual.typeName();
    EXPECT_EQ(actual, expected) << name;
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList actualItems = actual.toList();
        const QVariantList expectedItems = expected.toList();
        // ASSERT_EQ leaves this function when the sizes differ, which keeps at(index) below within
        // both lists.
        ASSERT_EQ(actualItems.size(), expectedItems.size()) << name;
        for (qsizetype index = 0; index < expectedItems.size(); ++index)
            expectSameKindAndValue(actualItems.at(index), expectedItems.at(index), name);
    }
}

TEST_F(DispatchServerTest, EveryKindRoundTripsAsResultAndThroughWrittenBackArguments) {
    const auto object = connect();
    QVariantList sent;
    for (const Kind &kind : everyKind())
        sent.append(kind.value);

    // The call writes its arguments back into the list it is given, so it gets a copy and sent
    // stays as the reference to compare with.
    QVariantList arguments = sent;
    expectSameKindAndValue(object->invoke(QStringLiteral("Echo"), arguments), QVariant(sent), "echo");
    expectSameKindAndValue(QVariant(arguments), QVariant(sent), "unchanged arguments");

    // Reverse changes the arguments in place, which shows that the written-back values come from
    // the server and are not the caller's own list left alone. With 14 kinds, the one at index 0
    // is expected at 14 - 1 - 0 = 13.
    EXPECT_EQ(object->invoke(QStringLiteral("Reverse"), arguments), QVariant(int(sent.size())));
    const std::vector<Kind> kinds = everyKind();
    for (size_t index = 0; index < kinds.size(); ++index)
        expectSameKindAndValue(arguments.at(qsizetype(kinds.size() - 1 - index)), kinds[index].value,
                               kinds[index].name);
}

TEST_F(DispatchServerTest, AnswersOfMegabytesArriveWhole) {
    const auto object = connect();
    // 5 << 20 is 5,242,880 bytes, a multiple of 4, so filling 1,310,720 quint32 values overwrites
    // the whole uninitialized buffer. The fixed seed gives the same bytes on each run.
    QByteArray large(5 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(large.data()), large.size() / 4);
    // The short text behind the large value shows that reading goes on at the right place after
    // the megabytes.
    QVariantList arguments{large, QStringLiteral("after")};
    EXPECT_EQ(object->invoke(QStringLiteral("Echo"), arguments), QVariant(QVariantList{large, QStringLiteral("after")}));
    EXPECT_EQ(object->invoke(QStringLiteral("Reverse"), arguments), QVariant(2));
    EXPECT_EQ(arguments, (QVariantList{QStringLiteral("after"), large}));
}

TEST_F(DispatchServerTest, ServerErrorsComeBackWithTheirTextAndClass) {
    const auto object = connect();
    QVariantList arguments{QStringLiteral("Usuario no existe")};
    // The handler for DatabaseError comes first so that an error which changed to that class on
    // the way is reported as such, and not taken by the handler for Error. FAIL returns from the
    // test and throws nothing, so neither handler sees it.
    try {
        object->invoke(QStringLiteral("Raise"), arguments);
        FAIL() << "no error";
    } catch (const quenza::DatabaseError &) {
        FAIL() << "wrong class";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Usuario no existe"));
    }
    EXPECT_THROW(object->invoke(QStringLiteral("RaiseDatabase"), arguments), quenza::DatabaseError);

    QVariantList none;
    try {
        object->invoke(QStringLiteral("Missing"), none);
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown method: Missing"));
    }
    // The session survives its errors.
    EXPECT_EQ(object->invoke(QStringLiteral("Echo"), arguments), QVariant(arguments));
}

TEST_F(DispatchServerTest, ValuesOfNoKnownKindAreRefusedNotGuessed) {
    const auto object = connect();
    // The index in the message counts from zero: the 1 at index 0 can be carried, the QPoint at
    // index 1 cannot, hence "Argument 1".
    QVariantList arguments{1, QPoint(3, 4)};
    try {
        object->invoke(QStringLiteral("Echo"), arguments);
        FAIL() << "no error";
    } catch (const quenza::ConversionError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Argument 1: "))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("QPoint"))) << error.what();
    }
    // A refused call must leave the caller's list as it was, with the QPoint still in it.
    EXPECT_EQ(arguments.at(1), QVariant(QPoint(3, 4)));

    QVariantList none;
    // Here the value that cannot be carried is the result, so there is no argument index and the
    // message names the method instead. The error must still arrive as a ConversionError.
    try {
        object->invoke(QStringLiteral("BadResult"), none);
        FAIL() << "no error";
    } catch (const quenza::ConversionError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Result of BadResult: "))) << error.what();
    }
}

TEST_F(DispatchServerTest, SessionsKeepSeparateStateAndTheirQtObjectsFollowTheirCalls) {
    const auto first = connect();
    const auto second = connect();
    EXPECT_EQ(m_server->sessionCount(), 2);
    // Both sessions set their state before either is read. If they shared one object, the second
    // SetState would overwrite the first and GetState on the first would answer "two".
    QVariantList one{QStringLiteral("one")};
    QVariantList two{QStringLiteral("two")};
    first->invoke(QStringLiteral("SetState"), one);
    second->invoke(QStringLiteral("SetState"), two);

    QVariantList none;
    EXPECT_EQ(first->invoke(QStringLiteral("GetState"), none), QVariant(QStringLiteral("one")));
    EXPECT_EQ(second->invoke(QStringLiteral("GetState"), none), QVariant(QStringLiteral("two")));
    for (int call = 0; call < 5; ++call) {
        EXPECT_EQ(first->invoke(QStringLiteral("QtObjectFollows"), none), QVariant(true));
        EXPECT_EQ(second->invoke(QStringLiteral("QtObjectFollows"), none), QVariant(true));
    }

    // Calls sent together travel on connections of their own, so they are served on different
    // threads, one at a time; the object's Qt object is on each call's thread.
    RemoteOptions spare;
    spare.spareConnections = 3;
    RemoteProxy together(EchoClassId, RemoteEndpoint{QStringLiteral("127.0.0.1"), m_server->port(), false}, spare);
    for (int round = 0; round < 3; ++round) {
        // The four calls are built anew in each round, so a result left from the round before
        // cannot satisfy the checks. Results and errors come back inside the elements of this
        // vector.
        std::vector<Dispatch::Call> calls(4, Dispatch::Call{QStringLiteral("QtObjectFollows"), {}, {}, {}});
        together.invokeTogether(calls);
        for (const Dispatch::Call &call : calls) {
            EXPECT_FALSE(call.error) << "round " << round;
            EXPECT_EQ(call.result, QVariant(true)) << "round " << round;
        }
    }
}

TEST_F(DispatchServerTest, DestroyingTheProxyReleasesItsSession) {
    // Resetting the temporary pointer destroys the proxy at once. The count is read straight
    // after, without waiting, so the session has to be gone by the time the destructor returns.
    connect().reset();
    EXPECT_EQ(m_server->sessionCount(), 0);
}

TEST_F(DispatchServerTest, StoppedServerIsATransportErrorAndReleasesSessions) {
    const auto object = connect();
    // The proxy is still alive here, so the count can drop to zero only because stop() itself
    // releases the sessions. The proxy is also destroyed after this, against a server that no
    // longer answers.
    m_server->stop();
    EXPECT_EQ(m_server->sessionCount(), 0);
    QVariantList none;
    try {
        object->invoke(QStringLiteral("GetState"), none);
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        // The message goes on with the port, which differs from run to run, so only the part
        // before it is compared.
        EXPECT_TRUE(
            error.message().startsWith(QStringLiteral("Cannot reach the automation server at http://127.0.0.1:")))
            << error.what();
    }
}

TEST(DispatchServerActivation, ClassTheFactoryRefusesIsAnErrorAnswer) {
    const auto server = quenza::test::startEchoServer();
    try {
        // Activation happens in the constructor, so building a temporary is enough to get the
        // error. The echo factory answers nullptr for a class id other than its own, and the
        // server has to turn that into an error answer and keep no session for it.
        RemoteProxy(QStringLiteral("{00000000-0000-0000-0000-00000000000B}"),
                    RemoteEndpoint{QStringLiteral("127.0.0.1"), server->port(), false});
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Class not registered on the server: {00000000-0000-0000-0000-00000000000B}"));
    }
    EXPECT_EQ(server->sessionCount(), 0);
}

TEST(DispatchServerActivation, SessionsBeyondTheLimitAreRefusedUntilOneIsReleased) {
    DispatchServer::Options options;
    options.maxSessions = 1;
    const auto server = quenza::test::startEchoServer(options);
    const RemoteEndpoint endpoint{QStringLiteral("127.0.0.1"), server->port(), false};
    // Held by pointer so that the session can be released in the middle of the test; that release
    // must free the single place for the last activation.
    auto first = std::make_unique<RemoteProxy>(EchoClassId, endpoint);
    try {
        RemoteProxy second(EchoClassId, endpoint);
        FAIL() << "no error";
    } catch (const quenza::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The server has too many open sessions (1)"));
    }
    first.reset();
    EXPECT_NO_THROW(RemoteProxy(EchoClassId, endpoint));
}

TEST(DispatchServerActivation, PortInUseIsRefusedAtStart) {
    const auto running = quenza::test::startEchoServer();
    // The running server has to stay alive through this test, because its listener is what holds
    // the port. The factory returns an empty pointer and is not needed, as start() is expected to
    // throw before a call could arrive.
    DispatchServer::Options options;
    options.port = running->port();
    DispatchServer second([](const QString &, const QString &) { return std::unique_ptr<Dispatch>(); }, options);
    EXPECT_THROW(second.start(), quenza::Error);
}

// Frames sent by hand, as a faulty or hostile client would.
class RawFrameTest : public DispatchServerTest {
protected:
    // Sets the server's limit and also sizes the oversized body, so the two cannot drift apart.
    static constexpr qsizetype Limit = 4096;
    DispatchServer::Options options() const override {
        DispatchServer::Options limited;
        limited.maxFrameBytes = Limit;
        return limited;
    }

    struct Reply {
        int status = 0;
        QString error;
    };
    // A new client for each post gives each frame its own connection, so what the server does to
    // one connection cannot affect the next frame. A failed transfer gives status -1, which no
    // case expects. A body that is not a CBOR map ends as an empty error text, which fails the
    // prefix check.
    Reply post(const std::string &path, const QByteArray &body) const {
        httplib::Client client("127.0.0.1", m_server->port());
        const httplib::Result result =
            client.Post(path.c_str(), body.constData(), size_t(body.size()), "application/cbor");
        if (!result)
            return {-1, QStringLiteral("transport failure")};
        const QCborValue frame = QCborValue::fromCbor(QByteArray::fromStdString(result->body));
        return {result->status, frame.toMap().value(QStringLiteral("error")).toString()};
    }

    // Assembles the frame directly from CBOR types, so a test can name a token that no activation
    // handed out. The arguments go in last, which puts their text at the end of the encoded bytes.
    static QByteArray invokeFrame(const QString &token, const QVariantList &arguments = {}) {
        QCborArray array;
        for (const QVariant &argument : arguments)
            array.append(QCborValue::fromVariant(argument));
        QCborMap frame;
        frame.insert(QStringLiteral("token"), token);
        frame.insert(QStringLiteral("method"), QStringLiteral("Echo"));
        frame.insert(QStringLiteral("arguments"), array);
        return frame.toCborValue().toCbor();
    }
};

TEST_F(RawFrameTest, FaultyFramesAreAnsweredWithErrorsAndServingGoesOn) {
    const auto object = connect();
    // Well formed but with an unknown token, so it serves as the 404 case and as the base for the
    // damaged ones. Cutting 5 bytes removes "o cut" from the 16 characters of the text, leaving a
    // string that announces more bytes than follow.
    const QByteArray valid = invokeFrame(QStringLiteral("0123abcd"), {QStringLiteral("some text to cut")});
    struct Case {
        const char *name;
        std::string path;
        QByteArray body;
        int status;
        QString error;
    };
    // In the oversized case the text alone has 4096 characters, so the map around it pushes the
    // body over the limit. The nested case is 3001 bytes of arrays within arrays, below that
    // limit, so it must be refused for its depth and not its size. Expected texts that end in a
    // colon are followed by detail from the parser, which is why they are compared as prefixes.
    const Case cases[] = {
        {"oversized", "/invoke", invokeFrame(QStringLiteral("x"), {QString(Limit, QLatin1Char('x'))}), 413,
         QStringLiteral("The request is larger than the limit of 4096 bytes")},
        {"truncated", "/invoke", valid.left(valid.size() - 5), 400, QStringLiteral("Invalid call: malformed CBOR: ")},
        {"trailing bytes", "/invoke", valid + QByteArray("\x01", 1), 400,
         QStringLiteral("Invalid call: unexpected bytes after the CBOR value")},
        {"no map", "/invoke", QCborValue(42).toCbor(), 400, QStringLiteral("Invalid call: the CBOR value is no map")},
        {"nested too deep", "/invoke", QByteArray(3000, '\x81') + QByteArray(1, '\0'), 400,
         QStringLiteral("Invalid call: malformed CBOR: ")},
        {"empty", "/objects", QByteArray(), 400, QStringLiteral("Invalid activation request: malformed CBOR: ")},
        {"unknown token", "/invoke", valid, 404, QStringLiteral("No open session for this token")},
        {"unknown path", "/elsewhere", valid, 404, QStringLiteral("No such resource: /elsewhere")},
    };
    for (const Case &row : cases) {
        const Reply reply = post(row.path, row.body);
        EXPECT_EQ(reply.status, row.status) << row.name;
        EXPECT_TRUE(reply.error.startsWith(row.error)) << row.name << ": " << reply.error.toStdString();

        // The session opened before the loop is used after each faulty frame, so a frame that
        // harmed the server or this session is reported under its own name.
        QVariantList arguments{QStringLiteral("still serving")};
        EXPECT_EQ(object->invoke(QStringLiteral("Echo"), arguments), QVariant(arguments)) << row.name;
    }
}

} // namespace

namespace {

// An object with a gate, as a server object with its sign-on: Pending until SignOn, Expired after
// Expire; Bump counts its calls and answers the count.
class GatedObject final : public Dispatch {
public:
    QVariant invoke(const QString &method, QVariantList &) override {
        if (method == QStringLiteral("SignOn"))
            m_state = Liveness::Established;
        else if (method == QStringLiteral("Expire"))
            m_state = Liveness::Expired;
        else if (method == QStringLiteral("Bump"))
            return ++m_bumps;
        return {};
    }
    Liveness liveness() const override { return m_state; }

private:
    // Written inside a call and read through liveness(), which may run on another thread, hence
    // atomic. The counter below is touched only inside invoke.
    std::atomic<Liveness> m_state = Liveness::Pending;
    int m_bumps = 0;
};

class GatedServerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchServer::Options options;
        // Two places and ten seconds are the numbers the tests below count with. The factory
        // ignores the class id, so each activation gets a fresh GatedObject that starts as
        // Pending.
        options.maxPendingPerAddress = 2;
        options.signOnTime = std::chrono::seconds(10);
        m_server = std::make_unique<DispatchServer>(
            [](const QString &, const QString &) -> std::unique_ptr<Dispatch> {
                return std::make_unique<GatedObject>();
            },
            options);
        m_server->start();
    }

    std::unique_ptr<RemoteProxy> activate() const {
        return std::make_unique<RemoteProxy>(EchoClassId,
                                             RemoteEndpoint{QStringLiteral("127.0.0.1"), m_server->port(), false});
    }

    static QVariant call(RemoteProxy &object, const char *method) {
        QVariantList none;
        return object.invoke(QString::fromLatin1(method), none);
    }

    // The absence of an error comes back as text too, so a comparison with the expected message
    // fails and shows "no error". Exceptions of other classes pass through and fail the test.
    static QString errorOf(const std::function<void()> &work) {
        try {
            work();
        } catch (const quenza::Error &error) {
            return error.message();
        }
        return QStringLiteral("no error");
    }

    std::unique_ptr<DispatchServer> m_server;
};

// Callers that activate and never sign on hold at most two places from their address, for the
// sign-on time; a signed-on session is never released for it.
TEST_F(GatedServerTest, SessionsThatDoNotSignOnAreLimitedPerAddressAndReleased) {
    auto signedOn = activate();
    call(*signedOn, "SignOn");
    // The signed-on session takes no pending place, so these two fill both and the next activation
    // is refused. Once the second signs on, the third can take its place, leaving first and third
    // pending.
    auto first = activate();
    auto second = activate();
    EXPECT_TRUE(
        errorOf([&] { activate(); }).startsWith(QStringLiteral("Too many sessions from 127.0.0.1 have not signed on")));
    call(*second, "SignOn"); // signing on frees its place
    auto third = activate();

    // The time is handed to reap, so the test need not wait. At 5 s no session is past the 10 s
    // allowed; at 11 s first and third are, which gives 2 and leaves the two signed-on sessions.
    EXPECT_EQ(m_server->reap(std::chrono::steady_clock::now() + std::chrono::seconds(5)), 0);
    EXPECT_EQ(m_server->reap(std::chrono::steady_clock::now() + std::chrono::seconds(11)), 2);
    EXPECT_EQ(m_server->sessionCount(), 2);
    EXPECT_EQ(call(*signedOn, "Bump").toInt(), 1);
    EXPECT_EQ(call(*second, "Bump").toInt(), 1);
    // The session is gone, yet its caller still learns why, instead of hearing that the token is
    // unknown. The released places can then be taken again.
    EXPECT_EQ(errorOf([&] { call(*first, "Bump"); }),
              QStringLiteral("The session was released: it did not sign on within 10 s"));
    EXPECT_NO_THROW(activate());
}

TEST_F(GatedServerTest, ASessionWhoseObjectExpiredIsReapedAndSaysSo) {
    auto object = activate();
    call(*object, "SignOn");
    call(*object, "Expire");
    // No time is added here: the object's own Expired state is enough for the session to be
    // reaped.
    EXPECT_EQ(m_server->reap(std::chrono::steady_clock::now()), 1);
    EXPECT_EQ(m_server->sessionCount(), 0);
    EXPECT_EQ(errorOf([&] { call(*object, "Bump"); }),
              QStringLiteral("The session expired on the server; sign on again"));
}

// A client whose connection died sends its call again with the same request id: it runs once.
TEST_F(GatedServerTest, ACallSentAgainWithItsRequestIdRunsOnce) {
    // Spoken by hand because the test must choose the request ids itself, and repeat one.
    httplib::Client client("127.0.0.1", m_server->port());
    QCborMap activation;
    activation.insert(QStringLiteral("classId"), EchoClassId);
    const QByteArray activationBody = activation.toCborValue().toCbor();
    const auto created =
        client.Post("/objects", activationBody.constData(), size_t(activationBody.size()), "application/cbor");
    ASSERT_TRUE(created);
    const QString token = QCborValue::fromCbor(QByteArray::fromStdString(created->body))
                              .toMap()
                              .value(QStringLiteral("token"))
                              .toString();
    const auto bump = [&](qint64 requestId) {
        QCborMap frame;
        frame.insert(QStringLiteral("token"), token);
        frame.insert(QStringLiteral("method"), QStringLiteral("Bump"));
        frame.insert(QStringLiteral("arguments"), QCborArray());
        frame.insert(QStringLiteral("requestId"), requestId);
        const QByteArray body = frame.toCborValue().toCbor();
        const auto result = client.Post("/invoke", body.constData(), size_t(body.size()), "application/cbor");
        if (!result)
            return qint64(-1);
        const QCborMap answer = QCborValue::fromCbor(QByteArray::fromStdString(result->body)).toMap();
        return qint64(quenza::variant::fromCbor(answer.value(QStringLiteral("result"))).toInt());
    };
    // The repeated id must get the first answer back; had the call run again, the count would be
    // one higher. The new id 2 does run and raises it by one. If the transfers all failed with -1,
    // the last check would still fail, as it would expect 0.
    const qint64 once = bump(1);
    EXPECT_EQ(bump(1), once);
    EXPECT_EQ(bump(2), once + 1);
}

} // namespace

namespace {

// A group runs in order, one call after the other on the object; from the first call that raises
// on, nothing runs. The same holds for a remote object, which sends the group in one request, and
// for one in this process.
TEST_F(DispatchServerTest, AGroupRunsInOrderAndStopsAtTheFirstError) {
    const std::unique_ptr<Dispatch> remote = connect();
    const std::unique_ptr<Dispatch> local = createInProcessObject(quenza::test::echoEntry());
    for (Dispatch *object : {remote.get(), local.get()}) {
        // SetState stores 7, Reverse swaps its two arguments and GetState reads the 7 back, so the
        // order shows in the results. The fourth call raises, so the last one must not replace the
        // 7 with 9.
        std::vector<Dispatch::Call> calls{
            {QStringLiteral("SetState"), {7}, {}, {}}, {QStringLiteral("Reverse"), {1, 2}, {}, {}},
            {QStringLiteral("GetState"), {}, {}, {}},  {QStringLiteral("Raise"), {QStringLiteral("rechazado")}, {}, {}},
            {QStringLiteral("SetState"), {9}, {}, {}},
        };
        // The group call does not throw for a failing member; each outcome is kept in its own
        // Call, and the error there has to be looked at.
        object->invokeInOrder(calls);
        EXPECT_FALSE(calls[0].error);
        EXPECT_EQ(calls[1].result.toInt(), 2);
        EXPECT_EQ(calls[1].arguments, (QVariantList{2, 1}));
        EXPECT_EQ(calls[2].result.toInt(), 7);
        // An exception_ptr can be inspected only by throwing it again, and an empty one must not
        // be rethrown, hence the check first.
        const auto messageOf = [](const std::exception_ptr &error) {
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const quenza::Error &raised) {
                return raised.message();
            }
            return QStringLiteral("no error");
        };
        EXPECT_EQ(messageOf(calls[3].error), QStringLiteral("rechazado"));
        EXPECT_EQ(messageOf(calls[4].error), QStringLiteral("SetState did not run: Raise failed before it"));
        QVariantList none;
        EXPECT_EQ(object->invoke(QStringLiteral("GetState"), none).toInt(), 7) << "a refused call ran";
    }
}

class KeptConnectionsTest : public DispatchServerTest {
protected:
    DispatchServer::Options options() const override {
        DispatchServer::Options limited;
        limited.maxKeptConnectionsPerAddress = 1;
        return limited;
    }
};

// Connections stay open between calls up to the limit per address; beyond it, the connection that
// answered is closed, which the client is told, and its next call opens a new one.
TEST_F(KeptConnectionsTest, ConnectionsBeyondTheLimitPerAddressAreClosedAfterTheirAnswer) {
    httplib::Client first("127.0.0.1", m_server->port());
    httplib::Client second("127.0.0.1", m_server->port());
    first.set_keep_alive(true);
    second.set_keep_alive(true);
    // A request that fails counts as closed too. The status of the answer does not matter here,
    // only its Connection header.
    const auto closes = [](httplib::Client &client) {
        const auto result = client.Get("/objects");
        return result ? result->get_header_value("Connection") == "close" : true;
    };
    // With one place for the address, the first client takes it and keeps it on its second
    // request, so the second client is answered and told to close.
    EXPECT_FALSE(closes(first));
    EXPECT_FALSE(closes(first)) << "a kept connection is not counted twice";
    EXPECT_TRUE(closes(second));

    // The two proxies cannot both hold the single place, so their eight calls have to succeed also
    // when a connection was closed after the answer before.
    const auto one = connect();
    const auto other = connect();
    QVariantList arguments{1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(one->invoke(QStringLiteral("Echo"), arguments), QVariant(arguments));
        EXPECT_EQ(other->invoke(QStringLiteral("Echo"), arguments), QVariant(arguments));
    }
}

// Two servers of one process on the same port of two addresses: stopping one ends its own kept
// connections and none of the other's.
TEST(DispatchServerStop, LeavesTheConnectionsOfAnotherServerInTheProcessAlone) {
    const auto first = quenza::test::startEchoServer();
    DispatchServer::Options sameport;
    sameport.address = QStringLiteral("127.0.0.2");
    sameport.port = first->port();
    const auto second = quenza::test::startEchoServer(sameport);

    // Uses a plain socket, so the test holds the descriptor and can see the server's end close.
    // Waiting for the answer makes sure the server has accepted the connection and left it idle
    // before stop() is called. HTTP/1.1 keeps it open as the request does not ask to close.
    const auto keptConnectionTo = [](const char *host, int port) {
        const int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(uint16_t(port));
        EXPECT_EQ(::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const std::string request = "GET /objects HTTP/1.1\r\nHost: x\r\n\r\n";
        send(connection, request.data(), request.size(), MSG_NOSIGNAL);
        char answer[4096];
        EXPECT_GT(recv(connection, answer, sizeof answer, 0), 0); // the whole small answer, kept open after it
        return connection;
    };
    // The answer was already read, so the socket becomes readable only when the server ends the
    // stream. The timeout of 0 does not wait, which works because stop() returns after closing.
    const auto closedByServer = [](int connection) {
        pollfd watched{connection, POLLIN, 0};
        return poll(&watched, 1, 0) > 0; // the end of the stream is readable
    };
    const int toFirst = keptConnectionTo("127.0.0.1", first->port());
    const int toSecond = keptConnectionTo("127.0.0.2", second->port());
    first->stop(); // returns once its connections are closed
    EXPECT_TRUE(closedByServer(toFirst));
    EXPECT_FALSE(closedByServer(toSecond)) << "the other server's idle connection was shut";

    const auto object = std::make_unique<RemoteProxy>(EchoClassId,
                                                      RemoteEndpoint{QStringLiteral("127.0.0.2"), second->port(), false});
    QVariantList arguments{QStringLiteral("still serving")};
    EXPECT_EQ(object->invoke(QStringLiteral("Echo"), arguments), QVariant(arguments));
    close(toFirst);
    close(toSecond);
}

// An HTTP peer that answers the first request of a connection and, like a server closing an idle
// connection just as a request arrives, closes the connection on its second request unanswered.
class ClosingPeer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so a client can connect at once, and the
    // thread starts last, when the members it uses are set.
    ClosingPeer() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 4);
        m_thread = std::thread([this] { serve(); });
    }
    // The shutdown wakes a thread blocked in accept, which then fails and ends serve(). The join
    // must follow, as destroying a joinable std::thread ends the process.
    ~ClosingPeer() {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    int port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    // Reads byte by byte so that nothing beyond the blank line is taken before the length is
    // known. The body is then read and dropped, which leaves the stream at the start of the next
    // request. False means the client closed or the read failed.
    static bool readRequest(int connection) {
        std::string text;
        char byte = 0;
        while (text.find("\r\n\r\n") == std::string::npos) {
            if (recv(connection, &byte, 1, 0) != 1)
                return false;
            text += byte;
        }
        const auto at = text.find("Content-Length: ");
        // The header name with its colon and space is 16 characters, so the number starts at at +
        // 16, and stol stops at the line end. Without the header the body is taken as empty.
        const long length = at == std::string::npos ? 0 : std::stol(text.substr(at + 16));
        for (long i = 0; i < length; ++i)
            if (recv(connection, &byte, 1, 0) != 1)
                return false;
        return true;
    }
    void serve() {
        for (int served = 0; served < 3; ++served) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            int onThisConnection = 0;
            while (readRequest(connection)) {
                // Counted before the break, so a request that is read but left unanswered is
                // included in the total.
                ++m_requests;
                if (++onThisConnection == 2)
                    break; // closed under the request
                // One answer fits both requests: an activation finds its token in it, and a call
                // finds its result and arguments. The peer therefore need not tell them apart.
                QCborMap frame;
                frame.insert(QStringLiteral("token"), QStringLiteral("abc"));
                frame.insert(QStringLiteral("result"), quenza::variant::toCbor(5));
                frame.insert(QStringLiteral("arguments"), QCborArray());
                const QByteArray body = frame.toCborValue().toCbor();
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/cbor\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body.toStdString();
                send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            close(connection);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    // Incremented on the peer's thread and read by the test, hence atomic.
    std::atomic<int> m_requests = 0;
    std::thread m_thread;
};

// The transfer library sends a request again on a new connection when a reused one closes before
// any answer; the server's request ids make that safe for a call that did run.
TEST(RemoteProxyConnection, ACallOnAConnectionTheServerClosedGoesOutAgainOnANewOne) {
    // The activation is request 1 and is answered. Echo arrives as request 2 on the same
    // connection, which closes unanswered, and goes out again as request 3 on a new one, where it
    // gets the 5. The peer is declared first so that the proxy is destroyed before it; an open
    // connection would keep the peer's thread reading and its join waiting.
    ClosingPeer peer;
    RemoteProxy object(EchoClassId, RemoteEndpoint{QStringLiteral("127.0.0.1"), peer.port(), false});
    QVariantList none;
    EXPECT_EQ(object.invoke(QStringLiteral("Echo"), none).toInt(), 5);
    EXPECT_EQ(peer.requests(), 3);
}

} // namespace
