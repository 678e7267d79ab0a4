/*
 * Exercises an FtpService against a real FTP server that serves a temporary directory tree, built
 * and started anew for each test. A listing comes back as a code with a text: code 0 carries an
 * XML document, which entriesOf flattens for comparison, and other codes carry a reason. Downloads
 * stream chunks to a callback and report failure by throwing FtpError. The service remembers state
 * between calls, namely the directory last listed per account and client session and the
 * connections it keeps idle, so the order of calls inside a test matters.
 */
#include "ftpservice/FtpError.h"
#include "ftpservice/FtpService.h"

#include "ListingEntries.h"
#include "support/ftp/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace quenza::ftpservice;
using quenza::test::FtpServerKind;
using quenza::test::FtpServerMode;
using quenza::test::FtpTestServer;

using quenza::test::entriesOf;

namespace {

// Creates the parent directories first, because QFile::open does not. A failed ASSERT_TRUE leaves
// only this helper, so the calling test goes on. The destructor closes the file and thereby
// flushes it before the caller continues.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gathers a whole file in memory by returning true for each chunk, which keeps the transfer going.
// FtpError passes through to the caller, so an empty result means an empty file, not a failed one.
// The default client stands for a caller without a session.
QByteArray download(FtpService &service, const FtpAccount &account, const QString &path,
                    const ClientSession &client = {}) {
    QByteArray received;
    service.openDownload(account, path, client)->streamTo([&](const char *data, std::size_t size) {
        received.append(data, qsizetype(size));
        return true;
    });
    return received;
}

// Runs against both servers: vsftpd offers only LIST, pyftpdlib offers MLSD.
class FtpServiceTest : public testing::TestWithParam<FtpServerKind> {
protected:
    void SetUp() override {
        QUENZA_SKIP_UNLESS_FTP_SERVER(FtpServerMode::Plain, GetParam());
        ASSERT_TRUE(m_tree.isValid());
        const QString root = m_tree.path();
        writeFile(root + QStringLiteral("/NORTE/ENERO/e1.txt"), "enero");
        writeFile(root + QStringLiteral("/NORTE/a.txt"), "norte a");
        // Blanks in names must survive a LIST reply, where blanks also separate the columns of a
        // line.
        writeFile(root + QStringLiteral("/NORTE/b c.txt"), "norte b c");
        writeFile(root + QStringLiteral("/NOMINA ENERO/x.txt"), "x");
        writeFile(root + QStringLiteral("/SUR/a.txt"), "sur a");
        // The bytes c3 b1 are the UTF-8 form of one accented letter; the escape ends at the o,
        // which is no hex digit. The blank, # and % all have to be escaped in a URL.
        writeFile(root + QString::fromUtf8("/SUR/a\xc3\xb1o #1%.txt"), "sur ano");
        writeFile(root + QStringLiteral("/root.txt"), "root");
        writeFile(root + QStringLiteral("/empty.txt"), QByteArray());
        const auto endpoint = m_server.start(root, FtpServerMode::Plain, GetParam());
        m_account = {endpoint.host, endpoint.port, endpoint.user, endpoint.password};
    }

    // Members are destroyed in reverse order: the service goes before the server it talks to, and
    // the tree goes last. Keep this order when adding members.
    QTemporaryDir m_tree;
    FtpTestServer m_server;
    FtpAccount m_account;
    // The idle time is far longer than a test should take, so the idle counts checked below are
    // not disturbed by connections timing out.
    FtpService m_service{std::chrono::seconds(60)};
};

} // namespace

