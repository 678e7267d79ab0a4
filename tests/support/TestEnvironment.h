#pragma once

#include <QList>
#include <QString>

namespace quenza::test {

// The private folder of this test process. Before the Qt application starts, the test main points
// HOME, QUENZA_HOME and the XDG folders into it, so no test writes outside a temporary folder.
QString privateRoot();
void setPrivateRoot(const QString &path); // called once by the test main

// The build folder (where bin/ and lib/ are), for tests that start or load built binaries.
QString buildDir();
QString builtBinary(const QString &name);  // buildDir()/bin/name
QString builtLibrary(const QString &name); // buildDir()/lib/name

// An error the code under test reported to the user (an unattended run writes it to a log instead
// of opening the error dialog).
struct ShownError {
    QString kind; // the error dialog's kind letter ("D", "C", "X", "G", ...)
    QString title;
    QString message;
};
QList<ShownError> shownErrors();

} // namespace quenza::test
