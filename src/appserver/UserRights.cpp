/*
 * Looks up the companies a user is assigned to that also exist in the company table, and joins the
 * first one's code and letters into one text.
 */
#include "appserver/UserRights.h"

#include "appserver/Database.h"

namespace quenza::appserver {

QString defaultCompanyRights(Database &database, const QString &user) {
    QSqlQuery query = database.run(
        QStringLiteral("SELECT u.COD_EMPR, u.TIP_USUA, u.PER_USUA FROM gn_uempr u, GN_EMPRE e "
                       "WHERE e.COD_EMPR = u.COD_EMPR AND UPPER(u.COD_USUA) = ? ORDER BY u.COD_EMPR"),
        {user.trimmed().toUpper()}, QStringLiteral("Cannot read the companies of %1").arg(user));
    // Rows come in code order, so the first is the lowest.
    if (!query.next())
        return {};
    return QString::number(query.value(0).toInt()) + query.value(1).toString().trimmed() +
           query.value(2).toString().trimmed();
}

} // namespace quenza::appserver
