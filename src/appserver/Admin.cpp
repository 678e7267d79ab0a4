/*
 * Administrative writes to one database profile: the schema, users, companies, grants, transfer
 * settings, service addresses and login tickets. The constructor resolves the profile, and the
 * database and the secret box are then created on first use and shared by later calls. Table rows
 * mostly go through upsert, which also stamps the audit columns, while login passwords and tickets
 * go through Credentials and stored secrets are sealed before they are bound. The tables have to
 * exist before the other writes can work, so seedDemo begins with initDatabase.
 */
#include "appserver/Admin.h"

#include "appserver/ClientLimits.h"
#include "appserver/Credentials.h"
#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "appserver/SecretBox.h"
#include "appserver/Session.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

namespace quenza::appserver {

namespace {

const QString AdminUser = QStringLiteral("ADMIN");

// Inserts or, when the key exists, updates one row; `keyCount` leading columns form the key.
void upsert(Database &database, const QString &table, const QStringList &columns, const QVariantList &values,
            int keyCount) {
    // The position of a column decides its role. In grant, with keyCount 2, COD_USUA and COD_EMPR
    // go to WHERE, and TIP_USUA and PER_USUA to SET.
    QStringList assignments;
    QStringList conditions;
    for (qsizetype i = 0; i < columns.size(); ++i)
        (i < keyCount ? conditions : assignments).append(columns.at(i) + QStringLiteral(" = ?"));
    // These keep SET from being empty when every column belongs to the key, as with GN_DDIGI in
    // seedDemo.
    assignments.append(
        {QStringLiteral("ACT_USUA = ?"), QStringLiteral("ACT_HORA = ?"), QStringLiteral("ACT_ESTA = 'M'")});
    const QString context = QStringLiteral("Cannot write %1").arg(table);
    // Table and column names are pasted into the text because placeholders stand only for values,
    // so callers must pass fixed names, as the literals in this file are.
    QSqlQuery update = database.run(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(table, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND "))),
        [&] {
            // Binding is by position and must follow the marks in the UPDATE: the non-key values,
            // the two audit values, then the key. ACT_ESTA is a literal and takes no value.
            QVariantList all = values.mid(keyCount);
            all.append(AdminUser);
            all.append(QDateTime::currentDateTime());
            all.append(values.mid(0, keyCount));
            return all;
        }(),
        context);
    // No prior SELECT is made: zero updated rows is taken to mean that the key is new.
    if (update.numRowsAffected() > 0)
        return;
    // Two extra marks serve ACT_USUA and ACT_HORA, so four columns give six marks. Here the values
    // keep the order of the columns, key first.
    QStringList marks(columns.size() + 2, QStringLiteral("?"));
    QVariantList insertValues = values;
    insertValues.append(AdminUser);
    insertValues.append(QDateTime::currentDateTime());
    database.run(QStringLiteral("INSERT INTO %1 (%2, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (%3, 'A')")
                     .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 insertValues, context);
}

} // namespace

Admin::Admin(ServerConfig config, const QString &profileName)
    : m_config(std::move(config)) {
    // The lookup must use m_config, since the parameter has already been moved from.
    const std::optional<DatabaseProfile> profile = m_config.profile(profileName);
    if (!profile)
        throw Error(QStringLiteral("Unknown database profile: ") + profileName);
    m_profile = *profile;
}

// Defined here because the header only forward-declares Database and SecretBox, and unique_ptr
// needs the complete types to delete them.
Admin::~Admin() = default;

// Opened on the first call and kept until the Admin is destroyed, so the returned reference must
// not outlive it.
Database &Admin::database() {
    if (!m_database)
        m_database = std::make_unique<Database>(m_profile);
    return *m_database;
}

// Built on demand, so an operation that seals nothing does not touch the key file.
const SecretBox &Admin::secrets() {
    if (!m_secrets)
        m_secrets = std::make_unique<SecretBox>(m_config.keyFile());
    return *m_secrets;
}

void Admin::initDatabase() {
    createSchema(database());
    ClientLimits::install(database());
    secrets(); // the key of the secrets, made once with the database
}

// The code is trimmed and stored in upper case, so " demo" and "DEMO" are one row. Repeating the
// call for an existing user replaces the name and the mailbox, and leaving out the mailbox
// overwrites the stored one with an empty value.
void Admin::addUser(const QString &user, const QString &name, const QString &password, const QString &mailbox) {
    if (user.trimmed().isEmpty() || user.trimmed().size() > 8)
        throw Error(QStringLiteral("A user code has 1 to 8 characters: ") + user);
    upsert(database(), QStringLiteral("gn_usuar"),
           {QStringLiteral("COD_USUA"), QStringLiteral("NOM_USUA"), QStringLiteral("USU_MBOX")},
           {user.trimmed().toUpper(), name, mailbox}, 1);
    setPassword(user, password);
}

void Admin::setPassword(const QString &user, const QString &password) {
    if (password.isEmpty())
        throw Error(QStringLiteral("The password of %1 is empty").arg(user));
    Credentials(database()).setPassword(user.trimmed(), password, m_config.passwordIterations());
}

void Admin::setMailboxPassword(const QString &user, const QString &password) {
    // One normalized code serves both the owner given to seal and the row match, so the spelling
    // of the argument changes neither.
    const QString code = user.trimmed().toUpper();
    QSqlQuery update = database().run(QStringLiteral("UPDATE gn_usuar SET PAS_MBOX = ? WHERE UPPER(COD_USUA) = ?"),
                                      {secrets().seal(password, Session::userOwner(code)), code},
                                      QStringLiteral("Cannot store the mailbox password of %1").arg(user));
    // This is a plain UPDATE, not an upsert, so an unknown code is an error and creates no user.
    if (update.numRowsAffected() == 0)
        throw Error(QStringLiteral("Unknown user: ") + user);
}

// Texts are cut, not refused: without initials, "EMPRESA DEMO" gives "EMPRESA DE".
void Admin::addCompany(int code, const QString &name, const QString &initials, double taxId, int country) {
    upsert(database(), QStringLiteral("GN_EMPRE"),
           {QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), QStringLiteral("NOM_EMPR"),
            QStringLiteral("NIT_EMPR"), QStringLiteral("PAI_EMPR")},
           {code, (initials.isEmpty() ? name : initials).left(10), name.left(80), taxId, country}, 1);
}

void Admin::grant(const QString &user, int company, const QString &letters) {
    static const QString types = QStringLiteral("CDA");
    // The empty test must come before at(0). The type letter is case-sensitive, and the letters
    // after it are limited in number but not checked.
    if (letters.isEmpty() || !types.contains(letters.at(0)) || letters.size() > 3)
        throw Error(QStringLiteral("Permission letters are the type C, D or A and up to two letters: ") + letters);
    // "CSS" is stored as type "C" and permissions "SS". A later grant for the same user and
    // company replaces both.
    upsert(database(), QStringLiteral("gn_uempr"),
           {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR"), QStringLiteral("TIP_USUA"),
            QStringLiteral("PER_USUA")},
           {user.trimmed().toUpper(), company, letters.left(1), letters.mid(1)}, 2);
}

void Admin::setTransferSettings(int company, const DemoSettings &settings) {
    const QString folder = QDir::cleanPath(settings.folder);
    // Values match the columns by position, so both lists must change together. An empty FTP
    // password is stored as NULL, not as a sealed empty text.
    upsert(database(), QStringLiteral("NM_COTRA"),
           {QStringLiteral("COD_EMPR"), QStringLiteral("FTP_DRIP"), QStringLiteral("FTP_PUER"),
            QStringLiteral("FTP_USUA"), QStringLiteral("FTP_PASS"), QStringLiteral("FTP_PASI"),
            QStringLiteral("TIE_INAC"), QStringLiteral("RUT_ESPE"), QStringLiteral("RUT_REGI"),
            QStringLiteral("RUT_ESRE"), QStringLiteral("RUT_CLAS"), QStringLiteral("ENC_RIPT"),
            QStringLiteral("SSL_PROT"), QStringLiteral("SSL_SOPO"), QStringLiteral("PAR_AVAN")},
           {company, settings.ftpHost, settings.ftpPort, settings.ftpUser,
            settings.ftpPassword.isEmpty()
                ? QVariant()
                : QVariant(secrets().seal(settings.ftpPassword, Session::companyOwner(company))),
            QString(settings.passive ? QStringLiteral("S") : QStringLiteral("N")), settings.idleMinutes,
            QString(folder + QStringLiteral("/Espejo")),
            QString(folder + QStringLiteral("/Regional")), QString(folder + QStringLiteral("/EspejoRegional")),
            QString(folder + QStringLiteral("/Clasificacion")), QStringLiteral("S"), QStringLiteral("0"),
            QString::number(settings.tlsSupport), QStringLiteral("S")},
           1);
}

// Can be repeated: rows are upserted and mkpath accepts folders that exist, but values edited
// since then are overwritten.
void Admin::seedDemo(const DemoSettings &settings) {
    initDatabase();
    constexpr int DemoCompany = 1;
    addCompany(DemoCompany, QStringLiteral("EMPRESA DEMO"), QStringLiteral("DEMO"), 900123456.0, 1);
    addUser(settings.user, QStringLiteral("Usuario de demostración"), settings.password);
    grant(settings.user, DemoCompany, QStringLiteral("CSS"));
    // These names must match the suffixes setTransferSettings adds to the same folder.
    for (const char *tree : {"Espejo", "Regional", "EspejoRegional", "Clasificacion"}) {
        const QString path = settings.folder + QLatin1Char('/') + QString::fromLatin1(tree);
        if (!QDir().mkpath(path))
            throw Error(QStringLiteral("Cannot create the demo folder ") + path);
    }
    setTransferSettings(DemoCompany, settings);
    // setServiceAddress writes this same row, keyed by company and type "F", so running the seed
    // again replaces an address set there.
    upsert(database(), QStringLiteral("Gn_WEBSE"),
           {QStringLiteral("COD_EMPR"), QStringLiteral("TIP_SERV"), QStringLiteral("WES_URLU"),
            QStringLiteral("WES_SERV"), QStringLiteral("WES_PEUR")},
           {DemoCompany, QStringLiteral("F"),
            QStringLiteral("http://127.0.0.1:%1/SFTPServiceManager.svc").arg(settings.servicePort),
            QStringLiteral("SFTPServiceManager"), QStringLiteral("/SFTPServiceManager.svc")},
           2);
    upsert(database(), QStringLiteral("GN_DDIGI"), {QStringLiteral("COD_PROG"), QStringLiteral("COD_VARI")},
           {QStringLiteral("ZVAZEDUV"), QStringLiteral("NMRUTFTP")}, 2);
    upsert(database(), QStringLiteral("GN_DIGIF"),
           {QStringLiteral("COD_VARI"), QStringLiteral("EMP_VARI"), QStringLiteral("PAI_VARI"),
            QStringLiteral("DES_VARI"), QStringLiteral("VAL_VARI")},
           {QStringLiteral("NMRUTFTP"), 0, 0, QStringLiteral("Carpeta raíz de las interfaces en el servidor FTP"),
            QStringLiteral("/")},
           3);
}

void Admin::setServiceAddress(int company, const QString &url) {
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) ||
        address.host().isEmpty())
        throw Error(QStringLiteral("The service address is an http or https URL: ") + url);
    // A URL without a path gets "/" in WES_PEUR, while WES_URLU keeps the address as parsed.
    const QString path = address.path().isEmpty() ? QStringLiteral("/") : address.path();
    upsert(database(), QStringLiteral("Gn_WEBSE"),
           {QStringLiteral("COD_EMPR"), QStringLiteral("TIP_SERV"), QStringLiteral("WES_URLU"),
            QStringLiteral("WES_SERV"), QStringLiteral("WES_PEUR")},
           {company, QStringLiteral("F"), address.toString(), QStringLiteral("SFTPServiceManager"), path}, 2);
}

QString Admin::issueTicket(const QString &user, const QString &password) {
    Credentials credentials(database());
    if (!credentials.verifyPassword(user, password))
        throw Error(QStringLiteral("Wrong user or password"));
    return credentials.issueTicket(user);
}

} // namespace quenza::appserver
