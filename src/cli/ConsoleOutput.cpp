#include "cli/ConsoleOutput.h"

#include <QLocale>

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
    m_sinceLastPlainLine.start();
}

QString ConsoleOutput::progressLine(const JobProgress &progress) {
    QString line = progress.operation;
    // Between files, what the job is doing ("Listando /NORTE (1 de 3)").
    const QString &doing = progress.currentFile.isEmpty() ? progress.activity : progress.currentFile;
    if (!doing.isEmpty())
        line += u": "_s + doing;
    line += u" — "_s + QString::number(progress.filesDone);
    if (progress.filesTotal >= 0)
        line += u" de "_s + QString::number(progress.filesTotal);
    line += u" archivos, "_s + bytesText(progress.bytesDone);
    if (progress.bytesTotal >= 0)
        line += u" de "_s + bytesText(progress.bytesTotal);
    line += progress.bytesPerSecond > 0 ? u", "_s + bytesText(progress.bytesPerSecond) + u"/s"_s : u", detenido"_s;
    if (progress.timeLeft) {
        const qint64 seconds = progress.timeLeft->count();
        line += u", faltan %1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    if (progress.failures > 0)
        line += u", %1 con errores"_s.arg(progress.failures);
    return line;
}

void ConsoleOutput::showProgress(const JobProgress &progress) {
    if (m_terminal) {
        write(u"\r\033[K"_s + progressLine(progress));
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
