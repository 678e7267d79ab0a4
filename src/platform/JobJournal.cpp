#include "platform/JobJournal.h"

#include "platform/Errors.h"
#include "platform/QuenzaPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quenza {

namespace {

QByteArray escaped(const QString &field) {
    QByteArray out;
    const QByteArray utf8 = field.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(const QByteArray &field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const char next = field.at(++i);
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

} // namespace

JobJournal::JobJournal(QString directory, Now now)
    : m_directory(std::move(directory))
    , m_now(std::move(now)) {}

JobJournal::~JobJournal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString JobJournal::defaultDirectory() {
    return paths::underHome(QStringLiteral("Diario"));
}

QString JobJournal::fileFor(const QDate &day) const {
    return m_directory + QStringLiteral("/transferencias-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

QByteArray JobJournal::line(const JournalEntry &entry) {
    const QList<QByteArray> fields{entry.time.toString(Qt::ISODateWithMs).toUtf8(),
                                   escaped(entry.operation),
                                   escaped(entry.action),
                                   escaped(entry.source),
                                   escaped(entry.destination),
                                   QByteArray::number(entry.bytes),
                                   entry.sha256.toHex(),
                                   escaped(entry.result),
                                   escaped(entry.reason)};
    return fields.join('\t');
}

QList<QStringList> JobJournal::read(const QDate &day) const {
    QList<QStringList> lines;
    QFile file(fileFor(day));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields;
        for (const QByteArray &field : line.split('\t'))
            fields.append(unescaped(field));
        lines.append(fields);
    }
    return lines;
}

bool JobJournal::openFor(const QDate &day, QString &error) {
    if (m_fd >= 0 && m_day == day)
        return true;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!QDir().mkpath(m_directory)) {
        error = QStringLiteral("No se puede crear la carpeta del diario \"%1\".").arg(m_directory);
        return false;
    }
    const QString path = fileFor(day);
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        error = OSError::fromErrno(QStringLiteral("No se puede abrir el diario \"%1\"").arg(path)).message();
        return false;
    }
    m_day = day;
    m_unfinishedLine = false;
    return true;
}

std::optional<QString> JobJournal::record(JournalEntry entry) {
    if (!entry.time.isValid())
        entry.time = m_now();
    QString error;
    if (!openFor(entry.time.date(), error))
        return error;
    // A line an earlier write left unfinished is ended first, so this one stays a line of its own.
    const QByteArray text = (m_unfinishedLine ? QByteArrayLiteral("\n") : QByteArray()) + line(entry) + '\n';
    // One write for the line, unless the system takes only part of it: then the rest follows.
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(m_fd, text.constData() + done, size_t(text.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            error = OSError::fromErrno(QStringLiteral("No se puede escribir en el diario \"%1\"").arg(fileFor(m_day)))
                        .message();
            if (done > 0)
                m_unfinishedLine = text.at(done - 1) != '\n';
            return error;
        }
        done += written;
    }
    m_unfinishedLine = false;
    return std::nullopt;
}

} // namespace quenza
