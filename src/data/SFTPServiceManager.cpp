/*
 * Describes the file-transfer contract to the SOAP layer in two halves. Each staticContractType()
 * pairs the C++ members of a data class with their wire names; the table is built on the first
 * call and the same reference is returned afterwards. registerFTPServiceManager() lists the
 * operations for InterfaceRegistry and gives TypeRegistry the wire name and namespace of each
 * class name. The halves share only the text of the class names, so a renamed class has to be
 * changed in both. A static initializer at the end runs the registration, so loading the library
 * is enough.
 */
#include "data/SFTPServiceManager.h"

#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

namespace SFTPServiceManager {

using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace {
// Given to the texts, the nested records and the download bytes; the numbers Offset and
// CODIGO_SALIDA are described without it.
const MemberOptions nillable{.nillable = true};
}

// The list follows the wire order, so a new member must not be slipped in between existing ones.
// Offset comes after the eight texts and is not nillable: unassigned, it is left out of the
// request instead of being sent as nil.
const ContractType &T_INFO_FTP2::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::T_INFO_FTP2"_s,
                                   {
                                       member<&T_INFO_FTP2::Directory>(u"Directory"_s, nillable),
                                       member<&T_INFO_FTP2::Host>(u"Host"_s, nillable),
                                       member<&T_INFO_FTP2::Password>(u"Password"_s, nillable),
                                       member<&T_INFO_FTP2::Port>(u"Port"_s, nillable),
                                       member<&T_INFO_FTP2::Proxy>(u"Proxy"_s, nillable),
                                       member<&T_INFO_FTP2::ProxyPort>(u"ProxyPort"_s, nillable),
                                       member<&T_INFO_FTP2::Route>(u"Route"_s, nillable),
                                       member<&T_INFO_FTP2::User>(u"User"_s, nillable),
                                       member<&T_INFO_FTP2::Offset>(u"Offset"_s),
                                   }};
    return type;
}

// T_INFO_FTP declares no members of its own, so only its name is given here and the members come
// from T_INFO_FTP2.
const ContractType &T_INFO_FTP::staticContractType() {
    static const ContractType type = derivedContractType<T_INFO_FTP2>(u"SFTPServiceManager::T_INFO_FTP"_s);
    return type;
}

const ContractType &T_SALIDA2::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::T_SALIDA2"_s,
                                   {
                                       member<&T_SALIDA2::CODIGO_SALIDA>(u"CODIGO_SALIDA"_s),
                                       member<&T_SALIDA2::DESCRIPCION_SALIDA>(u"DESCRIPCION_SALIDA"_s, nillable),
                                   }};
    return type;
}

const ContractType &T_SALIDA::staticContractType() {
    static const ContractType type = derivedContractType<T_SALIDA2>(u"SFTPServiceManager::T_SALIDA"_s);
    return type;
}

// The string is the element name on the wire, so the leading underscore of _P_INFO_FTP has to
// stay.
const ContractType &GetDirectoryRemoteFtpHost::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::GetDirectoryRemoteFtpHost"_s,
                                   {member<&GetDirectoryRemoteFtpHost::_P_INFO_FTP>(u"_P_INFO_FTP"_s, nillable)}};
    return type;
}

const ContractType &GetDirectoryRemoteFtpHostResponse::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::GetDirectoryRemoteFtpHostResponse"_s,
                                   {member<&GetDirectoryRemoteFtpHostResponse::GetDirectoryRemoteFtpHostResult>(
                                       u"GetDirectoryRemoteFtpHostResult"_s, nillable)}};
    return type;
}

const ContractType &DownloadFileFromFtpHost::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::DownloadFileFromFtpHost"_s,
                                   {member<&DownloadFileFromFtpHost::_P_INFO_FTP>(u"_P_INFO_FTP"_s, nillable)}};
    return type;
}

// The result is the bytes of the file, not a T_SALIDA, so this message has no field for an error
// code or reason. The streamed download answer uses the same element name, so the two must change
// together.
const ContractType &DownloadFileFromFtpHostResponse::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::DownloadFileFromFtpHostResponse"_s,
                                   {member<&DownloadFileFromFtpHostResponse::DownloadFileFromFtpHostResult>(
                                       u"DownloadFileFromFtpHostResult"_s, nillable)}};
    return type;
}

// The request has no members but still needs a type, because the registration derives a request
// class from every operation name.
const ContractType &IsServiceOnline::staticContractType() {
    static const ContractType type{u"SFTPServiceManager::IsServiceOnline"_s, {}};
    return type;
}

const ContractType &IsServiceOnlineResponse::staticContractType() {
    static const ContractType type{
        u"SFTPServiceManager::IsServiceOnlineResponse"_s,
        {member<&IsServiceOnlineResponse::IsServiceOnlineResult>(u"IsServiceOnlineResult"_s, nillable)}};
    return type;
}

void registerFTPServiceManager() {
    InterfaceInfo contract;
    contract.name = interfaceName;
    contract.identifier = interfaceIdentifier;
    contract.namespaceUri = serviceNamespace;
    // The parts are joined without a separator, which relies on serviceNamespace ending in a
    // slash. The placeholder stays in the text, so one pattern serves the three operations.
    contract.soapActionPattern = serviceNamespace + u"IFTPServiceManager/%operationName%"_s;
    for (const QString &operation :
         {u"GetDirectoryRemoteFtpHost"_s, u"DownloadFileFromFtpHost"_s, u"IsServiceOnline"_s}) {
        OperationInfo info;
        info.name = operation;
        // IsServiceOnline gives SFTPServiceManager::IsServiceOnline and
        // SFTPServiceManager::IsServiceOnlineResponse, the same texts the contract types above
        // carry.
        info.requestClass = u"SFTPServiceManager::"_s + operation;
        info.responseClass = info.requestClass + u"Response"_s;
        contract.operations.append(info);
    }
    InterfaceRegistry::instance().registerInterface(contract);

    TypeRegistry &types = TypeRegistry::instance();
    types.registerType({u"ArrayOfanyType"_s, u"ArrayOfanyType"_s, ns::serializationArrays});
    for (const QString &name : {u"T_INFO_FTP"_s, u"T_SALIDA"_s}) {
        // Base and derived class share one wire name: T_INFO_FTP2 and T_INFO_FTP both travel as
        // T_INFO_FTP, so the digit never reaches a peer.
        types.registerType({u"SFTPServiceManager::"_s + name + u'2', name, dataContractNamespace});
        types.registerType({u"SFTPServiceManager::"_s + name, name, dataContractNamespace});
    }
    for (const OperationInfo &operation : contract.operations) {
        // Messages live in the service namespace and set the last flag, which the data types above
        // leave out.
        types.registerType({operation.requestClass, operation.name, serviceNamespace, true});
        types.registerType({operation.responseClass, operation.name + u"Response"_s, serviceNamespace, true});
    }
}

namespace {
// The contract is registered when the library loads.
const bool registeredAtLoad = (registerFTPServiceManager(), true);
} // namespace

} // namespace SFTPServiceManager