TEST_P(FtpServiceTest, ListsDirectoriesFirstThenFiles) {
    const ListingOutcome root = m_service.listDirectory(m_account, QStringLiteral("/"));
    ASSERT_EQ(root.code, 0) << root.description.toStdString();
    QStringList rootEntries = entriesOf(root.description);
    // Servers order their entries as they like; the groups are what the service fixes.
    std::sort(rootEntries.begin(), rootEntries.begin() + 3);
    // Each group is sorted by itself, so the border at index 3 stays where the service put it. A
    // file listed before a directory would remain on the wrong side and fail the comparison.
    std::sort(rootEntries.begin() + 3, rootEntries.end());
    EXPECT_EQ(rootEntries,
              (QStringList{QStringLiteral("D:NOMINA ENERO"), QStringLiteral("D:NORTE"), QStringLiteral("D:SUR"),
                           QStringLiteral("F:empty.txt"), QStringLiteral("F:root.txt")}));

    const ListingOutcome blanks = m_service.listDirectory(m_account, QStringLiteral("/NOMINA ENERO"));
    ASSERT_EQ(blanks.code, 0) << blanks.description.toStdString();
    EXPECT_EQ(entriesOf(blanks.description), QStringList{QStringLiteral("F:x.txt")});
}

TEST_P(FtpServiceTest, RefusedListingCarriesTheServersReplyCodeAndReason) {
    const ListingOutcome missing = m_service.listDirectory(m_account, QStringLiteral("/NO_SUCH_DIR"));
    // The server's own reply code is passed on, and the description must name both the path and
    // that code.
    EXPECT_EQ(missing.code, 550);
    EXPECT_TRUE(missing.description.contains(QStringLiteral("/NO_SUCH_DIR"))) << missing.description.toStdString();
    EXPECT_TRUE(missing.description.contains(QStringLiteral("550"))) << missing.description.toStdString();

    FtpAccount wrongPassword = m_account;
    wrongPassword.password = QStringLiteral("wrong");
    const ListingOutcome refused = m_service.listDirectory(wrongPassword, QStringLiteral("/"));
    EXPECT_EQ(refused.code, 530) << refused.description.toStdString();
    // The reason for a refused login may end up in front of a user, so the password must not
    // appear in it.
    EXPECT_FALSE(refused.description.contains(QStringLiteral("wrong")));
}

TEST_P(FtpServiceTest, UnreachableServerGivesMinusOne) {
    FtpAccount nobody = m_account;
    // Stopping the server after SetUp leaves an account whose endpoint was valid but no longer
    // answers. With no reply there is no reply code, and -1 keeps this case apart from 0 and from
    // codes such as 550.
    m_server.stop();
    const ListingOutcome outcome = m_service.listDirectory(nobody, QStringLiteral("/"));
    EXPECT_EQ(outcome.code, -1);
    EXPECT_FALSE(outcome.description.isEmpty());
}

TEST_P(FtpServiceTest, BareNamesResolveAgainstTheLastListingOfTheAccount) {
    // Before any listing a bare name is taken from the login directory.
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("root.txt")), QByteArray("root"));

    ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/NORTE")).code, 0);
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("a.txt")), QByteArray("norte a"));
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("b c.txt")), QByteArray("norte b c"));
    // An absolute path ignores the remembered directory, while the relative path below is joined
    // to it: ENERO/e1.txt becomes /NORTE/ENERO/e1.txt.
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("/SUR/a.txt")), QByteArray("sur a"));
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("ENERO/e1.txt")), QByteArray("enero"));

    // A failed listing does not move the directory bare names resolve against.
    EXPECT_NE(m_service.listDirectory(m_account, QStringLiteral("/NO_SUCH_DIR")).code, 0);
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("a.txt")), QByteArray("norte a"));

    // Another user on the same server keeps a directory of its own.
    FtpAccount other = m_account;
    other.user += QStringLiteral("x");
    // An unchanged name means that no directory is remembered for this account, so the server will
    // take it from the login directory.
    EXPECT_EQ(m_service.resolvePath(other, QStringLiteral("a.txt")), QStringLiteral("a.txt"));
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt")), QStringLiteral("/NORTE/a.txt"));
}

