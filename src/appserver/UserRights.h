#pragma once

#include <QString>

namespace quenza::appserver {

class Database;

// The company and rights a user signs on with when the workstation names none: the user's
// company with the lowest code, as its code followed by the user-type letter and the permission
// letters ("1CSS"). Empty when the user has rights in no company.
QString defaultCompanyRights(Database &database, const QString &user);

} // namespace quenza::appserver
