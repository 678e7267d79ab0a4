/*
 * Describes the attachment-storage contract to the SOAP layer. The staticContractType() functions
 * map the members of the records, keys and file messages to wire names, each table being built on
 * first use. Small local helpers turn operation names and bare type names into descriptions, and
 * registerMTOMServiceManager() gathers these for InterfaceRegistry, then gives TypeRegistry the
 * wire name and namespace of each class. Types are linked by name text alone, so a name passed to
 * a helper has to match one registered at the end. A static initializer runs the registration when
 * the library loads.
 */
#include "data/SMTOMServiceManager.h"

#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"

namespace SMTOMServiceManager {

using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace {
// Left off for some members below, such as CODIGO_SALIDA, NUMERO_FOLIOS and InfoMessage, so check
// each member before copying a line.
const MemberOptions nillable{.nillable = true};

// Decides by the prefix alone: T_KEY_FILE becomes SMTOMServiceManager::T_KEY_FILE, while string
// and base64Binary pass unchanged. ObjectFileMTOM and ObjectFileSOAP do not start with T_ and
// would come back bare, which is why inOutOperation() adds the prefix itself.
QString qualifiedType(const QString &type) {
    return type.startsWith(u"T_") ? u"SMTOMServiceManager::"_s + type : type;
}

// An operation whose reply is the element name + "Result"; T_SALIDA results are qualified.
OperationInfo operation(const QString &name, QList<ParameterInfo> parameters, const QString &resultType) {
    OperationInfo info;
    info.name = name;
    info.parameters = std::move(parameters);
    const bool outcome = resultType == u"T_SALIDA";
    // ViewListOfAttachments gets ViewListOfAttachmentsResult of the qualified T_SALIDA with the
    // flags false, true; GetFileFromNativeStorage gets base64Binary with true, false.
    info.result = ParameterInfo{name + u"Result"_s, qualifiedType(resultType), resultType == u"base64Binary", outcome};
    return info;
}

// LoadFileOnNativeStorage and LoadFileInServer: the argument "parameters" carries the message both ways.
OperationInfo inOutOperation(const QString &name, const QString &messageType) {
    OperationInfo info;
    info.name = name;
    // The last flag is false although the type is a class of this contract: the ObjectFile
    // messages are registered in the service namespace, whereas the types that set it, T_SALIDA
    // and the keys, are in the data-contract namespace.
    info.parameters = {{u"parameters"_s, u"SMTOMServiceManager::"_s + messageType, true, false}};
    // No result is filled in, since the answer comes back in the same argument.
    info.inOutParameters = true;
    return info;
}

// The argument is called P_KEY_FILE whichever key it carries, so the name does not tell a header,
// detail or file key apart; the type given for each operation must be the right one.
ParameterInfo keyFile(const QString &type) {
    return {u"P_KEY_FILE"_s, qualifiedType(type), true, true};
}
// For plain string arguments, whose type needs no prefix and no data-contract flag.
ParameterInfo text(const QString &name) {
    return {name, u"string"_s, true, false};
}
} // namespace

// The parameter is unnamed because its value is not used: its type alone selects this overload,
// and the whole list of names comes back whatever the value.
QStringList soapEnumNames(T_OPTIONS) {
    return {u"SaveAll"_s,    u"SaveToData"_s,        u"SaveToDataFile"_s, u"SaveToDataService"_s,
            u"SaveToFile"_s, u"SaveToFileService"_s, u"SaveToService"_s};
}

const ContractType &T_SALIDA2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::T_SALIDA2"_s,
                                   {member<&T_SALIDA2::CODIGO_SALIDA>(u"CODIGO_SALIDA"_s),
                                    member<&T_SALIDA2::DESCRIPCION_SALIDA>(u"DESCRIPCION_SALIDA"_s, nillable)}};
    return type;
}

// T_SALIDA and the other classes whose base ends in 2 add only a name; their members are described
// once, in the base, so a new member is entered there.
const ContractType &T_SALIDA::staticContractType() {
    static const ContractType type = derivedContractType<T_SALIDA2>(u"SMTOMServiceManager::T_SALIDA"_s);
    return type;
}

