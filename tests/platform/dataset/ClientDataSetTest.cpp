/*
 * Tests the client dataset against an in-memory provider: opening, navigating, editing, sending
 * the change log and reconciling what the provider refused. Most tests follow the same path: open
 * fetches the rows, edits are posted into a local change log, and applyUpdates sends that log as a
 * delta and returns the number of refused records. The tests then compare both sides, the
 * dataset's rows and remaining changes and the provider's own table. Parameter parsing and a
 * dataset that works without a provider are tested on their own.
 */
#include "MemoryProvider.h"

#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::dataset;
using quenza::test::MemoryProvider;

namespace {

// The last two flags of a field are required and key, so COD_EMPR is the key by which the provider
// finds rows. Column positions matter: tests address the name as index 1 and the port as index 2.
// The second company has a null port, so that null values are covered too.
DataPacket companies() {
    DataPacket packet;
    packet.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                     {QStringLiteral("NOM_EMPR"), FieldType::String, 10, true, false},
                     {QStringLiteral("FTP_PUER"), FieldType::SmallInt, 0, false, false}};
    packet.rows = {{QVariant::fromValue(qint16(1)), QStringLiteral("Norte"), QVariant::fromValue(qint16(21))},
                   {QVariant::fromValue(qint16(2)), QStringLiteral("Sur"), variant::null()}};
    return packet;
}

// Each test gets its own provider and dataset. The provider is declared first and so outlives the
// dataset, which was given a pointer to it. The object name is set because error messages begin
// with it.
struct Fixture : ::testing::Test {
    MemoryProvider provider{QStringLiteral("DtsGnEmpre"), companies()};
    ClientDataSet dataSet;

    void SetUp() override {
        dataSet.setObjectName(QStringLiteral("CdsGnEmpre"));
        dataSet.setProviderName(QStringLiteral("DtsGnEmpre"));
        dataSet.setRemoteServer(&provider);
    }
};

using ClientDataSetFixture = Fixture;

} // namespace

TEST_F(ClientDataSetFixture, OpensFromTheProviderWithItsFieldsAndCursor) {
    // The text comes before the parameter value, because the parameter looked up next is the
    // placeholder in this text. Its name is found whatever the case of its letters. The provider
    // only records text and parameters and does not filter by them, so both companies come back.
    dataSet.setCommandText(QStringLiteral("select * from GN_EMPRE where COD_EMPR >= :P_COD_EMPR"));
    dataSet.paramByName(QStringLiteral("p_cod_empr")).value = QVariant::fromValue(qint16(1));
    dataSet.open();
    EXPECT_EQ(provider.lastCommandText, dataSet.commandText());
    ASSERT_EQ(provider.lastParams.size(), 1);
    EXPECT_EQ(provider.lastParams[0].value.toInt(), 1);

    ASSERT_EQ(dataSet.fieldCount(), 3);
    EXPECT_EQ(dataSet.recordCount(), 2);
    EXPECT_EQ(dataSet.fieldByName(QStringLiteral("nom_empr")).asString(), QStringLiteral("Norte"));
    dataSet.next();
    EXPECT_FALSE(dataSet.eof());
    EXPECT_TRUE(dataSet.fieldByName(QStringLiteral("FTP_PUER")).isNull());
    // The end is reached only by stepping past the last record: with two rows, the first next
    // still stands on Sur and the second one sets eof.
    dataSet.next();
    EXPECT_TRUE(dataSet.eof());
    // The last argument makes the search ignore case, so "norte" finds "Norte". Locating also
    // works from the end of the dataset, and record numbers start at 1.
    EXPECT_TRUE(dataSet.locate({QStringLiteral("NOM_EMPR")}, {QStringLiteral("norte")}, true));
    EXPECT_EQ(dataSet.recNo(), 1);
    try {
        dataSet.fieldByName(QStringLiteral("XYZ"));
        FAIL();
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("CdsGnEmpre: Field 'XYZ' not found"));
    }
}

