#pragma once

#include <QString>

namespace quenza::test {

// The application server as the module reaches it in tests: a SQLite database under the test's
// $QUENZA_HOME (profile "PRUEBA", the server configuration's default), made afresh by each
// instance and seeded with
//   companies 1 "EMPRESA UNO" and 2 "EMPRESA, DOS";
//   ANA (password "clave-ana"): company 1 "CSS", company 2 "DNN";
//   NOPERM ("clave-noperm"): no company;
// and the in-process server library registered in the test's class registry, so that a process
// window with any connection kind other than "DCOM" activates it.
class ModuleServer {
public:
    ModuleServer();

    static inline const QString Profile = QStringLiteral("PRUEBA");

    // A minimal transfer-settings row (NM_COTRA) for company 1, which the main window loads as it
    // is shown.
    void seedTransferSettings() const;
    // Runs a statement straight on the database (test set-up beyond the seed).
    void run(const QString &sql) const;
    QString databaseFile() const { return m_databaseFile; }

private:
    QString m_configFile;
    QString m_databaseFile;
};

} // namespace quenza::test