// Fifteen members in alphabetical order of their wire names. Five are not nillable:
// CODIGO_EMPRESA, IDENTIFICACION_EMPLEADO, NUMERO_FOLIOS, REGISTRO and TIPO_DOCUMENTO. The two
// dates are nillable, so a reader has to expect a document without them.
const ContractType &T_INFO_FILE2::staticContractType() {
    static const ContractType type{
        u"SMTOMServiceManager::T_INFO_FILE2"_s,
        {member<&T_INFO_FILE2::CODIGO_EMPRESA>(u"CODIGO_EMPRESA"_s),
         member<&T_INFO_FILE2::CODIGO_MODULO>(u"CODIGO_MODULO"_s, nillable),
         member<&T_INFO_FILE2::CODIGO_PROGRAMA>(u"CODIGO_PROGRAMA"_s, nillable),
         member<&T_INFO_FILE2::EXTENSION>(u"EXTENSION"_s, nillable),
         member<&T_INFO_FILE2::FECHA_DIGITALIZACION>(u"FECHA_DIGITALIZACION"_s, nillable),
         member<&T_INFO_FILE2::FECHA_PRODUCCION>(u"FECHA_PRODUCCION"_s, nillable),
         member<&T_INFO_FILE2::IDENTIFICACION_EMPLEADO>(u"IDENTIFICACION_EMPLEADO"_s),
         member<&T_INFO_FILE2::IP>(u"IP"_s, nillable), member<&T_INFO_FILE2::MAQUINA>(u"MAQUINA"_s, nillable),
         member<&T_INFO_FILE2::NOMBRE_ARCHIVO>(u"NOMBRE_ARCHIVO"_s, nillable),
         member<&T_INFO_FILE2::NOMBRE_PRESENTACION>(u"NOMBRE_PRESENTACION"_s, nillable),
         member<&T_INFO_FILE2::NUMERO_FOLIOS>(u"NUMERO_FOLIOS"_s), member<&T_INFO_FILE2::REGISTRO>(u"REGISTRO"_s),
         member<&T_INFO_FILE2::TIPO_DOCUMENTO>(u"TIPO_DOCUMENTO"_s),
         member<&T_INFO_FILE2::USUARIO>(u"USUARIO"_s, nillable)}};
    return type;
}

const ContractType &T_INFO_FILE::staticContractType() {
    static const ContractType type = derivedContractType<T_INFO_FILE2>(u"SMTOMServiceManager::T_INFO_FILE"_s);
    return type;
}

// The member FILE_ travels as FILE. The C library already uses FILE for its stream type, so the
// C++ name has to differ, and the string keeps the wire name right.
const ContractType &T_FILE_DATABASE2::staticContractType() {
    static const ContractType type{
        u"SMTOMServiceManager::T_FILE_DATABASE2"_s,
        {member<&T_FILE_DATABASE2::EMPRESA>(u"EMPRESA"_s), member<&T_FILE_DATABASE2::FILE_>(u"FILE"_s, nillable),
         member<&T_FILE_DATABASE2::GUID>(u"GUID"_s, nillable), member<&T_FILE_DATABASE2::LLAVE>(u"LLAVE"_s, nillable),
         member<&T_FILE_DATABASE2::PROGRAMA>(u"PROGRAMA"_s, nillable),
         member<&T_FILE_DATABASE2::TABLA>(u"TABLA"_s, nillable), member<&T_FILE_DATABASE2::Tipo>(u"Tipo"_s)}};
    return type;
}

const ContractType &T_FILE_DATABASE::staticContractType() {
    static const ContractType type = derivedContractType<T_FILE_DATABASE2>(u"SMTOMServiceManager::T_FILE_DATABASE"_s);
    return type;
}

// The spelling ATACHMENT is part of the wire name and is repeated in the operation list and the
// type registration; correcting it in one place would break the match.
const ContractType &T_KEY_DETAIL_ATACHMENT2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::T_KEY_DETAIL_ATACHMENT2"_s,
                                   {member<&T_KEY_DETAIL_ATACHMENT2::DETAIL>(u"DETAIL"_s),
                                    member<&T_KEY_DETAIL_ATACHMENT2::EMPRESA>(u"EMPRESA"_s),
                                    member<&T_KEY_DETAIL_ATACHMENT2::HEADER>(u"HEADER"_s)}};
    return type;
}

const ContractType &T_KEY_DETAIL_ATACHMENT::staticContractType() {
    static const ContractType type =
        derivedContractType<T_KEY_DETAIL_ATACHMENT2>(u"SMTOMServiceManager::T_KEY_DETAIL_ATACHMENT"_s);
    return type;
}

// Here the attachment is named by a GUID text, which may be nil, where the detail key uses DETAIL
// and HEADER, neither of them nillable.
const ContractType &T_KEY_HEADER_ATACHMENT2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::T_KEY_HEADER_ATACHMENT2"_s,
                                   {member<&T_KEY_HEADER_ATACHMENT2::EMPRESA>(u"EMPRESA"_s),
                                    member<&T_KEY_HEADER_ATACHMENT2::GUID>(u"GUID"_s, nillable)}};
    return type;
}

