// The transfer data module: its datasets as the load wires them to the main window's connection,
// the directory listing read from the file-transfer service's XML, and the splitting of paths.

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "module/DVaZeduv.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Errors.h"
#include "platform/dataset/ClientDataSet.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"
#include "transfer/UVaZeduv.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace quenza;

namespace {

// Name and Type of every record of the current listing, "name|type".
QStringList listado(const TDtmVaZeduv &modulo) {
    // A missing listing and an empty one both come back as an empty list here, so tests that care
    // about the difference check FCDSInfoDirectories() themselves.
    QStringList filas;
    dataset::ClientDataSet *datos = modulo.FCDSInfoDirectories();
    if (!datos)
        return filas;
    // Reads the rows by index, with the name in column 0 and the type in column 1. A missing type
    // leaves nothing after the bar, as in "SIN_TIPO|".
    for (int fila = 0; fila < datos->recordCount(); ++fila)
        filas.append(datos->recordValue(fila, 0).toString() + QLatin1Char('|') +
                     datos->recordValue(fila, 1).toString());
    return filas;
}

} // namespace

TEST(DataModule, ComponentsCarryTheirProvidersQueryAndParameters) {
    TDtmVaZeduv modulo;
    QStringList nombres;
    // QObject keeps children in the order they were added, so the comparison below fixes the
    // creation order of the three datasets as well as their names.
    for (const QObject *hijo : modulo.children())
        nombres.append(hijo->objectName());
    EXPECT_EQ(nombres, (QStringList{QStringLiteral("SClntDtStNmCotra"), QStringLiteral("SClntDtStInfoDirectories"),
                                    QStringLiteral("SClntDtStGnWebse")}));

    EXPECT_EQ(modulo.SClntDtStNmCotra->providerName(), QStringLiteral("SPrvdrNmCotra"));
    EXPECT_EQ(modulo.SClntDtStNmCotra->SMainTable, QStringLiteral("NM_COTRA"));
    // The CR LF line ends are part of the query text and are compared with it.
    EXPECT_EQ(modulo.SClntDtStNmCotra->commandText(), QStringLiteral("Select *\r\nfrom   NM_COTRA\r\n"));
    EXPECT_TRUE(modulo.SClntDtStNmCotra->params().isEmpty());
    EXPECT_EQ(modulo.SClntDtStNmCotra->fieldCount(), 21);

    EXPECT_TRUE(modulo.SClntDtStInfoDirectories->providerName().isEmpty());
    // This dataset has neither a provider nor a server, as its rows do not come from a query but
    // from the listing's XML. Its two fields set the widths to which the listing's texts are cut.
    EXPECT_EQ(modulo.SClntDtStInfoDirectories->remoteServer(), nullptr);
    ASSERT_EQ(modulo.SClntDtStInfoDirectories->fieldCount(), 2);
    EXPECT_EQ(modulo.SClntDtStInfoDirectories->field(0).definition(),
              (dataset::FieldDef{QStringLiteral("Name"), dataset::FieldType::String, 100}));
    EXPECT_EQ(modulo.SClntDtStInfoDirectories->field(1).definition(),
              (dataset::FieldDef{QStringLiteral("Type"), dataset::FieldType::String, 1}));

    EXPECT_EQ(modulo.SClntDtStGnWebse->providerName(), QStringLiteral("SPrvdrGnWebse"));
    EXPECT_EQ(modulo.SClntDtStGnWebse->fieldCount(), 20);
    const QList<dataset::Param> &parametros = modulo.SClntDtStGnWebse->params().items();
    // Fatal on a wrong count, because at() below must not be called with an index outside the
    // list.
    ASSERT_EQ(parametros.size(), 2);
    EXPECT_EQ(parametros.at(0).name, QStringLiteral("P_COD_EMPR"));
    EXPECT_EQ(parametros.at(0).type, dataset::FieldType::SmallInt);
    EXPECT_EQ(parametros.at(1).name, QStringLiteral("P_TIP_SERV"));
    EXPECT_EQ(parametros.at(1).type, dataset::FieldType::String);
    EXPECT_EQ(modulo.FCDSInfoDirectories(), nullptr) << "no listing before the first one arrives";
}

