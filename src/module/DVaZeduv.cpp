/*
 * Sets up three datasets in code and turns the XML reply of a directory listing into a fourth,
 * read-only one. Two of the three have a provider and need a remote server attached before they
 * can open; the third only describes the columns of the listing. Each successful parse builds a
 * fresh listing from that description and publishes it when it is complete, so readers never see a
 * half-filled one.
 */
#include "module/DVaZeduv.h"

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/Errors.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDomDocument>
#include <QDomElement>

#include <initializer_list>

using namespace quenza;
using namespace quenza::dataset;

TDtmVaZeduv *DtmVaZeduv = nullptr;

namespace {

constexpr FieldType Text = FieldType::String;
constexpr FieldType Fixed = FieldType::FixedString;
constexpr FieldType Small = FieldType::SmallInt;
constexpr FieldType Integer = FieldType::Integer;
constexpr FieldType Stamp = FieldType::DateTime;
constexpr bool Required = true;

// Adds the fields in list order and passes the owner on to the dataset. An entry that leaves out
// its fourth value keeps the default of FieldDef for it, which is how the optional columns are
// written; a size of 0 goes with the types that have no text length.
SClientDataSet *newDataSet(QObject *owner, const QString &name, std::initializer_list<FieldDef> fields) {
    auto *dataSet = new SClientDataSet(owner);
    dataSet->setObjectName(name);
    for (const FieldDef &field : fields)
        dataSet->addField(field);
    return dataSet;
}

} // namespace

// The XML document is created in the initializer list and kept for the whole life of the object,
// so XMLDocument() and the parser can dereference it without a check.
TDtmVaZeduv::TDtmVaZeduv(QObject *parent)
    : QObject(parent)
    , m_xmlDocument(std::make_unique<QDomDocument>()) {
    setObjectName(QStringLiteral("DtmVaZeduv"));

    SClntDtStNmCotra =
        newDataSet(this, QStringLiteral("SClntDtStNmCotra"),
                   {{QStringLiteral("ACT_USUA"), Text, 8, Required},  {QStringLiteral("ACT_HORA"), Stamp, 0, Required},
                    {QStringLiteral("ACT_ESTA"), Fixed, 1, Required}, {QStringLiteral("COD_EMPR"), Small, 0, Required},
                    {QStringLiteral("FTP_DRIP"), Text, 20},           {QStringLiteral("FTP_PUER"), Small, 0},
                    {QStringLiteral("FTP_USUA"), Text, 50},           {QStringLiteral("FTP_PASS"), Text, 50},
                    {QStringLiteral("FTP_PASI"), Fixed, 1},           {QStringLiteral("PRO_SERV"), Text, 20},
                    {QStringLiteral("PRO_PUER"), Small, 0},           {QStringLiteral("TIE_INAC"), Small, 0},
                    {QStringLiteral("RUT_ESPE"), Text, 255},          {QStringLiteral("RUT_REGI"), Text, 255},
                    {QStringLiteral("RUT_ESRE"), Text, 255},          {QStringLiteral("RUT_CLAS"), Text, 255},
                    {QStringLiteral("ENC_RIPT"), Fixed, 1},           {QStringLiteral("SSL_PROT"), Text, 20},
                    {QStringLiteral("SSL_SOPO"), Text, 20},           {QStringLiteral("PAR_AVAN"), Fixed, 1},
                    {QStringLiteral("CAS_CONT"), Integer, 0}});
    SClntDtStNmCotra->setProviderName(QStringLiteral("SPrvdrNmCotra"));
    SClntDtStNmCotra->SMainTable = QStringLiteral("NM_COTRA");
    SClntDtStNmCotra->setSQL({QStringLiteral("Select *"), QStringLiteral("from   NM_COTRA")});

    // Gets no provider and no SQL, because it only serves as a template: GetInfoFileUploadFromXML
    // copies its fields into every new listing. That method looks up Name and Type by name, so
    // renaming a field here must be matched there.
    SClntDtStInfoDirectories = newDataSet(this, QStringLiteral("SClntDtStInfoDirectories"),
                                          {{QStringLiteral("Name"), Text, 100}, {QStringLiteral("Type"), Text, 1}});

    SClntDtStGnWebse = newDataSet(this, QStringLiteral("SClntDtStGnWebse"),
                                  {{QStringLiteral("ACT_USUA"), Fixed, 8, Required},
                                   {QStringLiteral("ACT_HORA"), Stamp, 0, Required},
                                   {QStringLiteral("ACT_ESTA"), Fixed, 1, Required},
                                   {QStringLiteral("COD_EMPR"), Small, 0, Required},
                                   {QStringLiteral("TIP_SERV"), Fixed, 1, Required},
                                   {QStringLiteral("WES_WSDL"), Fixed, 100},
                                   {QStringLiteral("WES_URLU"), Text, 255},
                                   {QStringLiteral("WES_SERV"), Fixed, 100, Required},
                                   {QStringLiteral("WES_PEUR"), Fixed, 100, Required},
                                   {QStringLiteral("BDE_SERV"), Text, 50},
                                   {QStringLiteral("BDE_NOBD"), Text, 20},
                                   {QStringLiteral("BDE_USER"), Text, 20},
                                   {QStringLiteral("BDE_PASS"), Text, 20},
                                   {QStringLiteral("BDE_MOTO"), Fixed, 1},
                                   {QStringLiteral("CAS_CONT"), Integer, 0},
                                   {QStringLiteral("EMP_CODA"), Text, 32},
                                   {QStringLiteral("MAN_CONT"), Fixed, 1},
                                   {QStringLiteral("MAN_PROX"), Fixed, 1},
                                   {QStringLiteral("RUT_CONT"), Text, 255},
                                   {QStringLiteral("DIR_PROX"), Text, 255}});
    SClntDtStGnWebse->setProviderName(QStringLiteral("SPrvdrGnWebse"));
    // Both parameters are declared here with an empty value, so their names and types are known
    // before anyone assigns a company or a service type.
    SClntDtStGnWebse->params().set({QStringLiteral("P_COD_EMPR"), {}, Small, ParamDirection::Input});
    SClntDtStGnWebse->params().set({QStringLiteral("P_TIP_SERV"), {}, Text, ParamDirection::Input});
}

