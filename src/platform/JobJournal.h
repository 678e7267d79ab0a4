#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenza {

// One file a job worked on, as the journal keeps it.
struct JournalEntry {
    QDateTime time;
    QString operation; // the job: "Clasificar", "Copiar BackUp", ...
    QString action;    // what was done to the file: "copia", "movimiento", "descarga", ...
    QString source;
    QString destination; // empty when nothing was written
    qint64 bytes = 0;    // bytes written
    QByteArray sha256;   // of the content written, raw; empty when nothing was written
    QString result;      // "HECHO", "OMITIDO", "FALLO" or "CANCELADO"
    QString reason;      // why it was skipped or failed
};

// The transfer journal: one line per file, appended to one file per day, so that a person can tell
// where a file went and when. Each line reaches the file with a single write(2) on a descriptor
// opened with O_APPEND, so a crash loses at most the line being written and two processes writing
// at once never mix their lines; should the system take only part of a line (a full disk), the
// rest is written after it, and a line left unfinished by a failed write is ended before the next
// one, so it never runs into it. Fields are separated by tabs; a tab, line break or backslash
// inside a field is written as \t, \n, \r or \\.
class JobJournal final {
public:
    using Now = std::function<QDateTime()>;

    // Writes into `directory`, created when missing.
    explicit JobJournal(QString directory, Now now = &QDateTime::currentDateTime);
    ~JobJournal();
    JobJournal(const JobJournal &) = delete;
    JobJournal &operator=(const JobJournal &) = delete;

    // $QUENZA_HOME/Diario.
    static QString defaultDirectory();

    // The file of `day`'s lines.
    QString fileFor(const QDate &day) const;
    QString today() const { return fileFor(m_now().date()); }

    // Appends the entry, stamped now when its time is not set. Returns the error's text when the
    // line could not be written; nothing otherwise.
    std::optional<QString> record(JournalEntry entry);

    // The line as it is written, without its line feed.
    static QByteArray line(const JournalEntry &entry);
    // The fields of each line of `day`'s file, as they were given (escapes undone); none when the
    // day has no file.
    QList<QStringList> read(const QDate &day) const;

private:
    bool openFor(const QDate &day, QString &error);

    QString m_directory;
    Now m_now;
    int m_fd = -1;
    QDate m_day;
    bool m_unfinishedLine = false; // a failed write left part of a line in the file
};

} // namespace quenza
