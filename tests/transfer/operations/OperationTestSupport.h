#pragma once

#include "transfer/OperationSinks.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

namespace quenza::test {

// A memo that keeps its lines.
class RecordingLog final : public transfer::LogSink {
public:
    void clear() override { lines.clear(); }
    void append(const QString &line) override { lines.append(line); }

    QStringList lines;
};

// A progress bar that only remembers how far it got.
class RecordingProgress final : public transfer::ProgressSink {
public:
    void setMaximum(qint64 value) override { maximum = value; }
    void setPosition(qint64 value) override { position = value; }
    void keepPainting() override { ++paints; }

    qint64 maximum = 0;
    qint64 position = 0;
    int paints = 0;
};

// Writes `content` to `path`, creating missing folders.
void writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"));
QByteArray readFile(const QString &path);
// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString &root);
// The names of the files in the user's trash.
QStringList trashedNames();
// Sets a file's modification time.
void setModified(const QString &path, const QDateTime &when);

} // namespace quenza::test

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
