#pragma once

#include "platform/soap/DataContract.h"
#include "platform/soap/XmlNames.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The contract IFTPServiceManager of the file-transfer web service and its data types, shared by
// the client (FTPClientLibrary) and the service daemon. Wire format: SOAP 1.1 document/literal; the
// body is the message element of the operation in the service namespace (http://tempuri.org/);
// _P_INFO_FTP and the result elements are in the service namespace, the members of T_INFO_FTP and
// T_SALIDA in the data-contract namespace of FTPServiceManager.Common.
//
// A server reads a request and writes its answer with the envelope functions of the SOAP layer
// (platform/soap/Envelope.h): peekBody() names the operation, readEnvelope() fills the request
// message, writeEnvelope() writes the response message, writeFaultEnvelope() a fault. The download
// answer is streamed with soap::StreamedBytesWriter over DownloadFileFromFtpHostResponse and the
// element "DownloadFileFromFtpHostResult". registerFTPServiceManager() must have run first; it runs
// when the library loads.
namespace SFTPServiceManager {

using quenza::soap::Member;

inline const QString serviceNamespace = quenza::soap::ns::defaultService;
inline const QString dataContractNamespace = quenza::soap::ns::dataContract(QStringLiteral("FTPServiceManager.Common"));
inline const QString interfaceName = QStringLiteral("IFTPServiceManager");
inline const QString interfaceIdentifier = QStringLiteral("{5105C9E3-18B6-8910-687A-E0E507E8C8D1}");

// The FTP request: every member text, in wire order, then the optional Offset of a download that
// resumes: the bytes before it are not sent. Offset travels only when assigned, so a request
// without it is what every peer of the service reads.
class T_INFO_FTP2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_INFO_FTP2)
public:
    Member<QString> Directory; // the directory to list, or the file to download
    Member<QString> Host;
    Member<QString> Password;
    Member<QString> Port;
    Member<QString> Proxy;
    Member<QString> ProxyPort;
    Member<QString> Route;
    Member<QString> User;
    Member<qint64> Offset;
};

class T_INFO_FTP final : public T_INFO_FTP2 {
    QUENZA_DATA_CONTRACT(T_INFO_FTP)
};

// The outcome of an operation: CODIGO_SALIDA 0 is success; DESCRIPCION_SALIDA the text result on
// success, the reason otherwise.
class T_SALIDA2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_SALIDA2)
public:
    Member<qint32> CODIGO_SALIDA;
    Member<QString> DESCRIPCION_SALIDA;
};

class T_SALIDA final : public T_SALIDA2 {
    QUENZA_DATA_CONTRACT(T_SALIDA)
};

// Request and response messages, one pair per operation.
class GetDirectoryRemoteFtpHost final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(GetDirectoryRemoteFtpHost)
public:
    Member<std::unique_ptr<T_INFO_FTP>> _P_INFO_FTP;
};

class GetDirectoryRemoteFtpHostResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(GetDirectoryRemoteFtpHostResponse)
public:
    Member<std::unique_ptr<T_SALIDA>> GetDirectoryRemoteFtpHostResult;
};

class DownloadFileFromFtpHost final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(DownloadFileFromFtpHost)
public:
    Member<std::unique_ptr<T_INFO_FTP>> _P_INFO_FTP;
};

class DownloadFileFromFtpHostResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(DownloadFileFromFtpHostResponse)
public:
    Member<QByteArray> DownloadFileFromFtpHostResult;
};

class IsServiceOnline final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(IsServiceOnline)
};

class IsServiceOnlineResponse final : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(IsServiceOnlineResponse)
public:
    Member<std::unique_ptr<T_SALIDA>> IsServiceOnlineResult;
};

// Registers the interface and its types with the SOAP layer; repeating it has no effect.
void registerFTPServiceManager();

} // namespace SFTPServiceManager
