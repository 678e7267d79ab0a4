#pragma once

#include "controls/QbeQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::controls {

// The saved criteria sets of one form: one profile file "<name>.zqb" per set in
// $QUENZA_HOME/Consultas/<form class>/, with the non-empty criteria under [SQL] (keyed by field
// name) and the ordering entries under [ORDER] (keyed by position from 0).
class QbeSavedSets final {
public:
    explicit QbeSavedSets(const QString &ownerClass);

    const QString &directory() const { return m_directory; }
    QString filePath(const QString &name) const;

    // The names of the saved sets, in file-name order.
    QStringList names() const;
    // "SQL" + the lowest three-digit number above `count` that names no set yet.
    QString newName(int count) const;

    // Write the set's criteria (the non-empty ones) or its ordering, replacing what the file held
    // there; the directory is created if needed.
    void saveCriteria(const QString &name, const QList<QbeField> &fields) const;
    void saveOrdering(const QString &name, const QStringList &ordering) const;
    QStringList ordering(const QString &name) const;
    // The stored criterion of a field; empty when the set holds none.
    QString criterion(const QString &name, const QString &fieldName) const;
    void setCriterion(const QString &name, const QString &fieldName, const QString &criterion) const;

    // Deletes the set's file; false when it could not be removed.
    bool remove(const QString &name) const;
    // Gives the set the name `newName` (trimmed); raises quenza::OSError when the file cannot be
    // renamed, also when a set of that name exists.
    void rename(const QString &name, const QString &newName) const;

private:
    void makeDirectory() const;

    QString m_directory;
};

} // namespace quenza::controls
