#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace quenza::cli {

// The options of quenza-transfer: the command line's, over those of a job file. Every option has
// the same name in both (a job file's key is the option without its dashes), so a job file can
// hold anything a command line can, and a command line overrides any of it.
class TransferOptions final {
public:
    // The steps a run may name, in no particular order.
    static const QStringList &knownSteps();

    // Parses the arguments after the program name: "--name value", "--name=value", flags and the
    // steps. Raises Refusal(Usage) for an unknown option, a missing value or an unknown step.
    static TransferOptions fromArguments(const QStringList &arguments);

    // Takes from section [Trabajo] of the job file every option the command line did not give;
    // its key "pasos" (or "steps") names the steps, blank- or comma-separated, when the command line
    // named none. Raises Refusal(Usage) for a missing file, an unknown key or step.
    void addJobFile(const QString &path);

    bool has(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name, const QString &defaultValue = {}) const {
        return m_values.value(name, defaultValue);
    }
    // A flag given on the command line, or given in a job file as yes/si/true/1 (no/false/0 turn
    // it off).
    bool flag(const QString &name) const;
    const QStringList &steps() const { return m_steps; }

    // The text of --help: usage, every option, the job file and the exit codes.
    static QString helpText();

private:
    void set(const QString &name, const QString &value, const QString &origin);
    static QStringList parseSteps(const QString &text, const QString &origin);

    QMap<QString, QString> m_values;
    QStringList m_steps;
};

} // namespace quenza::cli
