#pragma once

#include <QString>

#include <optional>

namespace quenza {

// The current user's registry: keys ("CoSymUndoAsq", "Software\Quenza\Nomina") holding named text
// and integer values. The store is one readable profile file, $XDG_CONFIG_HOME/quenza/registry.ini,
// with one section per key and one "name=sz:text" or "name=dword:number" line per value; it is
// private to the user (file 0600 in a 0700 folder). Key paths and value names compare regardless
// of letter case, '\' and '/' both separate key levels, and the empty value name is the key's
// default value. Like the original, the object has a current key that openKey() selects.
class UserRegistry final {
public:
    UserRegistry(); // the current user's store
    explicit UserRegistry(QString storePath);

    static QString defaultStorePath();
    const QString &storePath() const { return m_storePath; }

    // Whether the key, or a key below it, exists.
    bool keyExists(const QString &key) const;
    // Makes the key current. A missing key is created when `canCreate`, otherwise false is returned
    // and no key is current.
    bool openKey(const QString &key, bool canCreate);
    void closeKey() { m_currentKey.clear(); }
    const QString &currentKey() const { return m_currentKey; }
    // Removes the key with its values and the keys below it; false when it did not exist.
    bool deleteKey(const QString &key);

    // Values of the current key; each raises quenza::Error when no key is open. Reading a value
    // with the other type raises quenza::Error too.
    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const; // empty when the value does not exist
    std::optional<qint32> readInteger(const QString &name) const;
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, qint32 value);
    bool deleteValue(const QString &name);

private:
    const QString &openedKey() const;
    // The raw "type:data" text of a value, when it exists.
    std::optional<QString> rawValue(const QString &name) const;
    void writeRaw(const QString &name, const QString &raw);
    // Creates the private folder and file before the first write.
    void prepareStore();

    QString m_storePath;
    QString m_currentKey;
};

} // namespace quenza