const ContractType &T_KEY_HEADER_ATACHMENT::staticContractType() {
    static const ContractType type =
        derivedContractType<T_KEY_HEADER_ATACHMENT2>(u"SMTOMServiceManager::T_KEY_HEADER_ATACHMENT"_s);
    return type;
}

// CODIGO_PROGRAMA is the only nillable part of this key.
const ContractType &T_KEY_FILE2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::T_KEY_FILE2"_s,
                                   {member<&T_KEY_FILE2::CODIGO_EMPLEADO>(u"CODIGO_EMPLEADO"_s),
                                    member<&T_KEY_FILE2::CODIGO_EMPRESA>(u"CODIGO_EMPRESA"_s),
                                    member<&T_KEY_FILE2::CODIGO_PROGRAMA>(u"CODIGO_PROGRAMA"_s, nillable),
                                    member<&T_KEY_FILE2::IDFLUJO>(u"IDFLUJO"_s),
                                    member<&T_KEY_FILE2::REGISTRO>(u"REGISTRO"_s)}};
    return type;
}

const ContractType &T_KEY_FILE::staticContractType() {
    static const ContractType type = derivedContractType<T_KEY_FILE2>(u"SMTOMServiceManager::T_KEY_FILE"_s);
    return type;
}

// InfoFile and ObjectFile may be nil, but InfoMessage may not. This message carries
// LoadFileOnNativeStorage both ways, so the same three members describe the request and the
// answer.
const ContractType &ObjectFileMTOM2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::ObjectFileMTOM2"_s,
                                   {member<&ObjectFileMTOM2::InfoFile>(u"InfoFile"_s, nillable),
                                    member<&ObjectFileMTOM2::InfoMessage>(u"InfoMessage"_s),
                                    member<&ObjectFileMTOM2::ObjectFile>(u"ObjectFile"_s, nillable)}};
    return type;
}

const ContractType &ObjectFileMTOM::staticContractType() {
    static const ContractType type = derivedContractType<ObjectFileMTOM2>(u"SMTOMServiceManager::ObjectFileMTOM"_s);
    return type;
}

// Has the members of ObjectFileMTOM2 plus OptionsFile, which is not nillable. It serves
// LoadFileInServer in both directions.
const ContractType &ObjectFileSOAP2::staticContractType() {
    static const ContractType type{u"SMTOMServiceManager::ObjectFileSOAP2"_s,
                                   {member<&ObjectFileSOAP2::InfoFile>(u"InfoFile"_s, nillable),
                                    member<&ObjectFileSOAP2::InfoMessage>(u"InfoMessage"_s),
                                    member<&ObjectFileSOAP2::ObjectFile>(u"ObjectFile"_s, nillable),
                                    member<&ObjectFileSOAP2::OptionsFile>(u"OptionsFile"_s)}};
    return type;
}

const ContractType &ObjectFileSOAP::staticContractType() {
    static const ContractType type = derivedContractType<ObjectFileSOAP2>(u"SMTOMServiceManager::ObjectFileSOAP"_s);
    return type;
}

