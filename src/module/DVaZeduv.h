#pragma once

#include "platform/StringList.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <memory>

class QDomDocument;
class SClientDataSet;
class SDCOMConnection;

namespace quenza::dataset {
class ClientDataSet;
}

// The module's data module: the non-visual container of the transfer settings (NM_COTRA), the
// web-service settings (Gn_WEBSE) and the directory listing of the file-transfer service. The load
// creates it before the main window and the unload destroys it after the main window; the
// application object owns it. Its two remote datasets reach the server through the main window's
// connection, attached once that window exists (AsignarServidorRemoto).
class TDtmVaZeduv final : public QObject {
    Q_OBJECT

public:
    explicit TDtmVaZeduv(QObject *parent = nullptr);
    ~TDtmVaZeduv() override;

    // Components, in creation order; owned by the data module.
    SClientDataSet *SClntDtStNmCotra = nullptr;
    QDomDocument &XMLDocument() const { return *m_xmlDocument; }
    SClientDataSet *SClntDtStInfoDirectories = nullptr; // field template of the directory listing
    SClientDataSet *SClntDtStGnWebse = nullptr;

    // Makes `conexion` (the main window's DCOMCnction) the remote server of the provider datasets;
    // they cannot open before.
    void AsignarServidorRemoto(SDCOMConnection *conexion);

    // The current directory listing (fields Name and Type, "F" = file), read-only; nullptr until
    // the first listing was read.
    quenza::dataset::ClientDataSet *FCDSInfoDirectories() const { return m_infoDirectories.get(); }

    // Replaces the listing with the entries of the XML text `Data`: every grandchild element of the
    // document element is one entry, its "name" and "type" child elements give Name and Type (cut
    // to the field sizes; a missing element gives empty text). The listing is left on its first
    // record. Text that is not well-formed raises the parser's message and keeps the previous listing.
    void GetInfoFileUploadFromXML(const QString &Data);

    // Replaces the contents of `ListOfStrings` with the pieces of `Str`, separated by `Delimiter`
    // and by blanks (delimited-text rules of quenza::splitDelimitedText).
    static void Split(QChar Delimiter, const QString &Str, quenza::StringList &ListOfStrings);

private:
    std::unique_ptr<QDomDocument> m_xmlDocument;
    std::unique_ptr<quenza::dataset::ClientDataSet> m_infoDirectories;
};

// The module-wide instance, set while the module is loaded.
extern TDtmVaZeduv *DtmVaZeduv;
