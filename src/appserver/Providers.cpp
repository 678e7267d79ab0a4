/*
 * Keeps a fixed table of named data sources and looks them up by name. The list is built on the
 * first call of providers() and then shared by the name listing and the lookup. An unknown name
 * raises Error.
 */
#include "appserver/Providers.h"

#include "platform/Errors.h"
#include "platform/Variant.h"

namespace quenza::appserver {

namespace {

using dataset::FieldType;
using dataset::Param;

// The value starts as null: a definition fixes only the name, type and direction.
Param input(const char *name, FieldType type) {
    return {QString::fromLatin1(name), variant::null(), type, dataset::ParamDirection::Input};
}

// Each parameter repeats the name of a placeholder in its statement, in the order they appear
// there (P_COD_EMPR, then P_TIP_SERV), so the two must be changed together.
QList<ProviderDef> buildProviders() {
    return {
        {QStringLiteral("SPrvdrNmCotra"), QStringLiteral("NM_COTRA"), QStringLiteral("SELECT * FROM NM_COTRA"), {}},
        {QStringLiteral("SPrvdrGnWebse"),
         QStringLiteral("Gn_WEBSE"),
         QStringLiteral("SELECT * FROM Gn_WEBSE WHERE COD_EMPR = :P_COD_EMPR AND TIP_SERV = :P_TIP_SERV"),
         {input("P_COD_EMPR", FieldType::SmallInt), input("P_TIP_SERV", FieldType::String)}},
        {QStringLiteral("DtsPTemporal"), {}, {}, {}},
        {QStringLiteral("DtsPGnUempr"),
         QStringLiteral("gn_uempr"),
         QStringLiteral("SELECT * FROM gn_uempr WHERE COD_USUA = :P_COD_USUA"),
         {input("P_COD_USUA", FieldType::String)}},
        {QStringLiteral("DtsGnEmpre"),
         QStringLiteral("GN_EMPRE"),
         QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"),
         {input("PSM_COD_EMPR", FieldType::SmallInt)}},
        {QStringLiteral("DtsPGnNotas"), QStringLiteral("GN_NOTAS"), QStringLiteral("SELECT * FROM GN_NOTAS"), {}},
        {QStringLiteral("DtsPGnNfile"),
         QStringLiteral("GN_NFILE"),
         QStringLiteral("SELECT * FROM GN_NFILE WHERE FOR_NOTA = :P_FOR_NOTA AND RMT_NOTA = :P_RMT_NOTA"),
         {input("P_FOR_NOTA", FieldType::FixedString), input("P_RMT_NOTA", FieldType::Integer)}},
        {QStringLiteral("DtsPGnConot"),
         QStringLiteral("GN_CONOT"),
         QStringLiteral("SELECT * FROM GN_CONOT WHERE FOR_NOTA = :FOR_NOTA AND RMT_NOTA = :RMT_NOTA"),
         {input("FOR_NOTA", FieldType::FixedString), input("RMT_NOTA", FieldType::Integer)}},
    };
}

} // namespace

const QList<ProviderDef> &providers() {
    // Never changed after it is built, so references from findProvider() stay valid as long as the
    // list does, until the program ends.
    static const QList<ProviderDef> all = buildProviders();
    return all;
}

QStringList providerNames() {
    QStringList names;
    for (const ProviderDef &p : providers())
        names.append(p.name);
    return names;
}

const ProviderDef &findProvider(const QString &name) {
    for (const ProviderDef &p : providers()) {
        // Surrounding blanks and case are ignored: " dtspgnnotas " finds DtsPGnNotas. The error
        // below quotes the name as it was given.
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return p;
    }
    throw Error(QStringLiteral("Proveedor desconocido: ") + name);
}

} // namespace quenza::appserver