TEST_F(ClientDataSetFixture, PersistentFieldsMustExistInTheProvidersAnswer) {
    dataSet.addField({QStringLiteral("cod_empr"), FieldType::SmallInt, 0, true, false});
    // The provider's packet has no such column, so opening must fail instead of showing an empty
    // field.
    dataSet.addField({QStringLiteral("NO_SUCH"), FieldType::String, 5, false, false});
    EXPECT_THROW(dataSet.open(), DatabaseError);

    ClientDataSet other;
    other.setProviderName(QStringLiteral("DtsGnEmpre"));
    other.setRemoteServer(&provider);
    // One persistent field out of the three columns sent limits the dataset to that field, which
    // therefore has index 0 here although it is column 1 in the packet.
    other.addField({QStringLiteral("NOM_EMPR"), FieldType::String, 10, false, false});
    other.open();
    EXPECT_EQ(other.fieldCount(), 1);
    EXPECT_EQ(other.field(0).asString(), QStringLiteral("Norte"));
    other.close();
    EXPECT_EQ(other.fieldCount(), 1) << "persistent fields outlive a close";
}

// Names come out once each, in order of first appearance and in their first spelling: ":A", ":b",
// ":a" give A and b. Colons inside single or double quotes, a "::" cast and a colon before a
// digit, as in 10:15, start no placeholder.
TEST(Params, PlaceholdersOfACommandText) {
    struct Case {
        const char *text;
        QStringList names;
    } cases[] = {
        {"select * from gn_uempr where cod_usua  = :P_COD_USUA", {QStringLiteral("P_COD_USUA")}},
        {"where a = :A and b = :b and c = :a", {QStringLiteral("A"), QStringLiteral("b")}},
        {"where t = ':NOT' and h = \"x:Y\" and u = :U", {QStringLiteral("U")}},
        {"select '10:15', x::text, 10:15 from t", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParamList::placeholderNames(QString::fromUtf8(c.text)), c.names) << c.text;

    ParamList params;
    params.rebuildFrom(QStringLiteral("where a = :A"));
    params.byName(QStringLiteral("a")).value = 5;
    // The second text keeps A and adds B. A value already given to a name must be carried over,
    // and a name absent from the text, such as C, is still an error.
    params.rebuildFrom(QStringLiteral("where a = :A and b = :B"));
    EXPECT_EQ(params.byName(QStringLiteral("A")).value.toInt(), 5) << "values survive a rebuild";
    EXPECT_THROW(params.byName(QStringLiteral("C")), DatabaseError);
}

TEST_F(ClientDataSetFixture, ChangeLogBuildsADeltaInTheOrderOfChanges) {
    dataSet.open();
    dataSet.edit();
    // The field holds 10 characters, so the value becomes "Norte Gran", blank included.
    dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("Norte Grande y más")); // cut to 10
    dataSet.post();
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(7);
    dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("Este"));
    dataSet.post();
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(8);
    dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("Oeste"));
    dataSet.post();
    // After post the cursor is still on company 8, so that is the record deleted. Its insert and
    // delete cancel out, which leaves the delta with three records and not five.
    dataSet.deleteRecord(); // an inserted record deleted again leaves no trace
    // The rows are now companies 1, 2 and 7, so first and next lead to Sur, a fetched record whose
    // delete must reach the provider.
    dataSet.first();
    dataSet.next();
    dataSet.deleteRecord();

    const Delta delta = dataSet.delta();
    ASSERT_EQ(delta.records.size(), 3);
    EXPECT_EQ(delta.records[0].kind, UpdateKind::Modify);
    EXPECT_EQ(delta.records[0].newValues[1].toString(), QStringLiteral("Norte Gran"));
    // A modified record marks untouched columns as unassigned, which differs from null: null would
    // be a new value to store.
    EXPECT_TRUE(variant::isUnassigned(delta.records[0].newValues[0])) << "unchanged fields are not sent";
    EXPECT_EQ(delta.records[1].kind, UpdateKind::Insert);
    EXPECT_EQ(delta.records[1].newValues[0].typeId(), QMetaType::Short) << "values take the field's kind";
    EXPECT_EQ(delta.records[2].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.records[2].oldValues[1].toString(), QStringLiteral("Sur"));
    EXPECT_EQ(dataSet.changeCount(), 3);

    EXPECT_EQ(dataSet.applyUpdates(-1), 0);
    EXPECT_EQ(dataSet.changeCount(), 0);
    // Two rows remain of the original two: one was inserted and Sur was deleted. The new row was
    // appended behind Sur and moves to index 1 when Sur goes.
    ASSERT_EQ(provider.table.rows.size(), 2);
    EXPECT_EQ(provider.table.rows[0][1].toString(), QStringLiteral("Norte Gran"));
    EXPECT_EQ(provider.table.rows[1][1].toString(), QStringLiteral("Este"));
}