TEST_P(FtpServiceTest, EachClientSessionResolvesBareNamesAgainstItsOwnListing) {
    // A client's first request comes without its session: it counts for the clients that keep none.
    const ClientSession first{m_service.listings().newSession(), false};
    // This one listing is recorded twice: under the new session's id, which client a uses below,
    // and for the callers without a session. Both therefore resolve a.txt to /NORTE/a.txt.
    ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/NORTE"), first).code, 0);
    const ClientSession a{first.id, true};
    const ClientSession b{m_service.listings().newSession(), true};
    // The flag is true for b, so this listing counts for b alone. The shared directory stays
    // /NORTE although /SUR was listed later.
    ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/SUR"), b).code, 0);

    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt"), a), QStringLiteral("/NORTE/a.txt"));
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt"), b), QStringLiteral("/SUR/a.txt"));
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("a.txt"), b), QByteArray("sur a"));
    // Clients without a session share the last listing made without one, as they always did.
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt")), QStringLiteral("/NORTE/a.txt"));
    ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/NOMINA ENERO")).code, 0);
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("x.txt")), QStringLiteral("/NOMINA ENERO/x.txt"));
    // The listing made without a session moved the shared directory to /NOMINA ENERO but must
    // leave that of session a alone.
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt"), a), QStringLiteral("/NORTE/a.txt"));
    // A session that listed nothing starts from the login directory.
    const ClientSession fresh{m_service.listings().newSession(), true};
    EXPECT_EQ(m_service.resolvePath(m_account, QStringLiteral("a.txt"), fresh), QStringLiteral("a.txt"));
    // An id that newSession did not hand out is not live, however well formed it looks.
    EXPECT_FALSE(m_service.listings().isLive(QStringLiteral("0123456789abcdef0123456789abcdef")));
}

TEST_P(FtpServiceTest, NamesWithAccentsAndUrlCharactersTravelAsListed) {
    const QString name = QString::fromUtf8("a\xc3\xb1o #1%.txt");
    const ListingOutcome listing = m_service.listDirectory(m_account, QStringLiteral("/SUR"));
    ASSERT_EQ(listing.code, 0) << listing.description.toStdString();
    EXPECT_TRUE(entriesOf(listing.description).contains(QStringLiteral("F:") + name))
        << listing.description.toStdString();
    // The bare name is resolved against the /SUR listing above, so it makes the full round trip:
    // read from the listing, joined to the directory, escaped for the request.
    EXPECT_EQ(download(m_service, m_account, name), QByteArray("sur ano"));
}

TEST_P(FtpServiceTest, NamesWithControlCharactersAreLeftOutOfTheListingAndNamed) {
    writeFile(m_tree.path() + QStringLiteral("/RARO/ok.txt"), "ok");
    writeFile(m_tree.path() + QStringLiteral("/RARO/a\nb c.txt"), "newline");
    writeFile(m_tree.path() + QStringLiteral("/RARO/t\tab.txt"), "tab");
    // These files were added after SetUp had started the server, so the tree is handed over before
    // the first request for them.
    m_server.handOverTree();
    const ListingOutcome listing = m_service.listDirectory(m_account, QStringLiteral("/RARO"));
    ASSERT_EQ(listing.code, 0) << listing.description.toStdString();
    // Skipped names must not stand among the entries of a group: entriesOf would turn such an
    // element, having no type or name child, into a lone colon.
    EXPECT_EQ(entriesOf(listing.description), QStringList{QStringLiteral("F:ok.txt")})
        << listing.description.toStdString();
    // The name is written with a visible escape: the doubled backslash in this literal stands for
    // a backslash followed by n, not for a line break.
    EXPECT_TRUE(listing.description.contains(QStringLiteral("<Skipped name=\"a\\nb c.txt\"/>")))
        << listing.description.toStdString();
    EXPECT_TRUE(listing.description.contains(QStringLiteral("<Skipped name=\"t\\tab.txt\"/>")))
        << listing.description.toStdString();
}

TEST_P(FtpServiceTest, DownloadsEmptyAndMissingFiles) {
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("/empty.txt")), QByteArray());
    try {
        // The refusal has to come from opening, before any data is streamed. If the call returns,
        // FAIL ends the test.
        m_service.openDownload(m_account, QStringLiteral("/NORTE/missing.txt"));
        FAIL() << "a missing file was opened";
    } catch (const FtpError &error) {
        EXPECT_EQ(error.replyCode(), 550);
        EXPECT_TRUE(error.message().contains(QStringLiteral("/NORTE/missing.txt"))) << error.what();
    }
    // The failure cost only that connection: the next request works.
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("/root.txt")), QByteArray("root"));
}

