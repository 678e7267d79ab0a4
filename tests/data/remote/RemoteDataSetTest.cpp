// The remote dataset against the real application server (in process, and through its network
// daemon): the query text held as lines and as one text, automatic apply after post and delete,
// and the two reconcile handlers.

#include "appserver/ClassIds.h"
#include "appserver/ServerConfig.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "framework/EleccionServidor.h"
#include "module/VEvUvada.h"
#include "platform/Errors.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/dataset/UpdateErrorPrompt.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::dataset;

namespace {

// Signs on as ANA to company 1 with the request the process window sends.
void signOn(SDCOMConnection &connection) {
    // The nested list holds the sign-on fields, and the two entries after it are slots the call
    // may write to, because invoke takes the list by reference.
    QVariantList arguments{QVariantList{test::ModuleServer::Profile, QStringLiteral("ANA"), QStringLiteral("clave-ana"),
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("NET")},
                           QVariant(), QString()};
    // A result of 0 means signed on; otherwise the text in slot 2 is printed. A failed ASSERT
    // returns from signOn only, so the caller carries on with its next statement.
    ASSERT_EQ(connection.AppServer().invoke(QStringLiteral("ProgramLogin"), arguments).toInt(), 0)
        << arguments.at(2).toString().toStdString();
}

// An NM_COTRA insert with two gaps: %1 is the unquoted company number, %2 the quoted host. Chained
// arg calls fill the lowest marker first, so CotraRow.arg(1).arg("uno") stores company 1 with host
// 'uno'.
const QString CotraRow = QStringLiteral(
    "INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP) VALUES ('ANA', '2026-12-01 10:00:00', "
    "'A', %1, '%2')");

// Answers every update-error dialog with one action and records what it was shown.
class ScriptedUpdateErrors final : public UpdateErrorPrompt {
public:
    explicit ScriptedUpdateErrors(ReconcileAction action)
        : m_action(action) {}
    // Hands the request's own values back untouched, so the chosen action alone decides what
    // becomes of the refused row.
    UpdateErrorAnswer ask(const UpdateErrorRequest &request) override {
        shown.append(request);
        return {m_action, request.values};
    }
    // One entry for each dialog raised; the tests check for exactly one, which also proves that
    // the refusal reached the dialog.
    QList<UpdateErrorRequest> shown;

private:
    ReconcileAction m_action;
};

// Gives each test a signed-on connection and a closed dataset over NM_COTRA. The dataset is left
// closed so that a test can first store rows, set AutoApply or choose a reconcile handler.
class RemoteDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection.setObjectName(QStringLiteral("DCOMCnction"));
        // The class id selects the server that Open reaches, so it is set first; the sign-on then
        // needs the open connection.
        connection.setServerGUID(appserver::LocalServerClassId);
        connection.Open();
        signOn(connection);
        // This name is more than a label: the error tests expect messages to begin with
        // "SClntDtStNmCotra: ".
        data.setObjectName(QStringLiteral("SClntDtStNmCotra"));
        data.setRemoteServer(&connection);
        data.setProviderName(QStringLiteral("SPrvdrNmCotra"));
        data.setSQL({QStringLiteral("select * from NM_COTRA")});
    }

    // The FTP_DRIP of each NM_COTRA row as the database holds it, read through a second dataset.
    QStringList storedHosts() {
        // A reader of its own keeps unsent changes in the fixture's dataset out of the answer, so
        // a row listed here has really reached the table.
        SClientDataSet reader;
        reader.setRemoteServer(&connection);
        reader.setProviderName(QStringLiteral("DtsPTemporal"));
        // The fixed order lets callers compare whole lists: companies 1 and 2 come back as
        // "1=uno", "2=dos".
        reader.SQL().add(QStringLiteral("select COD_EMPR, FTP_DRIP from NM_COTRA order by COD_EMPR"));
        reader.open();
        QStringList hosts;
        for (reader.first(); !reader.eof(); reader.next())
            hosts.append(reader.fieldByName(QStringLiteral("COD_EMPR")).asString() + QLatin1Char('=') +
                         reader.fieldByName(QStringLiteral("FTP_DRIP")).asString());
        return hosts;
    }

    // Fills a new row but leaves it unposted, so that the test itself calls post and can watch the
    // apply, the dialog or the exception that follows.
    void appendCompany(int company, const QString &host) {
        data.append();
        data.fieldByName(QStringLiteral("ACT_USUA")).setValue(QStringLiteral("ANA"));
        data.fieldByName(QStringLiteral("ACT_HORA")).setValue(QDateTime(QDate(2026, 12, 22), QTime(9, 0)));
        data.fieldByName(QStringLiteral("ACT_ESTA")).setValue(QStringLiteral("A"));
        data.fieldByName(QStringLiteral("COD_EMPR")).setValue(company);
        data.fieldByName(QStringLiteral("FTP_DRIP")).setValue(host);
    }

    // Members are destroyed in reverse order: the dataset goes before the connection it points to,
    // and the connection before the server.
    test::ModuleServer server;
    SDCOMConnection connection;
    SClientDataSet data;
};

} // namespace