TEST(DataModule, PersistentFieldsKeepTheirKindsSizesAndRequiredFlags) {
    TDtmVaZeduv modulo;
    // The size is the text length and is 0 for dates and numbers. ACT_USUA appears twice on
    // purpose: it is a String of 8 in one dataset and a FixedString of 8 in the other, so the two
    // definitions must not be merged.
    const struct {
        SClientDataSet *datos;
        const char *campo;
        dataset::FieldType tipo;
        int tamano;
        bool requerido;
    } casos[] = {
        {modulo.SClntDtStNmCotra, "ACT_USUA", dataset::FieldType::String, 8, true},
        {modulo.SClntDtStNmCotra, "ACT_HORA", dataset::FieldType::DateTime, 0, true},
        {modulo.SClntDtStNmCotra, "ACT_ESTA", dataset::FieldType::FixedString, 1, true},
        {modulo.SClntDtStNmCotra, "COD_EMPR", dataset::FieldType::SmallInt, 0, true},
        {modulo.SClntDtStNmCotra, "FTP_PASI", dataset::FieldType::FixedString, 1, false},
        {modulo.SClntDtStNmCotra, "RUT_CLAS", dataset::FieldType::String, 255, false},
        {modulo.SClntDtStNmCotra, "CAS_CONT", dataset::FieldType::Integer, 0, false},
        {modulo.SClntDtStGnWebse, "ACT_USUA", dataset::FieldType::FixedString, 8, true},
        {modulo.SClntDtStGnWebse, "TIP_SERV", dataset::FieldType::FixedString, 1, true},
        {modulo.SClntDtStGnWebse, "WES_URLU", dataset::FieldType::String, 255, false},
        {modulo.SClntDtStGnWebse, "WES_PEUR", dataset::FieldType::FixedString, 100, true},
        {modulo.SClntDtStGnWebse, "EMP_CODA", dataset::FieldType::String, 32, false},
    };
    for (const auto &caso : casos) {
        // Looks the field up by name, so the table does not depend on the order of the fields. The
        // column name is added to each check because the loop would otherwise not tell which row
        // failed.
        const dataset::Field &campo = caso.datos->fieldByName(QString::fromLatin1(caso.campo));
        EXPECT_EQ(campo.dataType(), caso.tipo) << caso.campo;
        EXPECT_EQ(campo.size(), caso.tamano) << caso.campo;
        EXPECT_EQ(campo.required(), caso.requerido) << caso.campo;
    }
}

TEST(DataModule, ListingOfTwoGroupsGivesTheirEntriesInDocumentOrder) {
    TDtmVaZeduv modulo;
    // Entries are taken from the third level, whatever their elements and groups are called: E
    // under Carpetas and X under Archivos are read alike. The second entry has its type before its
    // name, and the last one has no type, which gives an empty text and not an error.
    modulo.GetInfoFileUploadFromXML(QStringLiteral(
        "<Listado><Carpetas><E><name>NOMINA</name><type>D</type></E><E><type>F</type><name>a.txt</name></E>"
        "</Carpetas><Archivos><X><name>b.txt</name><type>F</type></X><X><name>SIN_TIPO</name></X></Archivos>"
        "</Listado>"));
    EXPECT_EQ(listado(modulo), (QStringList{QStringLiteral("NOMINA|D"), QStringLiteral("a.txt|F"),
                                            QStringLiteral("b.txt|F"), QStringLiteral("SIN_TIPO|")}));
    dataset::ClientDataSet &datos = *modulo.FCDSInfoDirectories();
    // The finished listing stands on its first record, not on the last one added, and can no
    // longer be edited.
    EXPECT_EQ(datos.recNo(), 1);
    EXPECT_TRUE(datos.readOnly());
    EXPECT_EQ(datos.fieldByName(QStringLiteral("Name")).displayLabel(), QStringLiteral("Name"));
}

