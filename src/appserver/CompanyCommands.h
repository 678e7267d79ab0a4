#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;

namespace quenza::appserver {

class Admin;

// The quenza-appserver commands that give a company what its workstations need before the first
// sign-on: the transfer settings (NM_COTRA) and the file-transfer service's address (Gn_WEBSE).

// Their lines of the tool's usage text.
extern const char *const CompanyCommandsUsage;

// The options only these commands take (the FTP folder, host, port and user are shared with
// seed-demo and declared by the tool).
QList<QCommandLineOption> companyCommandOptions();

// Reads a secret, prompting with the text; never from the command line.
using SecretReader = std::function<QString(const QString &prompt)>;

// Runs `positional[0]` when it is one of these commands and returns true; false for any other
// command. Raises quenza::Error for wrong arguments or an unknown company.
bool runCompanyCommand(const QStringList &positional, const QCommandLineParser &parser, Admin &admin,
                       const SecretReader &readSecret);

} // namespace quenza::appserver
