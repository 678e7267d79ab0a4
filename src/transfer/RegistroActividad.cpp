/*
 * Joins the formatted moment, a colon with a tab, and the message, which stays unchanged.
 */
#include "transfer/RegistroActividad.h"

#include "platform/DateTimeText.h"

namespace quenza::transfer {

QString lineaRegistroActividad(const QDateTime &momento, const QString &mensaje) {
    return dateTimeToStr(momento) + QStringLiteral(":\t") + mensaje;
}

} // namespace quenza::transfer