TEST(DataModule, ListingTextsAreCutToTheFieldSizes) {
    TDtmVaZeduv modulo;
    // Both fields overflow: 120 characters are cut to the 100 of Name, and "FILE" is cut to the
    // single character "F" of Type. Too long a text is shortened without an error.
    const QString largo = QString(120, QLatin1Char('n'));
    modulo.GetInfoFileUploadFromXML(QStringLiteral("<r><g><e><name>%1</name><type>FILE</type></e></g></r>").arg(largo));
    EXPECT_EQ(listado(modulo), QStringList{QString(100, QLatin1Char('n')) + QStringLiteral("|F")});
}

TEST(DataModule, MalformedListingRaisesTheParserMessageAndKeepsThePreviousListing) {
    TDtmVaZeduv modulo;
    modulo.GetInfoFileUploadFromXML(QStringLiteral("<r><g><e><name>uno</name><type>F</type></e></g></r>"));
    // Kept for comparing pointers later: after a failed parse the data module has to hold the same
    // dataset object, not an equal copy.
    dataset::ClientDataSet *anterior = modulo.FCDSInfoDirectories();
    try {
        // The element g is still open when r is closed, so the parser has to stop with an error.
        // ADD_FAILURE on the next line does not leave the test, so the checks on the old listing
        // run in either case.
        modulo.GetInfoFileUploadFromXML(QStringLiteral("<r><g></r>"));
        ADD_FAILURE() << "a malformed listing was accepted";
    } catch (const Error &error) {
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_TRUE(error.message().contains(QStringLiteral("línea 1"))) << error.message().toStdString();
    }
    EXPECT_EQ(modulo.FCDSInfoDirectories(), anterior);
    EXPECT_EQ(listado(modulo), QStringList{QStringLiteral("uno|F")});

    // A document without entries is valid and replaces the old listing. The result is an open
    // dataset with no rows, which differs from the null pointer that stands for no listing at all.
    modulo.GetInfoFileUploadFromXML(QStringLiteral("<r/>"));
    ASSERT_NE(modulo.FCDSInfoDirectories(), nullptr);
    EXPECT_TRUE(modulo.FCDSInfoDirectories()->active());
    EXPECT_TRUE(listado(modulo).isEmpty()) << "an empty document element gives an empty listing";
}

TEST(DataModule, SplitReplacesTheListWithDelimitedPieces) {
    // A space separates pieces just as the given delimiter does, unless double quotes hold the
    // text together: "/NOMINA ENERO/X" gives four pieces, while "A B" in quotes stays one and
    // loses its quotes. A delimiter at the start or end adds an empty piece there, so "/" gives
    // two empty pieces, but an empty text gives none.
    const struct {
        const char *texto;
        QStringList piezas;
    } casos[] = {
        {"/", {QString(), QString()}},
        {"/NOMINA/ENERO", {QString(), QStringLiteral("NOMINA"), QStringLiteral("ENERO")}},
        {"/NOMINA ENERO/X", {QString(), QStringLiteral("NOMINA"), QStringLiteral("ENERO"), QStringLiteral("X")}},
        {"\"A B\"/C/", {QStringLiteral("A B"), QStringLiteral("C"), QString()}},
        {"", {}},
    };
    for (const auto &caso : casos) {
        // The entry already in the list shows that Split clears it first; if it appended instead,
        // "previo" would turn up in each result.
        StringList lista{QStringLiteral("previo")};
        TDtmVaZeduv::Split(QLatin1Char('/'), QString::fromUtf8(caso.texto), lista);
        EXPECT_EQ(lista.lines(), caso.piezas) << caso.texto;
    }
}

