/*
 * Looks up a server function by name and runs it on the caller's database and session. Functions
 * return only their data and report failure by throwing Error; runGenericFunction() turns either
 * outcome into the status and the message-first list.
 */
#include "appserver/GenericFunctions.h"

#include "appserver/ConsecutiveNumbers.h"
#include "appserver/Database.h"
#include "appserver/ServerVersion.h"
#include "appserver/Session.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

#include <QDateTime>

#include <functional>

namespace quenza::appserver {

namespace {

using Function = std::function<QVariantList(Database &, Session &, const QVariantList &)>;

// Works in two queries: the first finds the company's country, the second picks the most specific
// definition for that company and country.
QVariantList digiflagValue(Database &database, const Session &session, const QVariantList &arguments) {
    if (arguments.isEmpty())
        throw Error(QStringLiteral("ValorDigiflag necesita el código de la variable"));
    // Upper-cased to match UPPER(COD_VARI) in the query, so " abc " finds ABC.
    const QString code = variant::toText(arguments.at(0)).trimmed().toUpper();
    // An empty second argument counts as not given and falls back to the session's company.
    const int company = arguments.size() > 1 && !variant::isEmpty(arguments.at(1))
                            ? variant::toInt(arguments.at(1))
                            : session.currentCompany();
    QSqlQuery country = database.run(QStringLiteral("SELECT PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = ?"), {company},
                                     QStringLiteral("Error al leer la empresa %1").arg(company));
    // A missing company row or a null country gives country 1 instead of an error.
    const int countryCode = country.next() && !country.isNull(0) ? country.value(0).toInt() : 1;
    // Zero marks a general definition, and descending order puts it last. For company 5 and
    // country 2 the preference is (5,2), (5,0), (0,2), (0,0): company outranks country. Only the
    // first row is read.
    QSqlQuery value = database.run(
        QStringLiteral("SELECT VAL_VARI FROM GN_DIGIF WHERE UPPER(COD_VARI) = ? AND (EMP_VARI = ? OR EMP_VARI = 0) "
                       "AND (PAI_VARI = ? OR PAI_VARI = 0) ORDER BY EMP_VARI DESC, PAI_VARI DESC"),
        {code, company, countryCode}, QStringLiteral("Error al leer el DigiFlag %1").arg(code));
    if (!value.next())
        throw Error(QStringLiteral("No existe el DigiFlag %1 para la empresa %2").arg(code).arg(company));
    return {value.value(0).toString().trimmed()};
}

// Built once, on the first call. The lookup takes the first match, so a second entry whose name
// differs only in case would never run.
const QList<std::pair<QString, Function>> &functions() {
    static const QList<std::pair<QString, Function>> all{
        {QStringLiteral("FechaServidor"),
         [](Database &, const Session &, const QVariantList &) { return QVariantList{QDateTime::currentDateTime()}; }},
        {QStringLiteral("VersionServidor"),
         [](Database &, const Session &, const QVariantList &) { return QVariantList{serverVersion()}; }},
        {QStringLiteral("EmpresaActual"), [](Database &, const Session &session,
                                             const QVariantList &) { return QVariantList{session.currentCompany()}; }},
        {QStringLiteral("ValorDigiflag"), digiflagValue},
        {QStringLiteral("LeerConsecutivo"),
         [](Database &database, Session &session, const QVariantList &arguments) {
             return QVariantList{ConsecutiveNumbers(database, session).read(arguments)};
         }},
        {QStringLiteral("AvanzarConsecutivo"),
         [](Database &database, Session &session, const QVariantList &arguments) {
             return QVariantList{ConsecutiveNumbers(database, session).advance(arguments)};
         }},
    };
    return all;
}

} // namespace

int runGenericFunction(Database &database, Session &session, const QString &name, const QVariantList &arguments,
                       QVariantList &out) {
    const auto function = std::find_if(functions().begin(), functions().end(), [&](const auto &entry) {
        return entry.first.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
    });
    if (function == functions().end()) {
        out = {QString(QStringLiteral("Función remota desconocida: ") + name)};
        return 1;
    }
    try {
        // Puts the message slot in front so that data starts at element 1: for company 3,
        // EmpresaActual gives 3 there. If the function throws, this assignment does not happen and
        // the handler fills the list.
        out = QVariantList{QString()} + function->second(database, session, arguments);
        return 0;
    } catch (const Error &error) {
        // Replaces the whole list, leaving the message alone in it. Exceptions not derived from
        // Error pass on to the caller.
        out = {error.message()};
        return 1;
    }
}

} // namespace quenza::appserver
