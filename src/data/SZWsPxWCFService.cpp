/*
 * Describes the messages of the IZWsPxWCF contract and registers the contract when the library
 * loads. Two paths meet through strings: each staticContractType() ties C++ members to XML element
 * names under a class name, and registerZWsPxWCF() builds the same class names from
 * operationNames. The compiler cannot check that the two agree, so an operation is added or
 * renamed in the list, in both message classes and in both descriptions together. Registration
 * itself passes only names and namespaces; it does not call staticContractType(), whose
 * descriptions are built on first use.
 */
#include "data/SZWsPxWCFService.h"

#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

namespace SZWsPxWCFService {

using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace {
// Used for members that hold a QString, QVariant or QVariantList. Members of type qint32 and
// QDateTime are listed without it and so keep the default options. A new member should follow the
// same split to stay consistent with its neighbours.
const MemberOptions nillable{.nillable = true};

// Fifteen operations, each standing for a request and a response class, which gives the 30 message
// types. The list must stay above registeredAtLoad: globals in one source file are initialised
// from top to bottom, and the load-time call walks this list. Placed below, it would be read
// before it was constructed.
const QStringList operationNames{
    u"AS_ApplyUpdates"_s, u"AS_GetRecords"_s,       u"AS_DataRequest"_s,    u"AS_GetProviderNames"_s,
    u"AS_GetParams"_s,    u"AS_RowRequest"_s,       u"AS_Execute"_s,        u"ProgramLogin"_s,
    u"Generic"_s,         u"BuscarFechaServidor"_s, u"ActualizarSalidas"_s, u"BuscarPathProgramaArreglo"_s,
    u"GenerarRMT"_s,      u"AsignaEmpresa"_s,       u"EjecutarSQL"_s,
};
} // namespace

// The environment is read again on each call. An unset variable and one set to an empty string
// both give the default, while a value of blanks counts as a setting and is returned as it stands.
QString serviceNamespace() {
    const QString setting = qEnvironmentVariable("QUENZA_IZWSPXWCF_NAMESPACE");
    return setting.isEmpty() ? ns::defaultService : setting;
}

// The pattern shared by all messages here: a function-local static is built on the first call,
// once even if several threads arrive together, and later calls return the same object. Each
// member<> entry takes a pointer to member as template argument, so renaming the field breaks the
// build, but the string beside it is the XML name and is not checked. The entries follow the order
// of the fields in the header.
const ContractType &AS_ApplyUpdates::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_ApplyUpdates"_s,
                                   {member<&AS_ApplyUpdates::ProviderName>(u"ProviderName"_s, nillable),
                                    member<&AS_ApplyUpdates::Delta>(u"Delta"_s, nillable),
                                    member<&AS_ApplyUpdates::MaxErrors>(u"MaxErrors"_s),
                                    member<&AS_ApplyUpdates::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

// OwnerData is listed in the request and again here, as two separate members of two separate
// objects. ErrorCount is a plain number and therefore has no nillable option.
const ContractType &AS_ApplyUpdatesResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_ApplyUpdatesResponse"_s,
        {member<&AS_ApplyUpdatesResponse::AS_ApplyUpdatesResult>(u"AS_ApplyUpdatesResult"_s, nillable),
         member<&AS_ApplyUpdatesResponse::ErrorCount>(u"ErrorCount"_s),
         member<&AS_ApplyUpdatesResponse::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

// The only AS_ request that lists an InterfaceName beside the ProviderName. Count and Options are
// numbers and stay without nillable; the five remaining members have it.
const ContractType &AS_GetRecords::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_GetRecords"_s,
        {member<&AS_GetRecords::InterfaceName>(u"InterfaceName"_s, nillable),
         member<&AS_GetRecords::ProviderName>(u"ProviderName"_s, nillable), member<&AS_GetRecords::Count>(u"Count"_s),
         member<&AS_GetRecords::Options>(u"Options"_s), member<&AS_GetRecords::CommandText>(u"CommandText"_s, nillable),
         member<&AS_GetRecords::Params>(u"Params"_s, nillable),
         member<&AS_GetRecords::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

// Params and OwnerData come back under the names they had in the request, while Count has no twin:
// the number in the response is RecsOut.
const ContractType &AS_GetRecordsResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_GetRecordsResponse"_s,
        {member<&AS_GetRecordsResponse::AS_GetRecordsResult>(u"AS_GetRecordsResult"_s, nillable),
         member<&AS_GetRecordsResponse::RecsOut>(u"RecsOut"_s),
         member<&AS_GetRecordsResponse::Params>(u"Params"_s, nillable),
         member<&AS_GetRecordsResponse::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

const ContractType &AS_DataRequest::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_DataRequest"_s,
                                   {member<&AS_DataRequest::ProviderName>(u"ProviderName"_s, nillable),
                                    member<&AS_DataRequest::Data>(u"Data"_s, nillable)}};
    return type;
}

const ContractType &AS_DataRequestResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_DataRequestResponse"_s,
        {member<&AS_DataRequestResponse::AS_DataRequestResult>(u"AS_DataRequestResult"_s, nillable)}};
    return type;
}

// The empty member list is deliberate input to the registry of types: the operation takes no
// arguments, yet it still needs a described request class because registration names one for every
// operation.
const ContractType &AS_GetProviderNames::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_GetProviderNames"_s, {}};
    return type;
}