// Runs without a server, since the line list, the command text and the parameters are kept in step
// inside the dataset.
TEST(RemoteDataSetText, SqlLinesAndCommandTextFollowEachOther) {
    SClientDataSet data;
    // The tests that expect post to reach the table at once rely on this default.
    EXPECT_TRUE(data.AutoApply);
    data.SQL().clear();
    data.SQL().add(QStringLiteral("Select *"));
    // Every line is closed by CR LF, the last one too, so a single line already gives text with a
    // line break at its end.
    EXPECT_EQ(data.commandText(), QStringLiteral("Select *\r\n"));
    data.SQL().add(QStringLiteral("from   NM_COTRA"));
    EXPECT_EQ(data.commandText(), QStringLiteral("Select *\r\nfrom   NM_COTRA\r\n"));

    data.SQL().clear();
    // An empty list gives empty text, not a lone line break.
    EXPECT_EQ(data.commandText(), QString());
    data.SQL().add(QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA"));
    data.paramByName(QStringLiteral("P_COD_USUA")).value = QStringLiteral("ANA");
    // The parameter came from the :P_COD_USUA marker in the added line; looking it up by name and
    // giving it a value adds no second one.
    EXPECT_EQ(data.params().count(), 1);

    // The other direction: text is split at its line breaks into the list, and since it has no
    // marker, the earlier P_COD_USUA parameter goes away.
    data.setCommandText(QStringLiteral("select 1\r\nfrom x"));
    EXPECT_EQ(data.SQL().lines(), (QStringList{QStringLiteral("select 1"), QStringLiteral("from x")}));
    EXPECT_TRUE(data.params().isEmpty());

    // Replacing the whole list rebuilds the parameters from all its lines: :A from the first and
    // :B from the second make two.
    data.setSQL({QStringLiteral("select :A,"), QStringLiteral(":B")});
    EXPECT_EQ(data.commandText(), QStringLiteral("select :A,\r\n:B\r\n"));
    EXPECT_EQ(data.params().count(), 2);
}

// Checks how loaded settles a disagreement between the two forms of the query: a command text with
// content replaces the list, an empty one leaves the list alone.
TEST(RemoteDataSetText, StoredCommandTextWinsOverADifferentSqlList) {
    SClientDataSet data;
    data.setSQL({QStringLiteral("select a from t")});
    // A stored form sets its properties as they were saved, without the dataset's own syncing.
    data.ClientDataSet::setCommandText(QStringLiteral("select b from t"));
    data.loaded();
    EXPECT_EQ(data.SQL().lines(), QStringList{QStringLiteral("select b from t")});

    SClientDataSet empty;
    empty.setSQL({QStringLiteral("select a from t")});
    empty.ClientDataSet::setCommandText(QString());
    empty.loaded();
    EXPECT_EQ(empty.SQL().lines(), QStringList{QStringLiteral("select a from t")}) << "an empty CommandText loses";
}

// The setters accept a value without keeping it: after setCompany(5), Company still gives 0, and
// both criteria stay empty.
TEST(RemoteDataSetText, IgnoredSettingsReadBackTheirFixedValues) {
    SClientDataSet data;
    data.setCompany(5);
    data.setCriteria(QStringLiteral("COD_EMPR = 1"));
    data.setSortCriteria(QStringLiteral("COD_EMPR"));
    EXPECT_EQ(data.Company(), 0);
    EXPECT_EQ(data.Criteria(), QString());
    EXPECT_EQ(data.SortCriteria(), QString());
}

// The two ways of setting the query differ: setSQL compares the new text with the current one
// before closing, while setCommandText closes regardless.
TEST_F(RemoteDataSetTest, QueryTextChangesCloseTheDatasetUnlessTheSqlTextIsTheSame) {
    server.run(CotraRow.arg(1).arg(QStringLiteral("uno")));
    data.open();
    ASSERT_EQ(data.recordCount(), 1);
    data.setSQL({QStringLiteral("select * from NM_COTRA")});
    EXPECT_TRUE(data.active()) << "the same SQL text keeps it open";
    data.setCommandText(data.commandText());
    EXPECT_FALSE(data.active()) << "CommandText closes even with the same text";
    data.open();
    data.SQL().set(0, QStringLiteral("select * from NM_COTRA where COD_EMPR = 2"));
    EXPECT_FALSE(data.active()) << "an edit of one line closes";
    data.open();
    // Only company 1 is stored, so zero rows for COD_EMPR = 2 shows that the reopened dataset ran
    // the edited line and not the earlier query.
    EXPECT_EQ(data.recordCount(), 0);
}

TEST_F(RemoteDataSetTest, ProviderQueryTakesItsParametersByName) {
    SClientDataSet companies;
    companies.setRemoteServer(&connection);
    companies.setProviderName(QStringLiteral("DtsPGnUempr"));
    companies.SQL().clear();
    companies.SQL().add(QStringLiteral("select * from gn_uempr where cod_usua  = :P_COD_USUA order by COD_EMPR"));
    // The value has to be in place before open, which sends the query together with its
    // parameters.
    companies.paramByName(QStringLiteral("P_COD_USUA")).value = QStringLiteral("ANA");
    companies.open();
    ASSERT_EQ(companies.recordCount(), 2);
    EXPECT_EQ(companies.fieldByName(QStringLiteral("PER_USUA")).asString(), QStringLiteral("SS"));
    // With the rows ordered by COD_EMPR, the last of the two is the one with the higher number, 2.
    companies.last();
    EXPECT_EQ(companies.fieldByName(QStringLiteral("COD_EMPR")).asInteger(), 2);
}

TEST_F(RemoteDataSetTest, PostAndDeleteReachTheTableAtOnce) {
    server.run(CotraRow.arg(1).arg(QStringLiteral("uno")));
    data.open();
    appendCompany(2, QStringLiteral("dos"));
    data.post();
    // An empty change log shows that the post was applied and accepted, not just kept locally.
    EXPECT_EQ(data.changeCount(), 0);
    EXPECT_EQ(storedHosts(), (QStringList{QStringLiteral("1=uno"), QStringLiteral("2=dos")}));

    // The cursor is on the appended company 2, so it has to move to company 1 before the edit.
    ASSERT_TRUE(data.locate({QStringLiteral("COD_EMPR")}, {1}));
    data.edit();
    data.fieldByName(QStringLiteral("FTP_DRIP")).setValue(QStringLiteral("uno-b"));
    data.post();
    EXPECT_EQ(storedHosts(), (QStringList{QStringLiteral("1=uno-b"), QStringLiteral("2=dos")}));
    // Deletes the row just edited, which is still the current one, leaving only "2=dos" in the
    // table.
    data.deleteRecord();
    EXPECT_EQ(data.changeCount(), 0);
    EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("2=dos")});
}

