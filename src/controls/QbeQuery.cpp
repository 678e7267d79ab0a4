/*
 * Reads the structure of a base SELECT by searching its text and builds the company, host and
 * extra filters that narrow it. analyseQuery yields the shape, whose main table or alias
 * companyFilter and joinedQuery use to qualify columns. joinedQuery gathers its join conditions
 * with a leading AND, and asWhere turns the first into a WHERE when nothing before it has opened
 * one. No state is kept between calls; callers pass the shape and the flag for an existing WHERE
 * along.
 */
#include "controls/QbeQuery.h"

#include <QRegularExpression>

namespace quenza::controls {

// A row's position here is its index in QbeExtraFilters::texts, so reordering the rows would apply
// a typed text to another column.
const std::array<QbeFilterColumn, QbeExtraFilters::ContractCount> ContractFilterColumns{{
    {"Cargo", "COD_CARG"},
    {"Centro de Costo", "COD_CCOS"},
    {"Centro de Trabajo", "COD_CENP"},
    {"Area de Riesgo", "COD_AREA"},
    {"Grupo de Prototipos", "COD_GPRO"},
    {"Clase de N\u00f3mina", "COD_TNOM"},
    {"Tipo de Contrato", "TIP_CONT"},
    {"Tipo de Salario", "TIP_SALA"},
    {"Forma de Pago", "FOR_PAGO"},
    {"Arbol", "COD_ARBO"},
    {"Identificador de Arbol", "IDE_ARBO"},
    {"C\u00f3digo Nivel 1", "COD_NIV1"},
    {"C\u00f3digo Nivel 2", "COD_NIV2"},
    {"C\u00f3digo Nivel 3", "COD_NIV3"},
    {"C\u00f3digo Nivel 4", "COD_NIV4"},
    {"C\u00f3digo Nivel 5", "COD_NIV5"},
    {"C\u00f3digo Nivel 6", "COD_NIV6"},
    {"C\u00f3digo Nivel 7", "COD_NIV7"},
    {"Dependencia", "RMT_NIVE"},
    {"Fecha de Contrato", "FEC_INGR"},
}};

// These rows follow the contract ones in QbeExtraFilters::texts: row 0, Nombres, reads index 20
// and row 7, Estado Civil, reads index 27.
const std::array<QbeFilterColumn, QbeExtraFilters::EmployeeCount> EmployeeFilterColumns{{
    {"Nombres", "NOM_EMPL"},
    {"Apellidos", "APE_EMPL"},
    {"Tipo de Documento", "TIP_DOCU"},
    {"C\u00f3digo Interno", "COD_INTE"},
    {"Sexo", "SEX_EMPL"},
    {"Nacionalidad", "NAC_IONA"},
    {"Fecha de Nacimiento", "FEC_NACI"},
    {"Estado Civil", "EST_CIVI"},
}};

namespace {

const QString From = QStringLiteral("FROM");
const QString Where = QStringLiteral("WHERE");

QStringList words(const QString &text) {
    // Line ends, tabs and NUL characters separate words just as spaces do, and a run of them
    // yields no empty word, so word positions do not depend on the query's layout.
    static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n\\x{0}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// From the first FROM to the end, trimmed.
QString fromToEnd(const QString &query) {
    const int from = query.indexOf(From, 0, Qt::CaseInsensitive);
    return from < 0 ? QString() : query.mid(from).trimmed();
}

QString quoted(const QString &text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

bool namesColumn(const QList<QbeField> &fields, const QString &part) {
    for (const QbeField &field : fields)
        if (field.name.contains(part, Qt::CaseInsensitive))
            return true;
    return false;
}

// Conditions that follow a FROM clause without WHERE start a WHERE clause instead of extending it.
QString asWhere(const QString &conditions, bool hasWhere) {
    static const QString And = QStringLiteral(" AND ");
    // Only a leading AND is replaced: " AND E.A = 1 AND E.B = 2" becomes " WHERE E.A = 1 AND E.B =
    // 2". Empty text and text that already opens with WHERE come back unchanged.
    if (hasWhere || !conditions.startsWith(And, Qt::CaseInsensitive))
        return conditions;
    return QStringLiteral(" WHERE ") + conditions.mid(And.size());
}

} // namespace

QbeQueryShape analyseQuery(const QString &commandText) {
    QbeQueryShape shape;
    const int from = commandText.indexOf(From, 0, Qt::CaseInsensitive);
    // Without a FROM the shape keeps its defaults: an empty main table and all flags off.
    if (from < 0)
        return shape;
    QString fromPart = commandText.mid(from);
    const int where = fromPart.indexOf(Where, 0, Qt::CaseInsensitive);
    // The conditions are cut off first; otherwise a comma in something like IN (1,2) would count
    // as a join, and a table named only in a subquery would set its flag.
    if (where >= 0)
        fromPart.truncate(where);
    shape.employeeJoin = fromPart.contains(QStringLiteral("BI_EMPLE"), Qt::CaseInsensitive);
    shape.contractJoin = fromPart.contains(QStringLiteral("NM_CONTR"), Qt::CaseInsensitive);
    shape.join = fromPart.contains(QLatin1Char(','));

    // FROM, the first table, then its alias (after an optional AS) up to the first comma.
    QStringList firstTable = words(fromPart.section(QLatin1Char(','), 0, 0));
    if (firstTable.size() > 1)
        shape.mainTable = firstTable[1];
    // Dropping AS puts the alias in the third place whichever way it was written: both BI_EMPLE E
    // and BI_EMPLE AS E end with E as the main table. The alias has to win because SQL no longer
    // accepts the table's own name as a qualifier once it has one.
    if (firstTable.size() > 2 && firstTable[2].compare(QStringLiteral("AS"), Qt::CaseInsensitive) == 0)
        firstTable.removeAt(2);
    if (firstTable.size() > 2) {
        shape.mainTable = firstTable[2];
        shape.alias = true;
    }

    if (shape.join) {
        const QStringList items = commandText.left(from).split(QLatin1Char(','));
        for (const QString &item : items) {
            if (item.contains(QStringLiteral("DISTINCT"), Qt::CaseInsensitive))
                continue;
            // The last word is the name the item goes by: E.NOM_EMPL AS NOMBRE gives NOMBRE, and a
            // plain E.COD_EMPL gives itself.
            const QStringList itemWords = words(item);
            if (!itemWords.isEmpty())
                shape.selectItems.append(itemWords.last());
        }
    }
    return shape;
}

QString companyFilter(const QbeQueryShape &shape, const QString &companyCode, bool baseHasWhere) {
    if (companyCode.isEmpty() || companyCode == QLatin1String("0"))
        return {};
    const QString column =
        shape.join || shape.alias ? shape.mainTable + QStringLiteral(".COD_EMPR") : QStringLiteral("COD_EMPR");
    // The company code goes in unquoted, as a number. With alias e, code 5 and an existing WHERE
    // the result is " AND E.COD_EMPR = 5".
    return ((baseHasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + column + QStringLiteral(" = ") +
            companyCode)
        .toUpper();
}

QString hostFilterCondition(const QString &reducedFilter) {
    const QString filter = reducedFilter.trimmed();
    // A filter that starts with anything other than AND also gives an empty condition, which
    // withCondition then ignores.
    if (!filter.startsWith(QLatin1String("AND"), Qt::CaseInsensitive))
        return {};
    return filter.mid(3).trimmed();
}

QString withCondition(const QString &query, bool hasWhere, const QString &condition) {
    if (condition.isEmpty())
        return query;
    return query + (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + condition;
}

QString extraFilterCondition(const QString &table, const QString &column, const QString &value) {
    if (value.isEmpty())
        return {};
    // The columns listed here hold text: their value is quoted and may carry LIKE wildcards, so
    // ANA% on NOM_EMPL finds every name starting with ANA in any letter case. Columns not listed
    // go on to the operator and equality forms below.
    static const QStringList likeColumns{
        QStringLiteral("COD_CARG"), QStringLiteral("TIP_CONT"), QStringLiteral("TIP_SALA"), QStringLiteral("FOR_PAGO"),
        QStringLiteral("IDE_ARBO"), QStringLiteral("NOM_EMPL"), QStringLiteral("APE_EMPL"), QStringLiteral("TIP_DOCU"),
        QStringLiteral("COD_INTE"), QStringLiteral("SEX_EMPL"), QStringLiteral("NAC_IONA"), QStringLiteral("EST_CIVI")};
    const QString qualified = table + QLatin1Char('.') + column;
    if (likeColumns.contains(column, Qt::CaseInsensitive))
        return QStringLiteral(" AND (UPPER (") + qualified + QStringLiteral(") LIKE UPPER (") + quoted(value) +
               QStringLiteral("))");
    // As in the grid criteria, text without a leading digit brings its own operator: > 5 on
    // COD_CCOS gives (NM_CONTR.COD_CCOS > 5). The check for an empty value above is what makes
    // reading the first character valid.
    if (!value.at(0).isDigit())
        return QStringLiteral(" AND (") + qualified + QLatin1Char(' ') + value + QLatin1Char(')');
    if (column.compare(QStringLiteral("FEC_INGR"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" AND (") + qualified + QStringLiteral("='") + value + QStringLiteral("')");
    return QStringLiteral(" AND (") + qualified + QLatin1Char('=') + value + QLatin1Char(')');
}

// Keeps the base query from its FROM onwards and puts a new SELECT list before it. The flag
// baseHasWhere must agree with the text of baseQuery, since it alone decides whether added
// conditions open a WHERE or extend one.
QbeJoinedQuery joinedQuery(const QString &baseQuery, const QbeQueryShape &shape, const QList<QbeField> &fields,
                           const QbeExtraFilters &filters, const QString &companyCode, bool baseHasWhere,
                           const QString &criteria) {
    QString fromPart = fromToEnd(baseQuery);
    const QStringList fromWords = words(fromPart);
    const QString firstTable = fromWords.value(1);
    // This name qualifies every added condition. The second word of the FROM part steps in when
    // the shape carries no main table.
    const QString table = shape.mainTable.isEmpty() ? firstTable : shape.mainTable;

    QString company;
    if (!companyCode.isEmpty() && companyCode != QLatin1String("0"))
        company = (baseHasWhere ? QStringLiteral(" AND ") + table + QStringLiteral(".COD_EMPR = ") + companyCode
                                : QStringLiteral(" WHERE ") + table + QStringLiteral(".COD_EMPR =") + companyCode)
                      .toUpper();

    const auto anyText = [&](int first, int count) {
        for (int index = first; index < first + count; ++index)
            if (!filters.texts[std::size_t(index)].isEmpty())
                return true;
        return false;
    };
    // This flag settles both the join and the form of the result. With a contract number among the
    // fields, rows are matched to their own contract and one query is enough; without it they
    // match by employee only, and a nested query is needed.
    const bool contractNumber = namesColumn(fields, QStringLiteral("NRO_CONT"));
    QString join;
    // Indicator letters need the contract table even when the contract grid is not in use, so
    // either of the two brings in the join.
    if ((filters.contracts && anyText(0, QbeExtraFilters::ContractCount)) || !filters.indicatorLetters.isEmpty()) {
        if (!fromPart.contains(QStringLiteral("NM_CONTR"), Qt::CaseInsensitive))
            fromPart += QStringLiteral(", NM_CONTR");
        join += QStringLiteral(" AND  ") + table + QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND");
        if (contractNumber)
            join += QLatin1Char(' ') + table + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL AND ") + table +
                    QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT");
        else
            join += QLatin1Char(' ') + table + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL");
        // The grid flag is tested again because indicator letters alone also lead here, and texts
        // left in an unused grid must not filter. Empty texts add nothing.
        if (filters.contracts)
            for (int index = 0; index < QbeExtraFilters::ContractCount; ++index)
                join += extraFilterCondition(QStringLiteral("NM_CONTR"),
                                             QString::fromLatin1(ContractFilterColumns[std::size_t(index)].column),
                                             filters.texts[std::size_t(index)]);
        if (!filters.indicatorLetters.isEmpty()) {
            QStringList letters;
            for (const QChar letter : filters.indicatorLetters)
                letters.append(quoted(letter));
            // The letters AP give IN ('A','P'), so a contract with either indicator matches.
            join += QStringLiteral(" AND NM_CONTR.IND_ACTI in (") + letters.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    if (filters.employees && anyText(QbeExtraFilters::ContractCount, QbeExtraFilters::EmployeeCount)) {
        if (!fromPart.contains(QStringLiteral("BI_EMPLE"), Qt::CaseInsensitive))
            fromPart += QStringLiteral(", BI_EMPLE");
        join += QStringLiteral(" AND  ") + table + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND ") + table +
                QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
        for (int index = 0; index < QbeExtraFilters::EmployeeCount; ++index)
            join += extraFilterCondition(QStringLiteral("BI_EMPLE"),
                                         QString::fromLatin1(EmployeeFilterColumns[std::size_t(index)].column),
                                         filters.texts[std::size_t(QbeExtraFilters::ContractCount + index)]);
    }
    // The FROM part keeps the base query's own WHERE clause, if any.
    const bool innerHasWhere = baseHasWhere || !company.isEmpty();
    // The company condition comes first and brings its own WHERE or AND. The join conditions
    // extend it, or open the WHERE themselves when neither the base query nor the company filter
    // has done so.
    const QString conditions = company + QLatin1Char(' ') + asWhere(join, innerHasWhere);

    QbeJoinedQuery result;
    if (contractNumber) {
        result.query =
            QStringLiteral("SELECT ") + table + QStringLiteral(".* ") + fromPart + QLatin1Char(' ') + conditions;
        result.finalText = result.query + QLatin1Char(' ') + criteria;
        return result;
    }
    // An employee with several matching contracts would repeat the main table's rows in a plain
    // join, so the inner query only collects distinct employee codes.
    result.query = QStringLiteral("SELECT DISTINCT ") + table + QStringLiteral(".COD_EMPL ") + fromPart +
                   QLatin1Char(' ') + conditions;
    // The outer query selects the main table's rows of the employees the inner one finds.
    QString outerCompany = QStringLiteral(" WHERE");
    // The outer query does not inherit the base query's WHERE, so a company condition built with
    // AND has to open one here. The closing AND leads into the IN condition; without a company the
    // bare WHERE does.
    if (!company.isEmpty())
        outerCompany = asWhere(company, false) + QStringLiteral(" AND");
    QString outerAlias;
    // The outer FROM must declare the alias again because its columns are qualified by it: for
    // BI_EMPLE E it reads FROM BI_EMPLE E.
    if (table.compare(firstTable, Qt::CaseInsensitive) != 0)
        outerAlias = QLatin1Char(' ') + table;
    // The criteria stay outside the parentheses and apply to the rows shown, not to the search for
    // employees. A WHERE is already open at this point, so they have to begin with "and".
    result.finalText = QStringLiteral("SELECT ") + table + QStringLiteral(".*  FROM ") + firstTable + outerAlias +
                       QLatin1Char(' ') + outerCompany + QLatin1Char(' ') + table + QStringLiteral(".COD_EMPL IN ( ") +
                       result.query + QStringLiteral(") ") + criteria;
    return result;
}

} // namespace quenza::controls
