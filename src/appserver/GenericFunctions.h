#pragma once

#include <QString>
#include <QVariantList>

namespace quenza::appserver {

class Database;
class Session;

// The named server functions behind the late-bound method Generic. A call answers a status
// (0 done, 1 failed), and `out` holds the message as element 0 and the data from element 1 on.
//
//   FechaServidor                    -> the server's date and time
//   VersionServidor                  -> the server's version text
//   EmpresaActual                    -> the session's working company (integer)
//   ValorDigiflag(code[, company])   -> the value of a DigiFlag for the company (the working
//                                       company by default) and its country, the company's own
//                                       definition before the general one
//   LeerConsecutivo(company, document, year, month)    -> the document's number, taken for the
//                                       session (ConsecutiveNumbers::read)
//   AvanzarConsecutivo(company, document, year, month) -> whether the counter advanced
//                                       (ConsecutiveNumbers::advance)
//
// Function names compare regardless of letter case. An unknown name, missing arguments or a
// failing query give status 1 with the reason as the message.
int runGenericFunction(Database &database, Session &session, const QString &name, const QVariantList &arguments,
                       QVariantList &out);

} // namespace quenza::appserver