TEST_F(ClientDataSetFixture, PostChecksRequiredFieldsAndEditStateRules) {
    dataSet.open();
    EXPECT_THROW(dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("x")), DatabaseError)
        << "browse state refuses writes";
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(9);
    dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QString()); // empty text is no value
    try {
        dataSet.post();
        FAIL();
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("CdsGnEmpre: Field 'NOM_EMPR' must have a value"));
    }
    // A failed post leaves the record open for correction, still in insert state, which is why the
    // next write is allowed and can be tested.
    EXPECT_EQ(dataSet.state(), DataSetState::Insert);
    // A SmallInt ends at 32767, so 40000 is refused as a conversion error and is not wrapped
    // round.
    EXPECT_THROW(dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(QStringLiteral("40000")), ConversionError);
    // Cancel drops the record that was never posted, so neither the row count nor the change log
    // shows it.
    dataSet.cancel();
    EXPECT_EQ(dataSet.recordCount(), 2);
    EXPECT_EQ(dataSet.changeCount(), 0);
}

TEST_F(ClientDataSetFixture, RefusedRecordsGoToTheReconcileHandler) {
    // For each action, the number of changes still pending and the name the dataset shows
    // afterwards. Skip keeps the refused edit, Cancel goes back to the fetched value, and Correct
    // takes the handler's value but leaves it pending.
    struct Case {
        ReconcileAction action;
        int changesLeft;
        QString nameAfter;
    } cases[] = {{ReconcileAction::Skip, 1, QStringLiteral("MALO")},
                 {ReconcileAction::Cancel, 0, QStringLiteral("Norte")},
                 {ReconcileAction::Correct, 1, QStringLiteral("Bueno")}};
    for (const Case &c : cases) {
        // Each case needs a fresh provider and dataset, since the one before leaves its own rows
        // and pending changes.
        MemoryProvider server(QStringLiteral("DtsGnEmpre"), companies());
        server.refusedText = QStringLiteral("MALO");
        ClientDataSet data;
        data.setProviderName(QStringLiteral("DtsGnEmpre"));
        data.setRemoteServer(&server);
        QString seenMessage;
        data.setReconcileHandler([&](ClientDataSet &, UpdateErrorInfo &info, UpdateKind kind, ReconcileAction &action) {
            seenMessage = info.message;
            EXPECT_EQ(kind, UpdateKind::Modify);
            // The correction is written for all three actions, so the table of cases also shows
            // that Skip and Cancel ignore it.
            info.newValues[1] = QStringLiteral("Bueno");
            action = c.action;
        });
        data.open();
        data.edit();
        data.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("MALO"));
        data.post();
        EXPECT_EQ(data.applyUpdates(-1), 1);
        EXPECT_EQ(seenMessage, QStringLiteral("value refused"));
        EXPECT_EQ(data.changeCount(), c.changesLeft) << int(c.action);
        data.first();
        EXPECT_EQ(data.fieldByName(QStringLiteral("NOM_EMPR")).asString(), c.nameAfter) << int(c.action);
        EXPECT_EQ(server.table.rows[0][1].toString(), QStringLiteral("Norte")) << "nothing refused was stored";
        if (c.action == ReconcileAction::Correct) {
            // "Bueno" is not the refused text, so the pending change is now stored without another
            // refusal.
            EXPECT_EQ(data.applyUpdates(-1), 0) << "a corrected record applies on the next try";
            EXPECT_EQ(server.table.rows[0][1].toString(), QStringLiteral("Bueno"));
        }
    }
}

