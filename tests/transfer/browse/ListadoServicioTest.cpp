/*
 * Checks the functions that turn the service's XML listing into directory entries and skipped
 * names, and two helpers for paths and the service address. The listings are literal documents, so
 * no service or FTP server is needed. Malformed XML is expected to surface as a quenza::Error and
 * not as an empty list.
 */
#include "data/FTPClientLibrary.h"
#include "transfer/ListadoServicio.h"
#include "transfer/NavegacionFTP.h"
#include "transfer/ServicioFTP.h"

#include "OperationTestSupport.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

using quenza::transfer::EntradaDirectorio;
using quenza::transfer::leerListadoServicio;
using namespace Qt::StringLiterals;

namespace quenza::transfer {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntradaDirectorio. It prints name and type alone: entries that differ elsewhere look alike in a
// failure message.
inline void PrintTo(const EntradaDirectorio &entrada, std::ostream *out) {
    *out << '{' << entrada.Name.toStdString() << ", " << entrada.Type.toStdString() << '}';
}
} // namespace quenza::transfer

TEST(ListadoServicio, ReadsEveryEntryOfEveryGroupInDocumentOrderWithTheFieldSizes) {
    const QString nombreLargo(120, u'N');
    const QString documento = u"<Listing path=\"/\"><Directories><Entry><name>NORTE</name><type>D</type></Entry>"
                              u"<Entry><type>D</type><name>SUR</name></Entry></Directories>"
                              u"<Files><x><name>a.txt</name><type>F</type></x><Entry><name>%1</name><type>File</type>"
                              u"</Entry><Entry><name>sin tipo</name></Entry></Files></Listing>"_s.arg(nombreLargo);
    // The 120-letter name comes back cut to 100 characters and the type "File" cut to "F". The
    // element <x> is read like <Entry>, and the order of name and type inside an entry does not
    // matter.
    const QList<EntradaDirectorio> esperado = {
        {u"NORTE"_s, u"D"_s},       {u"SUR"_s, u"D"_s}, {u"a.txt"_s, u"F"_s}, {nombreLargo.left(100), u"F"_s},
        {u"sin tipo"_s, QString()},
    };
    const auto entradas = leerListadoServicio(documento);
    EXPECT_EQ(entradas, esperado);
    EXPECT_FALSE(entradas.at(4).esArchivo()) << "an entry without a type counts as a directory";
    EXPECT_TRUE(leerListadoServicio(u"<Listing/>"_s).isEmpty());
}

TEST(ListadoServicio, ReadsFileSizesChangeTimesAndTheNamesTheServiceLeftOut) {
    const QString documento =
        u"<Listing path=\"/A\"><Directories/><Files><Entry><name>a.txt</name><type>F</type><size>12</size>"
        u"<modified>Dec 20 10:00</modified></Entry><Entry><name>b.txt</name><type>F</type><size>x</size></Entry>"
        u"</Files><Skipped name=\"c\\nd.txt\"/><Skipped name=\"e\\tf\"/></Listing>"_s;
    // The size "x" is no number, so b.txt must equal an entry built without a size.
    const QList<EntradaDirectorio> esperado = {{u"a.txt"_s, u"F"_s, 12, u"Dec 20 10:00"_s}, {u"b.txt"_s, u"F"_s}};
    EXPECT_EQ(leerListadoServicio(documento), esperado);
    // The doubled backslash is one backslash in the text: the names stay escaped, with no real
    // line break or tab.
    EXPECT_EQ(quenza::transfer::leerOmitidosServicio(documento), QStringList({u"c\\nd.txt"_s, u"e\\tf"_s}));
}

TEST(ListadoServicio, MalformedListingRaisesTheParserMessage) {
    try {
        leerListadoServicio(u"<Listing><Files><Entry>"_s);
        // Reached when nothing was thrown; without it the test would pass silently.
        FAIL() << "no error raised";
    } catch (const quenza::Error &error) {
        EXPECT_TRUE(error.message().contains(u"XML"_s)) << error.message().toStdString();
    }
}

// A blank separates like a slash and the rest is joined with slashes: "/NOMINA ENERO/X" gives
// NOMINA, ENERO and X, and dropping X leaves "/NOMINA/ENERO". A name without a leading slash has
// no parent, while "/NORTE" has the root.
TEST(ListadoServicio, ParentPathCutsAtSlashesAndBlanks) {
    const struct {
        QString path;
        QString parent;
    } cases[] = {
        {u"/NORTE/ENERO"_s, u"/NORTE"_s}, {u"/NORTE"_s, u"/"_s},   {u"/NOMINA ENERO/X"_s, u"/NOMINA/ENERO"_s},
        {u"/A/B/C"_s, u"/A/B"_s},         {u"NORTE"_s, QString()}, {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quenza::transfer::rutaPadreFTP(c.path), c.parent) << c.path.toStdString();
}

TEST(ListadoServicio, CompanyServiceAddressPrevailsOverTheLocalService) {
    EXPECT_EQ(quenza::transfer::direccionServicioFTP(u" https://ftp.example/SFTPServiceManager.svc "_s),
              u"https://ftp.example/SFTPServiceManager.svc"_s);
    // An address of blanks counts as none, so the default is used.
    EXPECT_EQ(quenza::transfer::direccionServicioFTP(u"  "_s), TFTPClientCustomObject::defaultURL());
}
