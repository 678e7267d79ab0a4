#pragma once

#include <QDateTime>
#include <QString>

namespace quenza::transfer {

// One line of the activity log (AdicionarLog): the local date and time in the short-date and
// long-time formats (the time left out at exactly midnight), ":", a tab, then the message.
QString lineaRegistroActividad(const QDateTime &momento, const QString &mensaje);

} // namespace quenza::transfer
