// Another instance of an application window for the single-instance guard's tests: registers a
// window with the title and instance folder it is given, says "ready", and says "raised" and ends
// when another instance brings it to the front.
#include "framework/InstanceDirectory.h"
#include "framework/InstanceRegistration.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: framework_instance_helper TITLE FOLDER\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(arguments.at(1));
    window.show();
    const quenza::framework::InstanceDirectory directory(arguments.at(2));
    quenza::framework::InstanceRegistration registration(&window, directory);
    QObject::connect(&registration, &quenza::framework::InstanceRegistration::raiseRequested, &application, [] {
        std::printf("raised\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
