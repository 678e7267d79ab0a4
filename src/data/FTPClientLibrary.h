#pragma once

#include "data/SFTPServiceManager.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace quenza::soap {
class SoapClient;
}

// The client of the file-transfer web service. One object serves one piece of work: the caller
// sets URL and the FTP properties, calls operations and reads SALIDA after each. No operation raises:
// every failure becomes an outcome in SALIDA (-1 for a listing or the availability check, 1 for a
// download, other codes as the service returns them). The client keeps one proxy for its service
// address across its calls: one kept connection, and the service's session cookie, so that a bare
// file name is resolved against the directory this client listed last, never another client's.
//
// The FTP password is sent only to a loopback address or over HTTPS; a plain-HTTP service address on
// another host is refused with an outcome saying so.
class TFTPClientCustomObject final {
public:
    TFTPClientCustomObject();
    ~TFTPClientCustomObject();
    TFTPClientCustomObject(const TFTPClientCustomObject &) = delete;
    TFTPClientCustomObject &operator=(const TFTPClientCustomObject &) = delete;

    // The service address; empty selects defaultURL().
    QString URL;
    // Copied into the request members of the same names.
    QString Host;
    QString Password;
    QString Directory; // the directory to list, or the file to download
    QString Port;
    QString User;
    QString Route;
    QString Proxy;
    QString ProxyPort;
    // The first byte a download fetches, to resume one that broke off: the service skips the
    // bytes before it. 0 (the default) fetches the whole file and sends no offset.
    qint64 Offset = 0;

    // The outcome of the last call; created with code 0 and an empty description.
    const SFTPServiceManager::T_SALIDA &SALIDA() const { return m_salida; }

    // Lists Directory; on success the description holds the listing as an XML document.
    const SFTPServiceManager::T_SALIDA &GetDirectoryRemoteFtpHost();
    // The bytes of the file Directory names; no bytes on failure (SALIDA then has code 1). On
    // success SALIDA is left as it was.
    QByteArray DownloadFileFromFtpHost();
    // As DownloadFileFromFtpHost(), writing the bytes into `sink` as they arrive; true on success.
    bool DownloadFileFromFtpHost(QIODevice &sink);
    // As DownloadFileFromFtpHost(), into the file `filePath`, which is replaced only when the whole
    // file has arrived; true on success.
    bool DownloadFileFromFtpHostToFile(const QString &filePath);
    // Code 0 in the outcome means the service is available.
    const SFTPServiceManager::T_SALIDA &IsServiceOnline();

    // http://127.0.0.1:57132/SFTPServiceManager.svc; the environment setting QUENZA_FTPSERVICE_PORT
    // changes the port.
    static QString defaultURL();

private:
    QString serviceUrl() const;
    // The proxy for the current service address, made again when URL changed.
    quenza::soap::SoapClient &proxy();
    std::unique_ptr<SFTPServiceManager::T_INFO_FTP> buildRequest() const;
    void setOutcome(qint32 code, const QString &description);
    void copyOutcome(const SFTPServiceManager::T_SALIDA *result);

    SFTPServiceManager::T_SALIDA m_salida;
    std::unique_ptr<quenza::soap::SoapClient> m_proxy;
};