TEST_P(FtpServiceTest, ConsumerThatGivesUpAbortsTheDownload) {
    QByteArray big(3 * 1024 * 1024, 'z');
    writeFile(m_tree.path() + QStringLiteral("/big.bin"), big);
    m_server.handOverTree();
    auto transfer = m_service.openDownload(m_account, QStringLiteral("/big.bin"));
    // Returning false for a chunk refuses the rest, and streamTo reports that as FtpError instead
    // of returning as if the file were complete.
    EXPECT_THROW(transfer->streamTo([](const char *, std::size_t) { return false; }), FtpError);
    // Releases the aborted transfer first, so the next download shows that its half-read
    // connection does not spoil later requests.
    transfer.reset();
    EXPECT_EQ(download(m_service, m_account, QStringLiteral("/root.txt")), QByteArray("root"));
}

TEST_P(FtpServiceTest, SequentialRequestsShareOneConnectionAndParallelOnesWork) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/NORTE")).code, 0);
    // Each listing gives its connection back before the next one asks, so three requests leave one
    // idle connection, not three.
    EXPECT_EQ(m_service.pool().idleCount(), 1);

    std::vector<std::thread> clients;
    std::atomic<int> good = 0;
    for (int i = 0; i < 6; ++i) {
        // An exception that left a thread would end the whole process, so FtpError is caught here
        // and shows up as a count below 6. The references captured stay valid because all threads
        // are joined before the test returns.
        clients.emplace_back([&] {
            try {
                if (download(m_service, m_account, QStringLiteral("/SUR/a.txt")) == QByteArray("sur a"))
                    ++good;
            } catch (const FtpError &) {
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(good.load(), 6);
    // How many downloads overlap depends on scheduling, so only the bounds are fixed: at least one
    // connection is kept, and never more than the limit per account.
    EXPECT_GE(m_service.pool().idleCount(), 1);
    EXPECT_LE(m_service.pool().idleCount(), FtpSessionPool::keptPerAccount);
}

TEST_P(FtpServiceTest, KeptConnectionServesOnlyTheSamePassword) {
    ASSERT_EQ(m_service.listDirectory(m_account, QStringLiteral("/")).code, 0);
    ASSERT_EQ(m_service.pool().idleCount(), 1);
    FtpAccount wrongPassword = m_account;
    wrongPassword.password = QStringLiteral("wrong");
    // An idle connection already logged in with the right password is waiting at this point.
    // Reusing it for the same host and user alone would give code 0, so 530 shows that the
    // password is compared too.
    EXPECT_EQ(m_service.listDirectory(wrongPassword, QStringLiteral("/")).code, 530);
    EXPECT_EQ(m_service.listDirectory(m_account, QStringLiteral("/")).code, 0);
}

TEST_P(FtpServiceTest, ClosesConnectionsLeftIdleForTheIdleTime) {
    // Uses a service of its own with a 20 ms idle time, because the fixture's 60 seconds would
    // outlast the deadline below.
    FtpService service(std::chrono::milliseconds(20));
    ASSERT_EQ(service.listDirectory(m_account, QStringLiteral("/")).code, 0);
    // Waits for the closer thread; the deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.pool().idleCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(service.pool().idleCount(), 0);
    // Closing idle connections must not disable the service: the next request opens a new one.
    EXPECT_EQ(service.listDirectory(m_account, QStringLiteral("/NORTE")).code, 0);
}

// Runs every TEST_P above once per server. The generated suffix may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Servers, FtpServiceTest, testing::Values(FtpServerKind::Vsftpd, FtpServerKind::Pyftpdlib),
                         [](const testing::TestParamInfo<FtpServerKind> &param) {
                             return param.param == FtpServerKind::Vsftpd ? "Vsftpd" : "Pyftpdlib";
                         });
