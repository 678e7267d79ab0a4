/*
 * Describes the contracts of the SOAP tests and enters them in the registries. Each static table
 * ties C++ members to element names, and its row order is the order in which the elements are
 * written. The type name in a table must equal the one registered for it, because the writer finds
 * the XML name and namespace through it.
 */
#include "TestContracts.h"

#include "platform/soap/InterfaceRegistry.h"
#include "platform/soap/TypeRegistry.h"
#include "platform/soap/XmlNames.h"

using namespace quenza::soap;
using namespace Qt::StringLiterals;

namespace soaptest {

// The argument has no name because only its type matters: it selects the overload for Colour.
QStringList soapEnumNames(Colour) {
    return {u"Red"_s, u"Green"_s, u"Blue"_s};
}

const ContractType &Inner::staticContractType() {
    static const ContractType type{
        u"soaptest::Inner"_s, {member<&Inner::Code>(u"Code"_s), member<&Inner::Text>(u"Text"_s, {.nillable = true})}};
    return type;
}

const ContractType &Everything::staticContractType() {
    // Built once, on the first call. Nested and Maybe cover both answers to a null object: without
    // nillable it is refused, with it xsi:nil is written.
    static const ContractType type{u"soaptest::Everything"_s,
                                   {
                                       member<&Everything::Text>(u"Text"_s, {.nillable = true}),
                                       member<&Everything::Int>(u"Int"_s),
                                       member<&Everything::Long>(u"Long"_s),
                                       member<&Everything::When>(u"When"_s),
                                       member<&Everything::Any>(u"Any"_s, {.nillable = true}),
                                       member<&Everything::Items>(u"Items"_s, {.nillable = true}),
                                       member<&Everything::Bytes>(u"Bytes"_s, {.nillable = true}),
                                       member<&Everything::Hue>(u"Hue"_s),
                                       member<&Everything::Nested>(u"Nested"_s, {.form = ElementForm::MemberType}),
                                       member<&Everything::Loose>(u"Loose"_s, {.form = ElementForm::Unqualified}),
                                       member<&Everything::Maybe>(u"Maybe"_s, {.nillable = true}),
                                   }};
    return type;
}

const ContractType &Download::staticContractType() {
    static const ContractType type{u"soaptest::Download"_s, {member<&Download::Data>(u"Data"_s, {.nillable = true})}};
    return type;
}

// Can be called before each test, because the registries refuse a name they already hold and the
// result is ignored here.
void registerTestContracts() {
    TypeRegistry &types = TypeRegistry::instance();
    types.registerType({u"ArrayOfanyType"_s, u"ArrayOfanyType"_s, ns::serializationArrays, false});
    types.registerType({u"soaptest::Inner"_s, u"Inner"_s, typesNs, false});
    types.registerType({u"soaptest::Everything"_s, u"Everything"_s, serviceNs, true});
    types.registerType({u"soaptest::Download"_s, u"Download"_s, serviceNs, true});
    InterfaceInfo contract;
    contract.name = u"ITest"_s;
    contract.namespaceUri = serviceNs;
    // For the operation Everything this gives urn:test:service/ITest/Everything.
    contract.soapActionPattern = serviceNs + u"/ITest/%operationName%"_s;
    InterfaceRegistry::instance().registerInterface(contract);
}

} // namespace soaptest