const ContractType &AS_GetProviderNamesResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_GetProviderNamesResponse"_s,
        {member<&AS_GetProviderNamesResponse::AS_GetProviderNamesResult>(u"AS_GetProviderNamesResult"_s, nillable)}};
    return type;
}

const ContractType &AS_GetParams::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_GetParams"_s,
                                   {member<&AS_GetParams::ProviderName>(u"ProviderName"_s, nillable),
                                    member<&AS_GetParams::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

const ContractType &AS_GetParamsResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_GetParamsResponse"_s,
        {member<&AS_GetParamsResponse::AS_GetParamsResult>(u"AS_GetParamsResult"_s, nillable),
         member<&AS_GetParamsResponse::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

// RequestType is the one member without nillable, being a qint32. Row is a single QVariant, not a
// list, unlike Data in AS_DataRequest.
const ContractType &AS_RowRequest::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_RowRequest"_s,
                                   {member<&AS_RowRequest::ProviderName>(u"ProviderName"_s, nillable),
                                    member<&AS_RowRequest::Row>(u"Row"_s, nillable),
                                    member<&AS_RowRequest::RequestType>(u"RequestType"_s),
                                    member<&AS_RowRequest::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

const ContractType &AS_RowRequestResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::AS_RowRequestResponse"_s,
        {member<&AS_RowRequestResponse::AS_RowRequestResult>(u"AS_RowRequestResult"_s, nillable),
         member<&AS_RowRequestResponse::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

const ContractType &AS_Execute::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_Execute"_s,
                                   {member<&AS_Execute::ProviderName>(u"ProviderName"_s, nillable),
                                    member<&AS_Execute::CommandText>(u"CommandText"_s, nillable),
                                    member<&AS_Execute::Params>(u"Params"_s, nillable),
                                    member<&AS_Execute::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

// There is no AS_ExecuteResult entry, unlike in the other AS_ responses; what the operation
// returns has to be read from Params and OwnerData.
const ContractType &AS_ExecuteResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AS_ExecuteResponse"_s,
                                   {member<&AS_ExecuteResponse::Params>(u"Params"_s, nillable),
                                    member<&AS_ExecuteResponse::OwnerData>(u"OwnerData"_s, nillable)}};
    return type;
}

const ContractType &ProgramLogin::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::ProgramLogin"_s,
                                   {member<&ProgramLogin::pDataIN>(u"pDataIN"_s, nillable)}};
    return type;
}

// The number comes first and cannot be nil, whereas the output list and the error text can. A
// reader must therefore allow for a missing pDataOUT or pStError even when the number is present.
const ContractType &ProgramLoginResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::ProgramLoginResponse"_s,
                                   {member<&ProgramLoginResponse::ProgramLoginResult>(u"ProgramLoginResult"_s),
                                    member<&ProgramLoginResponse::pDataOUT>(u"pDataOUT"_s, nillable),
                                    member<&ProgramLoginResponse::pStError>(u"pStError"_s, nillable)}};
    return type;
}

const ContractType &Generic::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::Generic"_s, {member<&Generic::pDataIN>(u"pDataIN"_s, nillable)}};
    return type;
}

// Like ProgramLoginResponse but without an error text, so the number and the list are all that a
// caller can examine.
const ContractType &GenericResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::GenericResponse"_s,
                                   {member<&GenericResponse::GenericResult>(u"GenericResult"_s),
                                    member<&GenericResponse::pDataOUT>(u"pDataOUT"_s, nillable)}};
    return type;
}

const ContractType &BuscarFechaServidor::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::BuscarFechaServidor"_s,
                                   {member<&BuscarFechaServidor::InterfaceName>(u"InterfaceName"_s, nillable)}};
    return type;
}

// The result is a QDateTime and has no nillable option, in line with the numeric results.
const ContractType &BuscarFechaServidorResponse::staticContractType() {
    static const ContractType type{
        u"SZWsPxWCFService::BuscarFechaServidorResponse"_s,
        {member<&BuscarFechaServidorResponse::BuscarFechaServidorResult>(u"BuscarFechaServidorResult"_s)}};
    return type;
}

const ContractType &ActualizarSalidas::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::ActualizarSalidas"_s,
                                   {member<&ActualizarSalidas::pStCodProg>(u"pStCodProg"_s, nillable)}};
    return type;
}

// An operation without a result still has a response message; its description simply has no
// members. AsignaEmpresaResponse is built the same way.
const ContractType &ActualizarSalidasResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::ActualizarSalidasResponse"_s, {}};
    return type;
}

