/*
 * Declares the messages of one web-service contract as fifteen request and response pairs,
 * together with its constants and its registration function. The class names matter: registration
 * forms them from the operation name, with "Response" added for the answer, so a class cannot be
 * renamed on its own. Each class only holds fields; the XML name of a field and whether it may be
 * nil are set in the class's staticContractType(). Messages without fields exist because every
 * operation is registered with both halves of its pair.
 */
#pragma once

#include "platform/soap/DataContract.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The web-service contract IZWsPxWCF of the application server: the remote-provider operations
// (AS_...) and the server's own operations, one request and one response message per operation.
// Values (QVariant) are the data packets, deltas, parameter lists and owner data of the remote
// provider protocol; arrays travel as ArrayOfanyType with "anyType" items. The module registers the
// contract but calls no operation of it.
//
// The service namespace is a setting: QUENZA_IZWSPXWCF_NAMESPACE, default "http://tempuri.org/".
// Each operation's SOAP action is that namespace, "/IZWsPxWCF/" and the operation's name.
namespace SZWsPxWCFService {

using quenza::soap::Member;

// The SOAP action pattern in registerZWsPxWCF() spells this name out again, so a change here has
// to be made there too.
inline const QString interfaceName = QStringLiteral("IZWsPxWCF");
inline const QString interfaceIdentifier = QStringLiteral("{8D608EA9-7E5F-D157-C521-FF15EE90476A}");

// The service namespace in effect: the setting, or the default.
QString serviceNamespace();

class AS_ApplyUpdates final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_ApplyUpdates)
public:
    Member<QString> ProviderName;
    Member<QVariant> Delta;
    // A plain number that is not marked nillable, unlike the other three fields.
    Member<qint32> MaxErrors;
    Member<QVariant> OwnerData;
};

class AS_ApplyUpdatesResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_ApplyUpdatesResponse)
public:
    Member<QVariant> AS_ApplyUpdatesResult;
    Member<qint32> ErrorCount;
    // A field of the response object; reading a reply does not change the OwnerData of the request
    // that was sent.
    Member<QVariant> OwnerData;
};

class AS_GetRecords final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetRecords)
public:
    Member<QString> InterfaceName;
    Member<QString> ProviderName;
    Member<qint32> Count;
    Member<qint32> Options;
    Member<QString> CommandText;
    // A list here and in the response, but a single QVariant in AS_Execute, so parameters cannot
    // be passed between the two operations without converting them.
    Member<QVariantList> Params;
    Member<QVariant> OwnerData;
};

class AS_GetRecordsResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetRecordsResponse)
public:
    Member<QVariant> AS_GetRecordsResult;
    Member<qint32> RecsOut;
    Member<QVariantList> Params;
    Member<QVariant> OwnerData;
};

class AS_DataRequest final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_DataRequest)
public:
    Member<QString> ProviderName;
    // The input is a list while the response carries one QVariant.
    Member<QVariantList> Data;
};

class AS_DataRequestResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_DataRequestResponse)
public:
    Member<QVariant> AS_DataRequestResult;
};

// Has no fields: the request consists of its element alone.
class AS_GetProviderNames final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetProviderNames)
};

class AS_GetProviderNamesResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetProviderNamesResponse)
public:
    Member<QVariant> AS_GetProviderNamesResult;
};

class AS_GetParams final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetParams)
public:
    Member<QString> ProviderName;
    Member<QVariant> OwnerData;
};

class AS_GetParamsResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_GetParamsResponse)
public:
    Member<QVariant> AS_GetParamsResult;
    Member<QVariant> OwnerData;
};

class AS_RowRequest final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_RowRequest)
public:
    Member<QString> ProviderName;
    Member<QVariant> Row;
    // The number is carried as it is; this type sets no range for it.
    Member<qint32> RequestType;
    Member<QVariant> OwnerData;
};

class AS_RowRequestResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_RowRequestResponse)
public:
    Member<QVariant> AS_RowRequestResult;
    Member<QVariant> OwnerData;
};

class AS_Execute final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_Execute)
public:
    Member<QString> ProviderName;
    Member<QString> CommandText;
    // One QVariant, so a list of parameters has to be wrapped in it. The response uses the same
    // type, which lets its Params be handled like those of the request.
    Member<QVariant> Params;
    Member<QVariant> OwnerData;
};

// Carries no separate result field; output comes back through Params and OwnerData.
class AS_ExecuteResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AS_ExecuteResponse)
public:
    Member<QVariant> Params;
    Member<QVariant> OwnerData;
};

class ProgramLogin final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ProgramLogin)
public:
    Member<QVariantList> pDataIN;
};

class ProgramLoginResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ProgramLoginResponse)
public:
    // Which numbers mean success is not fixed by this type. The error text is a separate field
    // that may be nil, so neither field can be derived from the other here.
    Member<qint32> ProgramLoginResult;
    Member<QVariantList> pDataOUT;
    Member<QString> pStError;
};

// Has the same single input list as ProgramLogin, GenerarRMT and AsignaEmpresa, yet each is a
// distinct type because the class name selects the operation.
class Generic final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(Generic)
public:
    Member<QVariantList> pDataIN;
};

class GenericResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(GenericResponse)
public:
    Member<qint32> GenericResult;
    Member<QVariantList> pDataOUT;
};

class BuscarFechaServidor final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(BuscarFechaServidor)
public:
    Member<QString> InterfaceName;
};

class BuscarFechaServidorResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(BuscarFechaServidorResponse)
public:
    // The only date-typed field of the contract. QDateTime also carries a time zone or offset, so
    // compare it as a QDateTime and not by its text.
    Member<QDateTime> BuscarFechaServidorResult;
};

class ActualizarSalidas final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ActualizarSalidas)
public:
    Member<QString> pStCodProg;
};

// An empty answer: it can show that the operation replied but gives no value to check.
class ActualizarSalidasResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ActualizarSalidasResponse)
};

class BuscarPathProgramaArreglo final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(BuscarPathProgramaArreglo)
public:
    // The only list of the request; the three fields after it are single strings that apply beside
    // the list as a whole.
    Member<QVariantList> pArrPrograma;
    Member<QString> pStParams;
    Member<QString> pStTipUsua;
    Member<QString> pStCodUsua;
};

class BuscarPathProgramaArregloResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(BuscarPathProgramaArregloResponse)
public:
    Member<QVariantList> pDataOUT;
};

class GenerarRMT final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(GenerarRMT)
public:
    Member<QVariantList> pDataIN;
};

class GenerarRMTResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(GenerarRMTResponse)
public:
    // The number is the entire answer, with neither an output list nor an error text.
    Member<qint32> GenerarRMTResult;
};

class AsignaEmpresa final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AsignaEmpresa)
public:
    Member<QVariantList> pDataIN;
};

// Empty like ActualizarSalidasResponse, and still required as the second half of its pair.
class AsignaEmpresaResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(AsignaEmpresaResponse)
};

class EjecutarSQL final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(EjecutarSQL)
public:
    Member<QString> InterfaceName;
    Member<QVariantList> pDataIN;
};

// Has the same layout as ProgramLoginResponse: a number that is not nillable, then a list and an
// error text that are.
class EjecutarSQLResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(EjecutarSQLResponse)
public:
    Member<qint32> EjecutarSQLResult;
    Member<QVariantList> pDataOUT;
    Member<QString> pStError;
};

// Registers the interface and its 30 message types; repeating it has no effect.
void registerZWsPxWCF();

} // namespace SZWsPxWCFService
