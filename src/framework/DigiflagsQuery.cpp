/*
 * Builds the SQL text of two queries. Company and country stay named parameters for the caller to
 * bind, while the variable codes are written into the text as quoted literals.
 */
#include "framework/DigiflagsQuery.h"

namespace quenza::framework {

namespace {

QString sqlLiteral(const QString &text) {
    QString inner = text;
    // Doubling keeps a quote inside the literal: O'Hara becomes 'O''Hara'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace

QString digiflagsCommandText(const QStringList &codes) {
    QString text =
        QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
                       "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
    for (qsizetype index = 0; index < codes.size(); ++index) {
        const QString code = sqlLiteral(codes.at(index));
        // The first code opens the parenthesis and the last closes it; a single code does both.
        // Codes A and B give AND (COD_VARI = 'A' OR COD_VARI = 'B'), so the OR cannot bypass the
        // company and country conditions.
        if (index == 0) {
            text += QStringLiteral(" AND (COD_VARI = %1 ").arg(code);
            if (codes.size() == 1)
                text += QLatin1Char(')');
        } else if (index < codes.size() - 1) {
            text += QStringLiteral(" OR COD_VARI = %1 ").arg(code);
        } else {
            text += QStringLiteral(" OR COD_VARI = %1)").arg(code);
        }
    }
    return text;
}

QString companyCountryCommandText() {
    return QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR");
}

} // namespace quenza::framework
