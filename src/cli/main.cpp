// quenza-transfer: the transfers of the main window, unattended (see quenza-transfer --help).

#include "cli/TransferCommand.h"
#include "platform/LocalTimeZone.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    quenza::pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return quenza::cli::runTransferCommand(arguments);
}