// Another user changed company 1's port on the server after this dataset fetched it; this one's
// change of the name is refused. Refresh backs the change out and shows the server's record;
// Merge keeps the name change on top of the server's record, to be applied again.
TEST_F(ClientDataSetFixture, RefreshAndMergeTakeTheServersCurrentRecord) {
    struct Case {
        ReconcileAction action;
        int changesLeft;
        QString nameAfter;
    } cases[] = {{ReconcileAction::Refresh, 0, QStringLiteral("Norte")},
                 {ReconcileAction::Merge, 1, QStringLiteral("MALO")}};
    for (const Case &c : cases) {
        MemoryProvider server(QStringLiteral("DtsGnEmpre"), companies());
        server.refusedText = QStringLiteral("MALO");
        ClientDataSet data;
        data.setProviderName(QStringLiteral("DtsGnEmpre"));
        data.setRemoteServer(&server);
        data.setReconcileHandler(
            [&](ClientDataSet &, UpdateErrorInfo &, UpdateKind, ReconcileAction &action) { action = c.action; });
        data.open();
        // The port goes from 21 to 99 behind the dataset's back. This alone causes no refusal,
        // because the provider finds rows by key only; the name "MALO" does.
        server.table.rows[0][2] = QVariant::fromValue(qint16(99));
        data.edit();
        data.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("MALO"));
        data.post();
        EXPECT_EQ(data.applyUpdates(-1), 1);
        EXPECT_EQ(data.changeCount(), c.changesLeft) << int(c.action);
        ASSERT_TRUE(data.locate({QStringLiteral("COD_EMPR")}, {1}));
        EXPECT_EQ(data.fieldByName(QStringLiteral("NOM_EMPR")).asString(), c.nameAfter) << int(c.action);
        // Both actions must show the server's 99 and not the fetched 21, whatever becomes of the
        // name.
        EXPECT_EQ(data.fieldByName(QStringLiteral("FTP_PUER")).asInteger(), 99) << int(c.action);
        if (c.action == ReconcileAction::Merge) {
            const Delta pending = data.delta();
            ASSERT_EQ(pending.records.size(), 1);
            EXPECT_EQ(pending.records[0].oldValues[2].toInt(), 99) << "the server's record is the new original";
            EXPECT_TRUE(variant::isUnassigned(pending.records[0].newValues[2])) << "only the name is sent again";
            EXPECT_EQ(pending.records[0].newValues[1].toString(), QStringLiteral("MALO"));
        }
    }
}

// Records the server no longer has: Refresh drops the edited one from the dataset, Merge drops a
// delete that has nothing left to delete.
TEST_F(ClientDataSetFixture, RefreshAndMergeOfRowsTheServerNoLongerHas) {
    // No refused text is set here: the provider refuses the change because it finds no row with
    // the key. The dataset is left with company 1 and an empty change log in both cases.
    for (const ReconcileAction action : {ReconcileAction::Refresh, ReconcileAction::Merge}) {
        MemoryProvider server(QStringLiteral("DtsGnEmpre"), companies());
        ClientDataSet data;
        data.setProviderName(QStringLiteral("DtsGnEmpre"));
        data.setRemoteServer(&server);
        data.setReconcileHandler(
            [&](ClientDataSet &, UpdateErrorInfo &, UpdateKind, ReconcileAction &chosen) { chosen = action; });
        data.open();
        server.table.rows.removeAt(1); // company 2 is gone on the server
        ASSERT_TRUE(data.locate({QStringLiteral("COD_EMPR")}, {2}));
        if (action == ReconcileAction::Refresh) {
            data.edit();
            data.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("Otro"));
            data.post();
        } else {
            data.deleteRecord();
        }
        EXPECT_EQ(data.applyUpdates(-1), 1);
        EXPECT_EQ(data.changeCount(), 0) << int(action);
        EXPECT_EQ(data.recordCount(), 1) << int(action);
        EXPECT_FALSE(data.locate({QStringLiteral("COD_EMPR")}, {2})) << int(action);
    }
}