TEST_F(RemoteDataSetTest, WithoutAutoApplyAPostStaysInTheChangeLog) {
    // With automatic apply off, post only records the insert: one change in the log and nothing in
    // the table until applyUpdates sends it.
    data.AutoApply = false;
    data.open();
    appendCompany(2, QStringLiteral("dos"));
    data.post();
    EXPECT_EQ(data.changeCount(), 1);
    EXPECT_TRUE(storedHosts().isEmpty());
    EXPECT_EQ(data.applyUpdates(-1), 0);
    EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("2=dos")});
}

// No reconcile handler is set, so the refusal goes to the installed dialog. Skip leaves both sides
// as they were: the insert stays pending and the table keeps "1=uno".
TEST_F(RemoteDataSetTest, RefusedPostSkippedInTheDialogStaysInTheChangeLogInEditState) {
    server.run(CotraRow.arg(1).arg(QStringLiteral("uno")));
    data.open();
    ScriptedUpdateErrors dialog(ReconcileAction::Skip);
    // Declared after the dialog so that it is uninstalled before the dialog it refers to is
    // destroyed.
    ScopedUpdateErrorPrompt installed(dialog);
    appendCompany(1, QStringLiteral("repetida"));
    data.post();
    ASSERT_EQ(dialog.shown.size(), 1);
    EXPECT_EQ(dialog.shown.first().kind, UpdateKind::Insert);
    EXPECT_FALSE(dialog.shown.first().message.isEmpty());
    EXPECT_EQ(data.changeCount(), 1);
    EXPECT_EQ(data.state(), DataSetState::Edit);
    EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("1=uno")});
}

