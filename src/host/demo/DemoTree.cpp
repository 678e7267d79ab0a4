/*
 * Fills a folder with a reproducible set of demo files: names and contents are computed from the
 * reference date, a running number and a seed, not from random values. generateDemoTree() first
 * looks for the stamp, then passes one TreeWriter through the FTP, regional and results writers
 * and writes the stamp at the end. The TreeWriter skips what exists and counts what it creates.
 * The FTP and regional writers share the running number, so their order determines the file names.
 */
#include "host/demo/DemoTree.h"

#include "platform/Errors.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quenza::demo {

namespace vocabulario = transfer::vocabulario;

namespace {

// The staff categories and file types the interface files of each office cover.
const QString Categories = QStringLiteral("AJST");
const QStringList &interfaceTypes() {
    static const QStringList types{QStringLiteral("MEDIC"), QStringLiteral("PED"), QStringLiteral("PIG"),
                                   QStringLiteral("DESC")};
    return types;
}

// 5 March 2024 gives "030524". The format is fixed digits, so it does not vary with the locale.
QString dateDigits(const QDate &date) {
    return date.toString(QStringLiteral("MMddyy"));
}

// Writes what is missing below the root and counts it.
class TreeWriter {
public:
    explicit TreeWriter(QString root)
        : m_root(std::move(root)) {}

    // Returns the full path whether or not the folder was there. mkpath() also creates missing
    // parents, but each call counts at most one folder: "FTP/NOR01" in an empty root adds one,
    // although "FTP" is created too.
    QString folder(const QString &relative) {
        const QString path = m_root + QLatin1Char('/') + relative;
        if (QFileInfo(path).isDir())
            return path;
        if (!QDir().mkpath(path))
            throw Error(QStringLiteral("Cannot create the demo folder ") + path);
        ++summary.folders;
        return path;
    }

    void file(const QString &folderPath, const QString &name, const QByteArray &content) {
        QFile file(folderPath + QLatin1Char('/') + name);
        if (file.exists())
            return;
        // NewOnly makes the open fail if the file has appeared since the check above, so existing
        // content is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size())
            throw Error(QStringLiteral("Cannot write the demo file %1: %2").arg(file.fileName(), file.errorString()));
        ++summary.files;
    }

    DemoTreeSummary summary;

private:
    QString m_root;
};

// Lines of a payroll interface file: identity number, name, concept and amount, separated by ";".
QByteArray interfaceContent(const QString &name, int seed) {
    static const char *const people[] = {"GOMEZ PEREZ ANA", "RUIZ DIAZ LUIS", "MORA LEON SARA", "PAEZ VEGA JUAN"};
    QByteArray content = "CEDULA;NOMBRE;CONCEPTO;VALOR;ARCHIVO\r\n";
    for (int line = 0; line < 4; ++line) {
        content += QByteArray::number(79000000 + seed * 37 + line * 1013) + ';' + people[(seed + line) % 4] + ';' +
                   QByteArray::number(100 + (seed + line) % 9) + ';' +
                   QByteArray::number(25000 + ((seed * 7919 + line * 104729) % 900000)) + ';' + name.toUtf8() + "\r\n";
    }
    return content;
}

QByteArray resultContent(const QString &name) {
    // The count of 4 is fixed text that matches the four data lines interfaceContent() writes;
    // change both together.
    return "RESULTADO DEL PROCESO DE NOMINA\r\nARCHIVO: " + name.toUtf8() +
           "\r\nREGISTROS PROCESADOS: 4\r\nREGISTROS CON NOVEDAD: 0\r\n";
}

// `number` runs on across offices, regions and both trees: the classification gathers them all in
// one tree by type and category, where a name two offices shared would be skipped as existing.
void writeFtpTree(TreeWriter &writer, const QList<QDate> &dates, int &number) {
    int seed = 0;
    for (const QString &code : DemoTree::officeCodes()) {
        const QString office = writer.folder(QStringLiteral("FTP/") + code);
        writer.folder(QStringLiteral("FTP/%1/Resultados").arg(code));
        // Three dates, four categories and four types make 48 files per office, so the four
        // offices use the numbers 1 to 192.
        for (const QDate &date : dates)
            for (const QChar category : Categories)
                for (const QString &type : interfaceTypes()) {
                    const QString name = DemoTree::interfaceFileName(category, date, type, ++number);
                    writer.file(office, name, interfaceContent(name, ++seed));
                }
    }
}

void writeRegionalTree(TreeWriter &writer, const QList<QDate> &dates, int &number) {
    // Starts above the 192 seeds the FTP tree uses, so no seed occurs in both trees.
    int seed = 1000;
    for (const QString &shared : {vocabulario::carpetaMedic(), vocabulario::carpetaPed()}) {
        const QString folder = writer.folder(QStringLiteral("Regional/") + shared);
        for (const QDate &date : dates)
            for (const QChar category : Categories) {
                const QString name = DemoTree::interfaceFileName(category, date, shared, ++number);
                writer.file(folder, name, interfaceContent(name, ++seed));
            }
    }
    for (const QString &region : vocabulario::regiones())
        for (const QString &code : DemoTree::officeCodes()) {
            const QString folder = writer.folder(QStringLiteral("Regional/%1/%2").arg(region, code));
            for (const QDate &date : dates)
                for (const QString &type : {QStringLiteral("PIG"), QStringLiteral("DESC")}) {
                    // Picks the category from the number before it is raised. The shared folders
                    // end at 216, so the first file here takes 216 % 4 = 0, "A", and is numbered
                    // 0217; the next takes "J" and 0218. Each folder gets six files, so PIG files
                    // here carry only A or S and DESC files only J or T.
                    const QChar category = Categories.at(number % Categories.size());
                    const QString name = DemoTree::interfaceFileName(category, date, type, ++number);
                    writer.file(folder, name, interfaceContent(name, ++seed));
                }
        }
}

// Result files named as the payroll runs name them: the category letter and date, then the office
// code that says which FTP folder and regional code folder each one goes back to.
void writeResultsTree(TreeWriter &writer, const QDate &date) {
    const QString digits = dateDigits(date);
    const QStringList &codes = DemoTree::officeCodes();
    struct ResultFolder {
        QString type;
        QString category;
        QChar letter;
        QStringList names;
    };
    // The positions 0 to 3 need at least four office codes; shortening that list breaks this table
    // and the names below.
    const QList<ResultFolder> folders{
        {QStringLiteral("DEDUCCIONES"),
         QStringLiteral("ACTIVOS"),
         u'A',
         {codes.at(0) + QStringLiteral(".nap"), codes.at(1) + QStringLiteral("NOGIR.nap"),
          codes.at(2) + QStringLiteral(".err"), codes.at(0) + QStringLiteral(".inf")}},
        {QStringLiteral("DEDUCCIONES"), QStringLiteral("TEMPORALES"), u'T', {codes.at(3) + QStringLiteral(".log")}},
        {QStringLiteral("PLAN EDUCACIONAL"), QStringLiteral("JUBILADOS"), u'J', {codes.at(1) + QStringLiteral(".nap")}},
        {QStringLiteral("PIGNORACIONES"), QStringLiteral("ACTIVOS"), u'A', {codes.at(2) + QStringLiteral(".nap")}},
    };
    for (const ResultFolder &result : folders) {
        const QString folder = writer.folder(QStringLiteral("Retorno/%1/%2").arg(result.type, result.category));
        for (const QString &rest : result.names) {
            // With the date 4 March 2024 the first name is "A030424NOR01.nap" and the second
            // "A030424CEN02NOGIR.nap".
            const QString name = result.letter + digits + rest;
            writer.file(folder, name, resultContent(name));
        }
    }
    const QString results = writer.folder(QStringLiteral("Retorno/") + vocabulario::carpetaResultados());
    // The last name carries neither date nor office code, unlike the three before it.
    for (const QString &name :
         {QStringLiteral("WPZ_A%1%2.INF").arg(digits, codes.at(0)),
          QStringLiteral("WPZ_T%1%2.INF").arg(digits, codes.at(3)),
          QStringLiteral("A%1%2.log").arg(digits, codes.at(2)), QStringLiteral("WPZ_PERSONAL DE DOBLE CONDICIÓN.INF")})
        writer.file(results, name, resultContent(name));
}

} // namespace

