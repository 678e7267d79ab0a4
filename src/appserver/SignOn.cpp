/*
 * Judges a sign-on request and builds its 16-element answer. The answer starts out as a refusal
 * and each check can return it early; the credential is proven first, under the brake shared by
 * the server's sessions, then the companies and permission letters are read. The session row and
 * the renewal ticket are written before the Session object is signed on, which is the last change
 * of state.
 */
#include "appserver/SignOn.h"

#include "appserver/AppliedUpdates.h"
#include "appserver/Credentials.h"
#include "appserver/Database.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerVersion.h"
#include "appserver/Session.h"
#include "appserver/SignOnBrake.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <limits>

namespace quenza::appserver {

namespace {

// A comma text item, quoted when it holds a comma, a quote or a blank.
QString commaItem(const QString &text) {
    // Inner quotes are doubled, so the name Uno "Dos" becomes "Uno ""Dos""" and its commas or
    // blanks cannot split the list.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(' ')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The digits of a whole number too large for a company code, as the request carries it; empty when
// the value is no whole number at all.
QString outOfRangeDigits(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) {
        // Text is matched as text, so a number of any length keeps its digits: "99999999999" comes
        // back unchanged, while "12a" gives an empty string.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString().trimmed();
        return wholeNumber.match(text).hasMatch() ? text : QString();
    }
    try {
        return QString::number(variant::toInteger(value));
    } catch (const ConversionError &) {
    }
    bool isNumber = false;
    // Reached when the integer conversion raises. Format 'f' with no decimals writes 1e20 as
    // 100000000000000000000, not with an exponent; fractions, infinities and NaN give an empty
    // string.
    const double number = value.toDouble(&isNumber);
    return isNumber && std::isfinite(number) && std::trunc(number) == number ? QString::number(number, 'f', 0)
                                                                             : QString();
}

QList<Session::Company> companiesOf(Database &database, const QString &user) {
    // The column is upper-cased but the parameter is not, so `user` must arrive in upper case. The
    // join leaves out permissions whose company has no row in GN_EMPRE, and the order by code
    // decides which company is the first one that programLogin falls back to.
    QSqlQuery query =
        database.run(QStringLiteral("SELECT u.COD_EMPR, e.NOM_EMPR, u.TIP_USUA, u.PER_USUA FROM gn_uempr u, GN_EMPRE e "
                                    "WHERE e.COD_EMPR = u.COD_EMPR AND UPPER(u.COD_USUA) = ? ORDER BY u.COD_EMPR"),
                     {user}, QStringLiteral("Cannot read the companies of %1").arg(user));
    QList<Session::Company> companies;
    while (query.next())
        companies.append({query.value(0).toInt(), query.value(1).toString().trimmed(),
                          query.value(2).toString().trimmed(), query.value(3).toString().trimmed()});
    return companies;
}

} // namespace

SignOn::Answer SignOn::programLogin(const QVariantList &request, Session &session, bool withRenewal) {
    // Signing off before any check means that a refused attempt also ends the sign-on the session
    // had before.
    session.signOff();
    Answer answer;
    // Element 4 is true from the start, so every early return carries a complete answer that
    // denies access.
    answer.data = {m_database.profile().engineName(),
                   m_database.databaseName(),
                   m_database.serverName(),
                   QString(),
                   true,
                   false,
                   false,
                   QString(),
                   QString(),
                   serverVersion(),
                   QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy")),
                   QString(),
                   QString(),
                   m_config.shortDateFormat(),
                   QVariant::fromValue(qint16(1)),
                   false};
    // Only result 1 copies the message to the error text; results 0 and 2 leave it in element 3
    // alone. The answer is returned as filled so far, so a late refusal still carries the company
    // lists.
    const auto refuse = [&](int result, const QString &message) {
        answer.result = result;
        answer.data[3] = message;
        if (result == 1)
            answer.error = message;
        return answer;
    };
    // Guards the at() calls below, which need the index to exist.
    if (request.size() < 8)
        return refuse(1, QStringLiteral("La solicitud de ingreso está incompleta."));
    const QString user = variant::toText(request.at(1)).trimmed().toUpper();
    const QString credential = variant::toText(request.at(2));
    if (user.isEmpty() || credential.isEmpty())
        return refuse(2, QStringLiteral("No se pudo confirmar el ingreso: falta el usuario o su credencial."));

    // The brake is found by configuration file, so sessions on the same file share its counts. Its
    // base delay is set again at each sign-on.
    SignOnBrake &brake = SignOnBrake::forServer(m_config.filePath());
    brake.setBaseDelay(std::chrono::milliseconds(m_config.failedSignOnDelayMs()));
    // Sign-ons without an address share this label, so their failures add up under one address
    // key.
    const QString peer = m_peer.isEmpty() ? QStringLiteral("this process") : m_peer;
    // Asked before the credential is looked at, so an attempt during a lockout is neither checked
    // nor counted as another failure.
    if (const QString locked = brake.lockedOut(user, peer); !locked.isEmpty())
        return refuse(1, locked);
    Credentials credentials(m_database);
    // The same shortened text goes to the renewal check, the new renewal ticket and the session
    // row, so the three agree on the workstation.
    const QString workstation = variant::toText(request.at(6)).left(40);
    // The form of the credential picks one check. Text that looks like a ticket or a renewal is
    // not tried as a password when that check fails.
    if (Credentials::looksLikeTicket(credential)) {
        if (!credentials.redeemTicket(user, credential)) {
            brake.failAndWait(user, peer);
            return refuse(2, QStringLiteral("No se pudo confirmar el ingreso: el tiquete no es válido o ya expiró."));
        }
    } else if (Credentials::looksLikeRenewal(credential)) {
        if (!credentials.redeemRenewal(user, workstation, m_peer, credential)) {
            brake.failAndWait(user, peer);
            return refuse(2, QStringLiteral("No se pudo renovar la sesión: el tiquete de renovación no es válido o ya "
                                            "expiró. Inicie sesión de nuevo."));
        }
    } else if (!credentials.verifyPassword(user, credential)) {
        brake.failAndWait(user, peer);
        return refuse(1, QStringLiteral("Usuario o contraseña no válidos."));
    }
    // The identity is proven here, so the refusals below, about companies and permissions, do not
    // count as failures in the brake.
    brake.succeeded(user);

    int startingCompany = 0;
    try {
        startingCompany = variant::toInt(request.at(4));
    } catch (const ConversionError &) {
        // Separates a value that is no number from a whole number that does not fit an int, so
        // that the message can quote the digits and the valid range.
        const QString digits = outOfRangeDigits(request.at(4));
        if (digits.isEmpty())
            return refuse(1, QStringLiteral("La empresa inicial no es un número."));
        return refuse(1, QStringLiteral("La empresa inicial %1 está fuera del rango de los códigos de empresa (de %2 a "
                                        "%3).")
                             .arg(digits)
                             .arg(std::numeric_limits<int>::min())
                             .arg(std::numeric_limits<int>::max()));
    }
    const QList<Session::Company> companies = companiesOf(m_database, user);
    if (companies.isEmpty())
        return refuse(0,
                      QStringLiteral("El usuario %1 no tiene permisos para la(s) empresa(s) del sistema.").arg(user));
    // Set before the permission letters are checked, so a refusal for missing letters still tells
    // the caller which companies the user has.
    answer.data[6] = true;
    QStringList codes;
    QStringList names;
    for (const Session::Company &c : companies) {
        codes.append(QString::number(c.code));
        names.append(commaItem(c.name));
    }
    answer.data[7] = codes.join(QLatin1Char(','));
    answer.data[8] = names.join(QLatin1Char(','));

    // A starting company the user has no rights on is not refused: the session starts on the user's
    // first company, which the window then selects since the host's company is not among the codes.
    auto starting = std::find_if(companies.begin(), companies.end(),
                                 [&](const Session::Company &c) { return c.code == startingCompany; });
    if (starting == companies.end())
        starting = companies.begin();
    startingCompany = starting->code;
    // A type is required, and type C also needs at least two permission letters: C with "A" is
    // refused, while D with no letters passes.
    const bool lettersMissing =
        starting->userType.isEmpty() || (starting->userType == QLatin1String("C") && starting->permissions.size() < 2);
    if (lettersMissing)
        return refuse(0, QStringLiteral("El usuario %1 no tiene letras de permiso para la empresa %2.")
                             .arg(user)
                             .arg(startingCompany));

    // This identifier ties together the AS_SESIO row, the renewal ticket and the Session object.
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_database.run(
        QStringLiteral("INSERT INTO AS_SESIO (SES_IDEN, COD_USUA, COD_PROG, DIR_EQUI, FEC_INGR) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {sessionId, user, variant::toText(request.at(5)).left(20), workstation, QDateTime::currentDateTime()},
        QStringLiteral("Cannot record the session"));
    if (withRenewal)
        answer.renewal = credentials.issueRenewal(user, workstation, m_peer, sessionId);
    AppliedUpdates(m_database).purge();
    // Comes after the database work, so an exception from any of those calls leaves the session
    // anonymous.
    session.signOn(user, sessionId, companies, startingCompany);
    answer.result = 0;
    answer.data[4] = false;
    // Company 12 with type C and permissions "AB" gives "12CAB".
    answer.data[11] = QString(QString::number(startingCompany) + starting->userType + starting->permissions);
    return answer;
}

} // namespace quenza::appserver