// An insert of a company the table already holds, answered Refresh or Merge in the dialog: Refresh
// drops the insert and shows the stored row; Merge makes it a change of the stored row, which the
// next apply sends.
TEST_F(RemoteDataSetTest, RefusedInsertRefreshedOrMergedWithTheStoredRow) {
    for (const ReconcileAction action : {ReconcileAction::Refresh, ReconcileAction::Merge}) {
        // Each pass starts from one stored row. Closing and reopening the dataset rereads it and
        // keeps the previous pass from leaking into this one.
        server.run(QStringLiteral("DELETE FROM NM_COTRA"));
        server.run(CotraRow.arg(1).arg(QStringLiteral("uno")));
        data.close();
        data.open();
        ScriptedUpdateErrors dialog(action);
        ScopedUpdateErrorPrompt installed(dialog);
        appendCompany(1, QStringLiteral("repetida"));
        data.post();
        ASSERT_EQ(dialog.shown.size(), 1) << int(action);
        // One row under either answer: the refused insert does not remain beside the stored row
        // with the same company.
        EXPECT_EQ(data.recordCount(), 1) << int(action);
        if (action == ReconcileAction::Refresh) {
            EXPECT_EQ(data.changeCount(), 0);
            EXPECT_EQ(data.fieldByName(QStringLiteral("FTP_DRIP")).asString(), QStringLiteral("uno"));
            EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("1=uno")});
        } else {
            EXPECT_EQ(data.changeCount(), 1);
            EXPECT_EQ(data.fieldByName(QStringLiteral("FTP_DRIP")).asString(), QStringLiteral("repetida"));
            // The merged change goes out as an update of company 1, so it no longer collides with
            // the stored key, and the host turns from "uno" into "repetida".
            EXPECT_EQ(data.applyUpdates(-1), 0);
            EXPECT_EQ(data.changeCount(), 0);
            EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("1=repetida")});
        }
    }
}

