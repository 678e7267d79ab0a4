/*
 * Builds one parameterised COUNT over GN_NOTAS for a scope, opens it on the given server and
 * reports whether the count is above zero. The query text and the bound parameters branch on the
 * same field-level flag, so the two field parameters are bound exactly when the text names them.
 */
#include "controls/NotesExistence.h"

#include "data/USClientDataSet.h"

namespace quenza::controls {

bool notesExist(dataset::RemoteServer &server, const NotesScope &scope) {
    const bool fieldLevel = !scope.field.trimmed().isEmpty();
    SClientDataSet query;
    query.setRemoteServer(&server);
    query.setProviderName(QStringLiteral("DtsPGnNotas"));
    QString text = QStringLiteral("SELECT COUNT(*) AS EXISTE FROM GN_NOTAS"
                                  " WHERE UPPER(FOR_NOTA) = :P_FOR_NOTA"
                                  " AND (UPPER(USU_NOTA) = :P_USU_NOTA OR TIP_ALER = 'G')");
    if (fieldLevel)
        text += QStringLiteral(" AND UPPER(CAM_NOTA) = :P_CAM_NOTA AND UPPER(CON_CAMP) = :P_CON_CAMP");
    else
        text += QStringLiteral(" AND (CAM_NOTA IS NULL OR TRIM(CAM_NOTA) = '')");
    query.setCommandText(text);
    query.paramByName(QStringLiteral("P_FOR_NOTA")).value = scope.form.trimmed().toUpper();
    query.paramByName(QStringLiteral("P_USU_NOTA")).value = scope.user.trimmed().toUpper();
    if (fieldLevel) {
        query.paramByName(QStringLiteral("P_CAM_NOTA")).value = scope.field.trimmed().toUpper();
        // Unlike the other three parameters, the value is not trimmed, so leading and trailing
        // spaces take part in the comparison with CON_CAMP.
        query.paramByName(QStringLiteral("P_CON_CAMP")).value = scope.value.toUpper();
    }
    query.open();
    const bool exist = !query.isEmpty() && query.fieldByName(QStringLiteral("EXISTE")).asInteger() > 0;
    query.close();
    return exist;
}

} // namespace quenza::controls
