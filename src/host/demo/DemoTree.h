#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace quenza::demo {

// The demo's folders below its root (the folder seed-demo points the demo company at):
//   FTP/              the tree the demo FTP server serves: one folder per office code, each
//                     holding payroll interface files <category><mmddyy><type>_<number>.txt of
//                     several dates, categories and types, and an empty "Resultados" folder
//                     for the uploaded results
//   Regional/         the regional tree: "MEDIC" and "PED" with their files, and the four region
//                     folders with one folder per office code
//   Espejo/, EspejoRegional/, Clasificacion/   the mirror and classification trees, empty
//   Retorno/          a classification tree of result files to return: type and category folders
//                     with .nap/.err/.log/.inf files, and "RESULTADOS" with prefixed .INF files
//                     and the dual-condition staff file
struct DemoTree {
    static const QStringList &officeCodes();
    // The dates the interface files carry: a few days and weeks before `reference`.
    static QList<QDate> fileDates(const QDate &reference);
    // The interface file name of category letter, date, type code and sequence number.
    static QString interfaceFileName(QChar category, const QDate &date, const QString &typeCode, int number);
    // The file the root holds once the tree is complete; its text is the reference date.
    static QString stampName();
};

struct DemoTreeSummary {
    bool alreadyThere = false; // the tree was complete before: nothing was written
    QDate reference;           // the date the files were dated from
    int folders = 0;           // folders created
    int files = 0;             // files created
};

// Writes the demo tree below `root` with files dated from `reference`. Existing files are never
// replaced; a root that carries the stamp is left as it is, so running it again changes nothing.
// Raises quenza::Error naming the folder or file that cannot be written.
DemoTreeSummary generateDemoTree(const QString &root, const QDate &reference);

} // namespace quenza::demo
