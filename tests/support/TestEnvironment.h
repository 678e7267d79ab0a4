#pragma once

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

} // namespace quenza::test
