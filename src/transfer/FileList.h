#pragma once

#include <QListWidget>
#include <QString>

namespace quenza::transfer {

// A list of the files of one folder whose names match a mask ("*.txt", or several separated by ';')
// regardless of letter case, sorted by name regardless of letter case. A directory list keeps it on
// its folder; the mask changes from the window's check boxes.
class FileList final : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ directory WRITE setDirectory)
    Q_PROPERTY(QString Mask READ mask WRITE setMask)

public:
    explicit FileList(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }
    void setDirectory(const QString &directory);
    QString mask() const { return m_mask; }
    void setMask(const QString &mask);
    // Reads the folder again.
    void refresh();

private:
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
};

} // namespace quenza::transfer
