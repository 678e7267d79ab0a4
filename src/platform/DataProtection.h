#pragma once

#include <QByteArray>
#include <QString>

namespace quenza {

// Protects a secret so that only the same user can read it back: AES-256-GCM under a random key
// that lives in the user's key file, $XDG_DATA_HOME/quenza/protection.key (0600 in a 0700 folder,
// created on first use). A protected blob is a versioned header, the random 96-bit nonce, the
// ciphertext and the 128-bit tag; the header is authenticated with the data.
class DataProtection final {
public:
    DataProtection(); // the current user's key
    explicit DataProtection(QString keyFilePath);

    static QString defaultKeyFilePath();
    const QString &keyFilePath() const { return m_keyFilePath; }

    // Raises quenza::Error when the key file cannot be created or read.
    QByteArray protect(const QByteArray &secret) const;
    // Raises quenza::Error on a blob that is malformed, was changed, or was protected with
    // another key.
    QByteArray unprotect(const QByteArray &blob) const;

private:
    QString m_keyFilePath;
};

} // namespace quenza
