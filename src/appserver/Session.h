#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quenza::appserver {

// What a server object knows about the user signed on through it. Until signOn() succeeds the
// session is anonymous and every data call is refused.
class Session {
public:
    struct Company {
        int code = 0;
        QString name;
        QString userType;    // C, D or A
        QString permissions; // the letters after the type
    };

    bool isSignedOn() const { return !m_user.isEmpty(); }
    const QString &user() const { return m_user; }
    const QString &id() const { return m_id; }
    const QList<Company> &companies() const { return m_companies; }
    int currentCompany() const { return m_currentCompany; }

    void signOn(const QString &user, const QString &id, const QList<Company> &companies, int currentCompany);
    void signOff();

    bool hasCompany(int code) const;
    // Raises quenza::Error when the user has no permission for the company.
    void selectCompany(int code);

    // Owner tags of sealed secrets (see SecretBox) this session may read.
    static QString companyOwner(int code);
    static QString userOwner(const QString &user);
    bool mayReadSecretsOf(const QString &owner) const;

    // Raises quenza::Error unless signed on; every data call starts with it.
    void requireSignOn() const;

    // Consecutive numbers this session has taken and not yet confirmed, by counter (see
    // ConsecutiveNumbers).
    std::optional<qint64> heldNumber(const QString &counter) const;
    void holdNumber(const QString &counter, qint64 value);
    bool releaseNumber(const QString &counter); // false when none was held

private:
    QString m_user;
    QString m_id;
    QList<Company> m_companies;
    int m_currentCompany = 0;
    QHash<QString, qint64> m_heldNumbers;
};

} // namespace quenza::appserver