void registerMTOMServiceManager() {
    InterfaceInfo contract;
    contract.name = interfaceName;
    contract.identifier = interfaceIdentifier;
    contract.namespaceUri = serviceNamespace;
    // A literal that repeats the service namespace, so it does not follow a change of
    // serviceNamespace. The placeholder stands where the operation name belongs.
    contract.soapActionPattern = u"Brastovane.MTOM.Documentation/IMTOMServiceManager/%operationName%"_s;
    // Copied into each operation that uses it, because the helper takes its parameters by value;
    // LoadFileOnNativeStorageVerdani and MigrateFileOnNativeStorage both send this single
    // argument.
    const QList<ParameterInfo> objectFile{{u"P_ObjectFileSOAP"_s, u"base64Binary"_s, true, false}};
    const QString outcome = u"T_SALIDA"_s;
    const QString bytes = u"base64Binary"_s;
    // Several operations come in two forms: GetFileNameFromDataBase is listed without parameters,
    // while GetFileNameFromDataBaseW takes a T_KEY_FILE as P_KEY_FILE. The key type follows what
    // is addressed: database files use T_KEY_FILE, the native-storage W operations
    // T_KEY_DETAIL_ATACHMENT, and the GUID operations and ViewListOfAttachmentsW
    // T_KEY_HEADER_ATACHMENT.
    contract.operations = {
        inOutOperation(u"LoadFileOnNativeStorage"_s, u"ObjectFileMTOM"_s),
        operation(u"LoadFileOnNativeStorageVerdani"_s, objectFile, outcome),
        operation(u"MigrateFileOnNativeStorage"_s, objectFile, outcome),
        operation(u"ViewListOfAttachments"_s, {}, outcome),
        operation(u"GetFileFromNativeStorage"_s, {}, bytes),
        operation(u"DropFileOnNativeStorage"_s, {}, outcome),
        operation(u"DropAllFilesOnNativeStorage"_s, {}, outcome),
        operation(u"CreateItemsAppSettings"_s, {}, outcome),
        operation(u"SetDBConnectionAppSettings"_s, {text(u"CONN"_s), text(u"PROVIDER"_s)}, outcome),
        operation(u"SetImpersonationAppSettings"_s, {text(u"USER"_s), text(u"PASSWORD"_s), text(u"DOMAIN"_s)}, outcome),
        operation(u"IsServiceOnline"_s, {}, outcome),
        operation(u"VerifyConfigurationSettings"_s, {}, outcome),
        inOutOperation(u"LoadFileInServer"_s, u"ObjectFileSOAP"_s),
        operation(u"GetFileUploadFromDataBase"_s, {}, bytes),
        operation(u"DeleteFileOnDataBase"_s, {}, outcome),
        operation(u"DeleteAllFileOnDataBase"_s, {}, outcome),
        operation(u"GetFileNameFromDataBase"_s, {}, outcome),
        operation(u"GetFileNameFromGuidW"_s, {keyFile(u"T_KEY_HEADER_ATACHMENT"_s)}, outcome),
        operation(u"GetFileNameFromDataBaseW"_s, {keyFile(u"T_KEY_FILE"_s)}, outcome),
        operation(u"GetFileUploadFromDataBaseW"_s, {keyFile(u"T_KEY_FILE"_s)}, bytes),
        operation(u"DeleteFileOnDataBaseW"_s, {keyFile(u"T_KEY_FILE"_s)}, outcome),
        operation(u"DropFileFromStorageGUID"_s, {keyFile(u"T_KEY_HEADER_ATACHMENT"_s)}, outcome),
        operation(u"DropFileOnNativeStorageW"_s, {keyFile(u"T_KEY_DETAIL_ATACHMENT"_s)}, outcome),
        operation(u"DropAllFilesOnNativeStorageW"_s, {keyFile(u"T_KEY_DETAIL_ATACHMENT"_s)}, outcome),
        operation(u"GetFileFromNativeStorageW"_s, {keyFile(u"T_KEY_DETAIL_ATACHMENT"_s)}, bytes),
        operation(u"GetFileFromStorageGUID"_s, {keyFile(u"T_KEY_HEADER_ATACHMENT"_s)}, bytes),
        operation(u"ViewListOfAttachmentsW"_s, {keyFile(u"T_KEY_HEADER_ATACHMENT"_s)}, outcome),
    };
    InterfaceRegistry::instance().registerInterface(contract);

    TypeRegistry &types = TypeRegistry::instance();
    // Each name is registered twice, for the base with the digit and for the derived class, under
    // one wire name: T_KEY_FILE2 and T_KEY_FILE both travel as T_KEY_FILE. A new record of this
    // kind has to be added to this list.
    for (const QString &name : {u"T_SALIDA"_s, u"T_INFO_FILE"_s, u"T_FILE_DATABASE"_s, u"T_KEY_DETAIL_ATACHMENT"_s,
                                u"T_KEY_HEADER_ATACHMENT"_s, u"T_KEY_FILE"_s}) {
        types.registerType({u"SMTOMServiceManager::"_s + name + u'2', name, dataContractNamespace, false});
        types.registerType({u"SMTOMServiceManager::"_s + name, name, dataContractNamespace, false});
    }
    // The enumeration has no base class ending in 2, so it is registered once, outside the loop.
    types.registerType({u"SMTOMServiceManager::T_OPTIONS"_s, u"T_OPTIONS"_s, dataContractNamespace, false});
    // Kept apart from the loop above because the two file messages belong to the service
    // namespace, not the data-contract one. Moving them into that loop would change the namespace
    // registered for them.
    for (const QString &name : {u"ObjectFileMTOM"_s, u"ObjectFileSOAP"_s}) {
        types.registerType({u"SMTOMServiceManager::"_s + name + u'2', name, serviceNamespace, false});
        types.registerType({u"SMTOMServiceManager::"_s + name, name, serviceNamespace, false});
    }
}

namespace {
// The contract is registered when the library loads.
const bool registeredAtLoad = (registerMTOMServiceManager(), true);
} // namespace

} // namespace SMTOMServiceManager