// Only pArrPrograma is a list; the other three are single strings. All four are nillable, so none
// of them can be assumed present.
const ContractType &BuscarPathProgramaArreglo::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::BuscarPathProgramaArreglo"_s,
                                   {member<&BuscarPathProgramaArreglo::pArrPrograma>(u"pArrPrograma"_s, nillable),
                                    member<&BuscarPathProgramaArreglo::pStParams>(u"pStParams"_s, nillable),
                                    member<&BuscarPathProgramaArreglo::pStTipUsua>(u"pStTipUsua"_s, nillable),
                                    member<&BuscarPathProgramaArreglo::pStCodUsua>(u"pStCodUsua"_s, nillable)}};
    return type;
}

const ContractType &BuscarPathProgramaArregloResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::BuscarPathProgramaArregloResponse"_s,
                                   {member<&BuscarPathProgramaArregloResponse::pDataOUT>(u"pDataOUT"_s, nillable)}};
    return type;
}

const ContractType &GenerarRMT::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::GenerarRMT"_s,
                                   {member<&GenerarRMT::pDataIN>(u"pDataIN"_s, nillable)}};
    return type;
}

const ContractType &GenerarRMTResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::GenerarRMTResponse"_s,
                                   {member<&GenerarRMTResponse::GenerarRMTResult>(u"GenerarRMTResult"_s)}};
    return type;
}

const ContractType &AsignaEmpresa::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AsignaEmpresa"_s,
                                   {member<&AsignaEmpresa::pDataIN>(u"pDataIN"_s, nillable)}};
    return type;
}

const ContractType &AsignaEmpresaResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::AsignaEmpresaResponse"_s, {}};
    return type;
}

// InterfaceName is a member of its own and not an item of pDataIN, so the list holds just the
// remaining input.
const ContractType &EjecutarSQL::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::EjecutarSQL"_s,
                                   {member<&EjecutarSQL::InterfaceName>(u"InterfaceName"_s, nillable),
                                    member<&EjecutarSQL::pDataIN>(u"pDataIN"_s, nillable)}};
    return type;
}

const ContractType &EjecutarSQLResponse::staticContractType() {
    static const ContractType type{u"SZWsPxWCFService::EjecutarSQLResponse"_s,
                                   {member<&EjecutarSQLResponse::EjecutarSQLResult>(u"EjecutarSQLResult"_s),
                                    member<&EjecutarSQLResponse::pDataOUT>(u"pDataOUT"_s, nillable),
                                    member<&EjecutarSQLResponse::pStError>(u"pStError"_s, nillable)}};
    return type;
}

// Fills one InterfaceInfo and registers two message types per operation along the way. It depends
// on operationNames being constructed, which holds for the load-time call in this file; a call
// made from the static initialisation of another source file could come too early. Because of that
// load-time call, the namespace variable has to be in the environment before the library loads.
void registerZWsPxWCF() {
    // Read once and reused, so the contract, the action pattern and all message types share one
    // namespace. Changing the variable afterwards does not alter the strings built from this copy.
    const QString serviceNs = serviceNamespace();
    InterfaceInfo contract;
    contract.name = interfaceName;
    contract.identifier = interfaceIdentifier;
    contract.namespaceUri = serviceNs;
    // One pattern serves all operations, with the placeholder left in the text here. With the
    // namespace "urn:demo" it reads "urn:demo/IZWsPxWCF/%operationName%", which stands for
    // "urn:demo/IZWsPxWCF/Generic" in the case of Generic. The namespace is joined as it stands.
    contract.soapActionPattern = serviceNs + u"/IZWsPxWCF/%operationName%"_s;
    TypeRegistry &types = TypeRegistry::instance();
    // The array type belongs to the serialization-arrays namespace and not to the service's, so a
    // changed service namespace leaves it alone. Its last field is false, where the messages below
    // have true. It is registered once, outside the loop, because all operations share it.
    types.registerType({u"ArrayOfanyType"_s, u"ArrayOfanyType"_s, ns::serializationArrays, false});
    for (const QString &name : operationNames) {
        OperationInfo operation;
        operation.name = name;
        // For "Generic" this gives "SZWsPxWCFService::Generic", and the next line gives
        // "SZWsPxWCFService::GenericResponse". Both must equal the names passed to ContractType
        // above, letter for letter.
        operation.requestClass = u"SZWsPxWCFService::"_s + name;
        operation.responseClass = operation.requestClass + u"Response"_s;
        contract.operations.append(operation);
        // The first string is the qualified C++ name, the second the bare XML name:
        // "SZWsPxWCFService::Generic" is paired with "Generic". Swapping them would still compile,
        // as both are strings.
        types.registerType({operation.requestClass, name, serviceNs, true});
        types.registerType({operation.responseClass, name + u"Response"_s, serviceNs, true});
    }
    // Comes after the loop because the contract must already hold its fifteen operations when it
    // is handed over; nothing is added to this local object later.
    InterfaceRegistry::instance().registerInterface(contract);
}

namespace {
// The contract is registered when the library loads.
const bool registeredAtLoad = (registerZWsPxWCF(), true);
} // namespace

} // namespace SZWsPxWCFService
