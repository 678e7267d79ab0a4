/*
 * Registers the document-storage contract with the SOAP layer. Its operations have no message
 * classes: each is described by a parameter list and a result, which the local operation() helper
 * assembles. Only the outcome record has contract types, whose member tables are built on first
 * use. A static initializer at the end runs the registration when the library loads.
 */
#include "data/SHTTPRIOServiceManager.h"

#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"

namespace SHTTPRIOServiceManager {

using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace {
const MemberOptions nillable{.nillable = true};

// The result type is given by its bare wire name; only T_SALIDA gets the namespace prefix, because
// it is the only result here that is a class of this contract.
OperationInfo operation(const QString &name, QList<ParameterInfo> parameters, const QString &resultType) {
    OperationInfo info;
    info.name = name;
    info.parameters = std::move(parameters);
    const bool outcome = resultType == u"T_SALIDA";
    // GetFileNameByKey yields GetFileNameByKeyResult of the prefixed T_SALIDA with the flags
    // false, true; GetFileUploadByKey keeps base64Binary with true, false;
    // GetInterfaceInstalledOnServer keeps int with both false.
    info.result = ParameterInfo{name + u"Result"_s, outcome ? u"SHTTPRIOServiceManager::T_SALIDA"_s : resultType,
                                resultType == u"base64Binary", outcome};
    return info;
}
} // namespace

const ContractType &T_SALIDA2::staticContractType() {
    static const ContractType type{u"SHTTPRIOServiceManager::T_SALIDA2"_s,
                                   {member<&T_SALIDA2::CODIGO_SALIDA>(u"CODIGO_SALIDA"_s),
                                    member<&T_SALIDA2::DESCRIPCION_SALIDA>(u"DESCRIPCION_SALIDA"_s, nillable)}};
    return type;
}

const ContractType &T_SALIDA::staticContractType() {
    static const ContractType type = derivedContractType<T_SALIDA2>(u"SHTTPRIOServiceManager::T_SALIDA"_s);
    return type;
}

void registerHTTPRIOServiceManager() {
    InterfaceInfo contract;
    contract.name = interfaceName;
    contract.identifier = interfaceIdentifier;
    contract.namespaceUri = serviceNamespace;
    // The service namespace is spelled out again in this text, so a change of serviceNamespace has
    // to be repeated here.
    contract.soapActionPattern = u"Brastovane.HTTPRIO.Documentation/IHTTPRIOServiceManager/%operationName%"_s;
    // Shared by the two Load operations. The helper takes its list by value and moves from that
    // copy, so the first use leaves this one intact for the second.
    const QList<ParameterInfo> objectFile{{u"P_ObjectFileSOAP"_s, u"base64Binary"_s, true, false}};
    contract.operations = {
        operation(u"DeleteFileByKey"_s, {}, u"T_SALIDA"_s),
        operation(u"GetFileNameByKey"_s, {}, u"T_SALIDA"_s),
        operation(u"GetFileUploadByKey"_s, {}, u"base64Binary"_s),
        operation(u"LoadInSGDServerWithSerial"_s, objectFile, u"T_SALIDA"_s),
        operation(u"LoadInIntegrationServer"_s, objectFile, u"T_SALIDA"_s),
        operation(u"GetInfoSerialToUploadFile"_s, {}, u"T_SALIDA"_s),
        operation(u"GetInterfaceInstalledOnServer"_s, {}, u"int"_s),
        operation(u"GetURLDocumentViewerOnServer"_s, {}, u"T_SALIDA"_s),
        operation(u"IsServiceOnline"_s, {}, u"T_SALIDA"_s),
        operation(u"ViewListSerialsBySerie"_s, {}, u"T_SALIDA"_s),
        operation(u"ViewListSerialsByDependency"_s, {}, u"T_SALIDA"_s),
        operation(u"GetInfoDocumentBySerie"_s, {}, u"T_SALIDA"_s),
        operation(u"GetInfoExpedienteBySerie"_s, {}, u"T_SALIDA"_s),
    };
    InterfaceRegistry::instance().registerInterface(contract);
    TypeRegistry &types = TypeRegistry::instance();
    // Both classes map to the wire name T_SALIDA.
    types.registerType({u"SHTTPRIOServiceManager::T_SALIDA2"_s, u"T_SALIDA"_s, dataContractNamespace, false});
    types.registerType({u"SHTTPRIOServiceManager::T_SALIDA"_s, u"T_SALIDA"_s, dataContractNamespace, false});
}

namespace {
// The contract is registered when the library loads.
const bool registeredAtLoad = (registerHTTPRIOServiceManager(), true);
} // namespace

} // namespace SHTTPRIOServiceManager
