// quenza-demo: writes the demo's FTP, regional, mirror, classification and results trees. See --help.

#include "host/demo/DemoTree.h"
#include "platform/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Exits with 0 when the tree was written or was there already, 1 when generating it failed, and 2
// for a wrong number of folders or an invalid date.
int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenza-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the demo trees below FOLDER: the FTP tree the demo FTP server serves, the regional "
                       "tree, the empty mirror and classification trees and a tree of results to return. A folder "
                       "written before is left as it is."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("the demo folder"));
    parser.addOption({QStringLiteral("date"),
                      QStringLiteral("The day the files are dated from, as yyyy-mm-dd (default: today)."),
                      QStringLiteral("date")});
    // Answers --help and rejects unknown options by ending the process, so the code below sees
    // only options it knows.
    parser.process(application);
    // showHelp() does not return, so exactly one folder is present when first() is called further
    // down.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QDate reference = QDate::currentDate();
    if (parser.isSet(QStringLiteral("date"))) {
        reference = QDate::fromString(parser.value(QStringLiteral("date")), Qt::ISODate);
        // A day that does not exist, such as 2024-02-30, is also refused here, before anything is
        // written.
        if (!reference.isValid()) {
            std::fprintf(stderr, "quenza-demo: not a date: %s\n", qPrintable(parser.value(QStringLiteral("date"))));
            return 2;
        }
    }
    const QString folder = parser.positionalArguments().first();
    try {
        const quenza::demo::DemoTreeSummary summary = quenza::demo::generateDemoTree(folder, reference);
        // In this case a date given with --date has had no effect, since the existing files keep
        // theirs.
        if (summary.alreadyThere)
            std::printf("quenza-demo: the demo tree in %s is there already\n", qPrintable(folder));
        else
            std::printf("quenza-demo: wrote %d folders and %d files in %s\n", summary.folders, summary.files,
                        qPrintable(folder));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quenza-demo: %s\n", qPrintable(quenza::messageOf(error)));
        return 1;
    }
    return 0;
}
