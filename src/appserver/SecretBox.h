#pragma once

#include <QByteArray>
#include <QString>

namespace quenza::appserver {

// Encrypts the secrets the database holds (FTP and database passwords, mailbox passwords) with
// AES-256-GCM under the server's key file. Each value is bound to its owner (for example "E12"
// for company 12, "Uadmin" for a user), which is authenticated with it, so a stored secret copied
// to another company's row does not decrypt for that company.
//
// Stored form: "enc1:" + owner + ":" + base64(nonce[12] | ciphertext | tag[16]).
class SecretBox {
public:
    // Loads the 32-byte key from `keyFile`, creating it (mode 0600, folder 0700) when missing.
    // Raises quenza::Error when the file cannot be read or written or holds no key.
    explicit SecretBox(const QString &keyFile);

    QString seal(const QString &plainText, const QString &owner) const;
    // The owner a stored value is bound to; empty for a value that is not sealed.
    static QString ownerOf(const QString &stored);
    static bool isSealed(const QString &stored);
    // Raises quenza::Error when the value is not sealed or fails authentication.
    QString open(const QString &stored) const;

private:
    QByteArray m_key;
};

} // namespace quenza::appserver