// Defaulted here and not in the header, where QDomDocument and ClientDataSet are only
// forward-declared: unique_ptr needs the complete types to delete them.
TDtmVaZeduv::~TDtmVaZeduv() = default;

// SClntDtStInfoDirectories is left out because it has no provider to reach.
void TDtmVaZeduv::AsignarServidorRemoto(SDCOMConnection *conexion) {
    SClntDtStNmCotra->setRemoteServer(conexion);
    SClntDtStGnWebse->setRemoteServer(conexion);
}

void TDtmVaZeduv::GetInfoFileUploadFromXML(const QString &Data) {
    QString parserMessage;
    int line = 0;
    int column = 0;
    // Parsing comes before the old listing is touched, so a throw here leaves that listing in
    // place. The message carries the position, for example "... (línea 3, columna 7)".
    if (!m_xmlDocument->setContent(Data, &parserMessage, &line, &column))
        throw Error(QStringLiteral("%1 (línea %2, columna %3)").arg(parserMessage).arg(line).arg(column));

    // The old listing is destroyed here, so a pointer obtained earlier from FCDSInfoDirectories()
    // must not be used after this call. Until the move at the end the accessor returns nullptr,
    // and it stays that way if a step in between throws.
    m_infoDirectories.reset();
    // Held locally while it is being filled; an exception on the way frees the unfinished dataset.
    auto listing = std::make_unique<ClientDataSet>();
    listing->setObjectName(QStringLiteral("FCDSInfoDirectories"));
    listing->setReadOnly(false);
    for (int i = 0; i < SClntDtStInfoDirectories->fieldCount(); ++i) {
        const Field &templateField = SClntDtStInfoDirectories->field(i);
        // Name, type, size and display label are all that is carried over from the template; a
        // required flag set there would not reach the listing.
        FieldDef definition;
        definition.name = templateField.fieldName();
        definition.type = templateField.dataType();
        definition.size = templateField.size();
        listing->addField(definition).setDisplayLabel(templateField.displayLabel());
    }
    listing->createDataSet();

    // The two fields are looked up once; each pass of the loop writes through these references
    // into the record just appended.
    Field &name = listing->fieldByName(QStringLiteral("Name"));
    Field &type = listing->fieldByName(QStringLiteral("Type"));
    const QDomElement root = m_xmlDocument->documentElement();
    // The outer loop visits the children of the document element and the inner one their children,
    // whatever the tags are called. Two groups with three and one entries give four records; a
    // group without child elements gives none.
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement())
        for (QDomElement entry = group.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
            listing->append();
            name.setAsString(entry.firstChildElement(QStringLiteral("name")).text());
            type.setAsString(entry.firstChildElement(QStringLiteral("type")).text());
            listing->post();
        }
    // Locked only after the last post, since the loop above has to append. Moving to the first
    // record before publishing spares readers from starting at the last one added.
    listing->setReadOnly(true);
    listing->first();
    m_infoDirectories = std::move(listing);
}

// The delimiter and the non-strict mode are set before the text, because the text is split by
// them. With ';' the text "a;b c" gives three pieces: a, b and c. Both settings stay on the
// caller's list afterwards.
void TDtmVaZeduv::Split(QChar Delimiter, const QString &Str, StringList &ListOfStrings) {
    ListOfStrings.clear();
    ListOfStrings.setDelimiter(Delimiter);
    ListOfStrings.setStrictDelimiter(false);
    ListOfStrings.setDelimitedText(Str);
}
