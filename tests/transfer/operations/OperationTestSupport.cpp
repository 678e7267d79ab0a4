/*
 * Helpers the operation tests share to build file trees, read them back and list what is in the
 * trash. Failed writes and time changes are reported through gtest, while a file that cannot be
 * opened reads as empty content.
 */
#include "OperationTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quenza::test {

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE returns only from this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList filesBelow(const QString &root) {
    QStringList files;
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        files.append(QDir(root).relativeFilePath(entries.next()));
    files.sort();
    return files;
}

QStringList trashedNames() {
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    return QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void setModified(const QString &path, const QDateTime &when) {
    QFile file(path);
    // ReadWrite keeps the content, which WriteOnly would truncate.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace quenza::test
