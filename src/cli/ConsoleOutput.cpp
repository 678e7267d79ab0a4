/*
 * Prints log lines and job progress to one stream, in a form chosen once by whether that stream is
 * a terminal. Progress arrives through the signals connected in follow; m_progressShown records
 * whether an unfinished progress line is on screen, so that append and endProgress know when to
 * erase it.
 */
#include "cli/ConsoleOutput.h"

#include <QLocale>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

constexpr qint64 plainProgressEveryMs = 10000;

QString bytesText(qint64 bytes) {
    return QLocale(QLocale::Spanish).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

ConsoleOutput::ConsoleOutput(std::FILE *stream)
    : m_stream(stream)
    , m_terminal(::isatty(::fileno(stream)) == 1) {}

ConsoleOutput::~ConsoleOutput() {
    endProgress();
}

// Flushes each time because a progress line has no newline and could otherwise stay in the
// stream's buffer.
void ConsoleOutput::write(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
}

void ConsoleOutput::append(const QString &line) {
    if (m_progressShown)
        write(u"\r\033[K"_s);
    write(line + u'\n');
    m_progressShown = false;
}

void ConsoleOutput::follow(const Job &job) {
    connect(&job, &Job::progressChanged, this, &ConsoleOutput::showProgress);
    connect(&job, &Job::finished, this, &ConsoleOutput::endProgress);
    // Counting starts here, so off a terminal a job shorter than plainProgressEveryMs prints no
    // progress line.
    m_sinceLastPlainLine.start();
}

QString ConsoleOutput::progressLine(const JobProgress &progress, qsizetype width) {
    // Between files, what the job is doing ("Listando /NORTE (1 de 3)").
    QString doing = progress.currentFile.isEmpty() ? progress.activity : progress.currentFile;
    QString figures = u" — "_s + QString::number(progress.filesDone);
    // A negative total means it is not known, and the "de" part is left out.
    if (progress.filesTotal >= 0)
        figures += u" de "_s + QString::number(progress.filesTotal);
    figures += u" archivos, "_s + bytesText(progress.bytesDone);
    if (progress.bytesTotal >= 0)
        figures += u" de "_s + bytesText(progress.bytesTotal);
    figures += progress.bytesPerSecond > 0 ? u", "_s + bytesText(progress.bytesPerSecond) + u"/s"_s : u", detenido"_s;
    if (progress.timeLeft) {
        const qint64 seconds = progress.timeLeft->count();
        // Minutes are not split into hours: 125 seconds give "2:05" and 3700 give "61:40".
        figures += u", faltan %1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    if (progress.failures > 0)
        figures += u", %1 con errores"_s.arg(progress.failures);
    const QString separator = u": "_s;
    // Captures by reference, so calling it again after `doing` is shortened builds the shorter
    // line.
    const auto whole = [&]() -> QString {
        return progress.operation + (doing.isEmpty() ? QString() : separator + doing) + figures;
    };
    if (width <= 0 || whole().size() <= width)
        return whole();
    // Too long for the line: the path loses its beginning first, its end (the file's name) stays.
    const qsizetype room = width - progress.operation.size() - separator.size() - figures.size();
    // With width 60, a 10-character operation and 40 characters of figures, room is 60 - 10 - 2 -
    // 40 = 8: the ellipsis and the last 7 characters of the path. Below 2 the path is dropped, and
    // the final cut trims the figures if needed.
    doing = room >= 2 ? u"…"_s + doing.right(room - 1) : QString();
    return whole().left(width);
}

void ConsoleOutput::showProgress(const JobProgress &progress) {
    if (m_terminal) {
        // A line longer than the terminal would wrap, and rewriting it would clear only its last row.
        winsize size{};
        // If the size cannot be read, the width passed on is -1, which progressLine takes as no
        // limit. Otherwise one column stays free.
        const qsizetype columns = ::ioctl(::fileno(m_stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
        write(u"\r\033[K"_s + progressLine(progress, columns - 1));
        m_progressShown = true;
        return;
    }
    if (m_sinceLastPlainLine.elapsed() < plainProgressEveryMs)
        return;
    m_sinceLastPlainLine.restart();
    write(progressLine(progress) + u'\n');
}

void ConsoleOutput::endProgress() {
    if (!m_progressShown)
        return;
    write(u"\r\033[K"_s);
    m_progressShown = false;
}

} // namespace quenza::cli
