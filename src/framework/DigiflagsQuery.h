#pragma once

#include <QString>
#include <QStringList>

namespace quenza::framework {

// The query of the DigiFlags dialog: the variables of GN_DIGIF defined for the working company
// (:EMPVARI) or every company (0) and for its country (:PAIVARI) or every country (0), restricted to
// the program's variable codes as one parenthesised OR condition. Each code is written as an SQL
// literal (quotes doubled). An empty list adds no condition; the dialog is never opened with one.
QString digiflagsCommandText(const QStringList &codes);

// The query that reads the working company's record (:CODEMPR) for its country.
QString companyCountryCommandText();

} // namespace quenza::framework