// The order is part of the demo: it decides which running numbers an office gets and which result
// files belong to it.
const QStringList &DemoTree::officeCodes() {
    static const QStringList codes{QStringLiteral("NOR01"), QStringLiteral("CEN02"), QStringLiteral("MAG03"),
                                   QStringLiteral("ORI04")};
    return codes;
}

QList<QDate> DemoTree::fileDates(const QDate &reference) {
    // The newest date must stay first, because the results tree is dated with it. A reference of 5
    // March 2024 gives 4 March, 26 February and 30 January.
    return {reference.addDays(-1), reference.addDays(-8), reference.addDays(-35)};
}

QString DemoTree::interfaceFileName(QChar category, const QDate &date, const QString &typeCode, int number) {
    // Category A, 5 March 2024, MEDIC and 7 give "A030524MEDIC_0007.txt". Four digits is a minimum
    // width: 10000 would be written in full.
    return QStringLiteral("%1%2%3_%4.txt")
        .arg(category)
        .arg(dateDigits(date), typeCode)
        .arg(number, 4, 10, QLatin1Char('0'));
}

QString DemoTree::stampName() {
    return QStringLiteral(".quenza-demo");
}

DemoTreeSummary generateDemoTree(const QString &root, const QDate &reference) {
    const QString stampPath = root + QLatin1Char('/') + DemoTree::stampName();
    QFile stamp(stampPath);
    // A readable stamp ends the run here, whatever `reference` says. The summary then carries the
    // date from the stamp, which is invalid if its text is not an ISO date, and both counts stay
    // 0.
    if (stamp.open(QIODevice::ReadOnly)) {
        DemoTreeSummary summary;
        summary.alreadyThere = true;
        summary.reference = QDate::fromString(QString::fromUtf8(stamp.readAll()).trimmed(), Qt::ISODate);
        return summary;
    }

    TreeWriter writer(root);
    writer.summary.reference = reference;
    const QList<QDate> dates = DemoTree::fileDates(reference);
    // Passed by reference through both writers, so the regional files continue where the FTP files
    // stop.
    int number = 0;
    writeFtpTree(writer, dates, number);
    writeRegionalTree(writer, dates, number);
    for (const char *empty : {"Espejo", "EspejoRegional", "Clasificacion"})
        writer.folder(QString::fromLatin1(empty));
    writeResultsTree(writer, dates.first());
    // Last, so that an interrupted run completes the tree the next time.
    writer.file(root, DemoTree::stampName(), reference.toString(Qt::ISODate).toUtf8() + '\n');
    // The file count includes the stamp itself.
    return writer.summary;
}

} // namespace quenza::demo
