/*
 * Keeps named query-by-example sets on disk, one profile file per set, in a directory for each
 * owner class. A file holds the criteria in one section, keyed by field name, and the ordering in
 * another, keyed by position, so either can be saved without touching the other. The object stores
 * only the directory; each call derives the path from the set's name and opens the file anew.
 */
#include "controls/QbeSavedSets.h"

#include "platform/Errors.h"
#include "platform/ProfileFile.h"
#include "platform/QuenzaPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace quenza::controls {

namespace {

const QString Extension = QStringLiteral(".zqb");
const QString SqlSection = QStringLiteral("SQL");
const QString OrderSection = QStringLiteral("ORDER");

} // namespace

QbeSavedSets::QbeSavedSets(const QString &ownerClass)
    : m_directory(paths::underHome(QStringLiteral("Consultas/") + ownerClass)) {}

QString QbeSavedSets::filePath(const QString &name) const {
    return QDir(m_directory).filePath(name + Extension);
}

QStringList QbeSavedSets::names() const {
    QStringList result;
    const QFileInfoList files =
        QDir(m_directory).entryInfoList({QLatin1Char('*') + Extension}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        result.append(file.completeBaseName());
    return result;
}

QString QbeSavedSets::newName(int count) const {
    // A set deleted earlier leaves the count behind the highest number, so numbers already taken are
    // skipped rather than overwritten.
    for (int number = count + 1;; ++number) {
        // The number is padded to three digits: a count of 4 tries SQL005, then SQL006 if that
        // file exists. The name is not reserved, so a second call before the set is saved returns
        // the same one.
        const QString name = QStringLiteral("SQL%1").arg(number, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(filePath(name)))
            return name;
    }
}

void QbeSavedSets::makeDirectory() const {
    if (!QDir().mkpath(m_directory))
        throw OSError(QStringLiteral("No se pudo crear la carpeta de consultas %1").arg(m_directory), EACCES);
}

void QbeSavedSets::saveCriteria(const QString &name, const QList<QbeField> &fields) const {
    makeDirectory();
    ProfileFile file(filePath(name));
    // Empty criteria are not written, so without clearing the section a criterion the user has
    // since blanked would survive from the previous save.
    file.eraseSection(SqlSection);
    for (const QbeField &field : fields)
        if (!field.criterion.isEmpty())
            file.writeString(SqlSection, field.name, field.criterion);
}

void QbeSavedSets::saveOrdering(const QString &name, const QStringList &ordering) const {
    makeDirectory();
    ProfileFile file(filePath(name));
    // Clearing first matters when the list gets shorter: going from three entries to one would
    // otherwise leave keys 1 and 2 behind.
    file.eraseSection(OrderSection);
    for (int index = 0; index < ordering.size(); ++index)
        file.writeString(OrderSection, QString::number(index), ordering.at(index));
}

QStringList QbeSavedSets::ordering(const QString &name) const {
    QStringList result;
    // The keys are ignored, so the sort priority rests on the section's values being read in the
    // order they were written.
    for (const auto &[key, value] : ProfileFile(filePath(name)).readSectionValues(OrderSection))
        result.append(value);
    return result;
}

QString QbeSavedSets::criterion(const QString &name, const QString &fieldName) const {
    return ProfileFile(filePath(name)).readString(SqlSection, fieldName);
}

void QbeSavedSets::setCriterion(const QString &name, const QString &fieldName, const QString &criterion) const {
    ProfileFile(filePath(name)).writeString(SqlSection, fieldName, criterion);
}

bool QbeSavedSets::remove(const QString &name) const {
    // A failed removal is reported only through the return value, unlike a failed rename, which
    // throws.
    return QFile::remove(filePath(name));
}

void QbeSavedSets::rename(const QString &name, const QString &newName) const {
    const QString trimmed = newName.trimmed();
    // The name becomes a file name inside the set directory, never a path elsewhere.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('/')))
        throw OSError(
            QStringLiteral("No se pudo renombrar la consulta %1: el nombre '%2' no es v\u00e1lido").arg(name, trimmed),
            EINVAL);
    QFile file(filePath(name));
    const QString target = filePath(trimmed);
    // QFile::rename does not overwrite an existing file, so another set with that name survives.
    // The target is looked up only after the failure, to tell a name already taken from other
    // errors.
    if (!file.rename(target))
        throw OSError(
            QStringLiteral("No se pudo renombrar la consulta %1 a %2: %3").arg(name, trimmed, file.errorString()),
            QFileInfo::exists(target) ? EEXIST : EIO);
}

} // namespace quenza::controls