// Abort leaves the refused record and every one refused after it as they are, unseen.
TEST_F(ClientDataSetFixture, AbortStopsReconcilingAndKeepsTheRefusedChanges) {
    provider.refusedText = QStringLiteral("MALO");
    int seen = 0;
    dataSet.setReconcileHandler([&](ClientDataSet &, UpdateErrorInfo &, UpdateKind, ReconcileAction &action) {
        ++seen;
        action = ReconcileAction::Abort;
    });
    dataSet.open();
    // Both companies are given the refused name, so the provider reports two errors. The handler
    // aborts at the first and must not be called for the second.
    for (int company : {1, 2}) {
        ASSERT_TRUE(dataSet.locate({QStringLiteral("COD_EMPR")}, {company}));
        dataSet.edit();
        dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("MALO"));
        dataSet.post();
    }
    EXPECT_EQ(dataSet.applyUpdates(-1), 2);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(dataSet.changeCount(), 2);
    EXPECT_EQ(provider.table.rows[1][1].toString(), QStringLiteral("Sur"));
}

TEST_F(ClientDataSetFixture, CancelUpdatesRestoresTheFetchedRows) {
    dataSet.open();
    // Opening leaves the cursor on the first record, so company 1 is deleted. Finding it again at
    // the end shows that the delete was undone, while the count of two shows that the insert of
    // company 5 went too.
    dataSet.deleteRecord();
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("COD_EMPR")).setValue(5);
    dataSet.fieldByName(QStringLiteral("NOM_EMPR")).setValue(QStringLiteral("Nuevo"));
    dataSet.post();
    dataSet.cancelUpdates();
    EXPECT_EQ(dataSet.recordCount(), 2);
    EXPECT_EQ(dataSet.changeCount(), 0);
    EXPECT_TRUE(dataSet.locate({QStringLiteral("COD_EMPR")}, {1}));
}

TEST(ClientDataSet, InMemoryDataSetWithCalculatedAndLookupFields) {
    // This dataset serves as the lookup table. It is declared before the listing, which receives a
    // pointer to it, and so outlives it.
    ClientDataSet names;
    names.addField({QStringLiteral("CODE"), FieldType::String, 1, false, false});
    names.addField({QStringLiteral("TEXT"), FieldType::String, 20, false, false});
    names.createDataSet();
    for (const auto &[code, text] : {std::pair{"F", "Archivo"}, std::pair{"D", "Directorio"}}) {
        names.append();
        names.fieldByName(QStringLiteral("CODE")).setValue(QString::fromLatin1(code));
        names.fieldByName(QStringLiteral("TEXT")).setValue(QString::fromLatin1(text));
        names.post();
    }

    ClientDataSet listing;
    listing.addField({QStringLiteral("Name"), FieldType::String, 100, false, false});
    listing.addField({QStringLiteral("Type"), FieldType::String, 1, false, false});
    listing.addField({QStringLiteral("Upper"), FieldType::String, 100, false, false}, FieldKind::Calculated);
    // The listing's Type is matched with CODE here, and the TEXT of the record found becomes the
    // value of Kind.
    listing.addField({QStringLiteral("Kind"), FieldType::String, 20, false, false}, FieldKind::Lookup)
        .setLookup(&names, QStringLiteral("Type"), QStringLiteral("CODE"), QStringLiteral("TEXT"));
    // The handler fills Upper from Name and is assigned before the first record is added, so the
    // posted record already has its calculated value.
    listing.onCalcFields = [](ClientDataSet &d) {
        d.fieldByName(QStringLiteral("Upper")).setValue(d.fieldByName(QStringLiteral("Name")).asString().toUpper());
    };
    listing.createDataSet();
    listing.append();
    listing.fieldByName(QStringLiteral("Name")).setValue(QString(120, QLatin1Char('n')));
    // With a size of 1, "FILE" is stored as "F", which is the code that the lookup turns into
    // "Archivo". Name is likewise cut from 120 to 100 characters, and Upper is computed from the
    // cut value.
    listing.fieldByName(QStringLiteral("Type")).setValue(QStringLiteral("FILE"));
    listing.post();
    EXPECT_EQ(listing.fieldByName(QStringLiteral("Name")).asString().size(), 100);
    EXPECT_EQ(listing.fieldByName(QStringLiteral("Type")).asString(), QStringLiteral("F"));
    EXPECT_EQ(listing.fieldByName(QStringLiteral("Upper")).asString(), QString(100, QLatin1Char('N')));
    EXPECT_EQ(listing.fieldByName(QStringLiteral("Kind")).asString(), QStringLiteral("Archivo"));
    listing.close();
    EXPECT_THROW(listing.open(), DatabaseError) << "without provider only createDataSet opens it";
}