// Loads the module as the host does and reads the company's settings through the data module.
TEST(DataModule, LoadedModuleReadsItsTablesThroughTheMainWindowConnection) {
    // The server has to be up and hold its rows before the module is loaded, because the load
    // already connects with the user and password given below.
    test::ModuleServer server;
    server.run(QStringLiteral(
        "INSERT INTO NM_COTRA (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, FTP_DRIP, FTP_PUER, RUT_CLAS, PAR_AVAN) "
        "VALUES ('ANA', '2026-12-01 10:00:00', 'A', 1, 'ftp.quenza.test', 2121, '/datos/clas', 'S')"));
    server.run(QStringLiteral("INSERT INTO Gn_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_URLU, "
                              "WES_SERV, WES_PEUR) VALUES ('ANA', '2026-12-01 10:00:00', 'A', 1, 'F', "
                              "'http://127.0.0.1:57132/SFTPServiceManager.svc', 'SFTP', '/SFTPServiceManager.svc')"));
    // RTLD_NOW resolves the library's symbols at once, so an unresolved function fails here with a
    // message from dlerror and not later in the middle of a call.
    void *library =
        dlopen(test::builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The types come from the header's own declarations, so a changed signature there shows up at
    // the calls below when this test is compiled.
    const auto load = reinterpret_cast<decltype(&ZOpLoadDllW)>(dlsym(library, "ZOpLoadDllW"));
    const auto unload = reinterpret_cast<decltype(&ZOpUnLoadDll)>(dlsym(library, "ZOpUnLoadDll"));
    ASSERT_TRUE(load && unload);
    QWidget host;
    host.show();
    // The texts follow the owner in a fixed order: connection type, first login text, server,
    // user, password or ticket, company with user type, filter, and version with date.
    const ZVaZeduvHandle handle =
        load(host.winId(), u"NET", u"PRUEBA", u"", u"ANA", u"clave-ana", u"1CSS", u"", u"7.2.1;12/03/2014 10:15:00");
    auto *window = qobject_cast<TFrmVaZeduv *>(QWidget::find(WId(handle)));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(test::shownErrors().isEmpty()) << test::shownErrors().value(0).message.toStdString();
    ASSERT_NE(DtmVaZeduv, nullptr);
    // Both query datasets have to share the connection owned by the main window; the load makes
    // this link.
    EXPECT_EQ(DtmVaZeduv->SClntDtStNmCotra->remoteServer(), window->DCOMCnction);
    EXPECT_EQ(DtmVaZeduv->SClntDtStGnWebse->remoteServer(), window->DCOMCnction);

    // The window's selection button left the dataset on an empty query; read the whole table.
    SClientDataSet &cotra = *DtmVaZeduv->SClntDtStNmCotra;
    cotra.setCommandText(QStringLiteral("SELECT * FROM NM_COTRA"));
    cotra.open();
    ASSERT_EQ(cotra.recordCount(), 1);
    EXPECT_EQ(cotra.fieldByName(QStringLiteral("FTP_DRIP")).asString(), QStringLiteral("ftp.quenza.test"));
    EXPECT_EQ(cotra.fieldByName(QStringLiteral("FTP_PUER")).asInteger(), 2121);
    EXPECT_EQ(cotra.fieldByName(QStringLiteral("RUT_CLAS")).asString(), QStringLiteral("/datos/clas"));

    SClientDataSet &webse = *DtmVaZeduv->SClntDtStGnWebse;
    // The parameters have to be set before open(), which runs the query with them. Company 1 and
    // service type F match the row inserted above, so exactly one record is expected.
    webse.paramByName(QStringLiteral("P_COD_EMPR")).value = 1;
    webse.paramByName(QStringLiteral("P_TIP_SERV")).value = QStringLiteral("F");
    webse.open();
    ASSERT_EQ(webse.recordCount(), 1);
    EXPECT_EQ(webse.fieldByName(QStringLiteral("WES_URLU")).asString(),
              QStringLiteral("http://127.0.0.1:57132/SFTPServiceManager.svc"));
    // Destroys the data module, so the references cotra and webse must not be used after this. The
    // library is closed last, because unload is code inside it.
    unload();
    EXPECT_EQ(DtmVaZeduv, nullptr);
    dlclose(library);
}