TEST_F(RemoteDataSetTest, FailingReconcileHandlerReportsTheServerMessageAfterTheComponentName) {
    server.run(CotraRow.arg(1).arg(QStringLiteral("uno")));
    // This handler takes the place of the dialog, so the refusal comes out of post as a
    // DatabaseError.
    data.setReconcileHandler(&SClientDataSet::QuenzaReconcileError);
    data.open();
    appendCompany(1, QStringLiteral("repetida"));
    try {
        data.post();
        ADD_FAILURE() << "the refused insert was reported as applied";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("SClntDtStNmCotra: "))) << error.message().toStdString();
        // Only the length is checked, because the wording after the prefix comes from the server;
        // it must merely not be empty.
        EXPECT_GT(error.message().size(), QStringLiteral("SClntDtStNmCotra: ").size());
    }
    // The exception does not discard the insert: it stays in the change log while the table keeps
    // its old row.
    EXPECT_EQ(data.changeCount(), 1);
    EXPECT_EQ(storedHosts(), QStringList{QStringLiteral("1=uno")});
}

// The dataset is open but only browsing, so post fails before there is anything to apply. The
// exact comparison shows that automatic apply adds nothing to the error, such as a second name
// prefix.
TEST_F(RemoteDataSetTest, ErrorOfThePostItselfPassesUnchanged) {
    data.open();
    try {
        data.post(); // not editing
        ADD_FAILURE() << "a post outside edit and insert was accepted";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("SClntDtStNmCotra: Dataset not in edit or insert mode"));
    }
    EXPECT_EQ(data.changeCount(), 0);
}

// The classic server reached over the network: the built daemon on a free loopback port.
TEST_F(RemoteDataSetTest, ClassicServerThroughTheDaemonSignsOnAndAnswersAQuery) {
    QProcess daemon;
    // Port 0 lets the system pick a free port, so the real number is known only from the line the
    // daemon prints once it is serving.
    daemon.start(test::builtBinary(QStringLiteral("quenza-appserver")),
                 {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--config"), appserver::ServerConfig::defaultFilePath()});
    static const QRegularExpression serving(QStringLiteral("serving on 127\\.0\\.0\\.1:(\\d+)"));
    int port = 0;
    QString output;
    // Output can arrive in pieces, so it is gathered and searched again after each read. The loop
    // ends when the port is found, or when a wait of 60 seconds brings nothing or the process
    // ends.
    while (port == 0 && daemon.waitForReadyRead(60000)) {
        output += QString::fromUtf8(daemon.readAllStandardOutput());
        if (const auto match = serving.match(output); match.hasMatch())
            port = match.captured(1).toInt();
    }
    ASSERT_NE(port, 0) << daemon.readAllStandardError().toStdString();

    automation::ClassEntry classic;
    classic.classId = appserver::ClassicServerClassId;
    classic.progId = appserver::ClassicServerProgId;
    classic.remotePort = port;
    // Ties the classic server's class id to the daemon's port; this must be registered before the
    // remote connection opens.
    automation::ClassRegistry::open().write(classic);

    ArgumentosCarga arguments;
    arguments.TipoConexion = QStringLiteral("DCOM");
    arguments.ServidorAplicacion = QStringLiteral("127.0.0.1");
    ContextoSesion context;
    context.AsignarArgumentosCarga(arguments);
    SDCOMConnection remote;
    // The session context, not the test, sets up the connection, so the server choice made from
    // the load arguments is exercised too.
    AplicarEleccionServidor(remote, context);
    remote.Open();
    signOn(remote);
    // Stored through the fixture's server but read through the daemon, which shows that both work
    // on the same database.
    server.run(CotraRow.arg(2).arg(QStringLiteral("por-red")));
    SClientDataSet query;
    query.setRemoteServer(&remote);
    query.setProviderName(QStringLiteral("SPrvdrNmCotra"));
    query.open();
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldByName(QStringLiteral("FTP_DRIP")).asString(), QStringLiteral("por-red"));

    // Taken down from the user side inwards: dataset, connection, registry entry, then the daemon,
    // so nothing is still using the process when it is told to stop.
    query.close();
    remote.Close();
    automation::ClassRegistry::open().remove(appserver::ClassicServerClassId);
    daemon.terminate();
    daemon.waitForFinished();
}
