#pragma once

#include "controls/NotesExistence.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class SClientDataSet;

namespace quenza::dataset {
class ClientDataSet;
class RemoteServer;
} // namespace quenza::dataset

namespace quenza::controls {

// The data behind the notes window: the notes a user sees on a window or field value (QryGnNotas),
// the attached files (QryGnNfile) and mail details (QryGnConot) of the current note, the users an
// alternate user is chosen from (QryGnUsuar), and the rules for new notes, alerts, saving,
// numbering and deleting. Owns its datasets; every one of them reads through the same server.
class NotesData final : public QObject {
    Q_OBJECT

public:
    explicit NotesData(QObject *parent = nullptr);
    ~NotesData() override;

    // Binds every dataset to the application server.
    void setServer(dataset::RemoteServer *server);
    dataset::RemoteServer *server() const { return m_server; }

    SClientDataSet &QryGnNotas() const { return *m_notas; }
    SClientDataSet &QryGnNfile() const { return *m_nfile; }
    SClientDataSet &QryGnConot() const { return *m_conot; }
    SClientDataSet &QryGnUsuar() const { return *m_usuar; }

    // Opens the notes of the scope (its user's own plus the generic ones); field level when a
    // field name is given. The user list is opened too.
    void openNotes(const NotesScope &scope);
    // Opens the one note `number` of `form`, when the user may see it (own or generic).
    void openNote(const QString &user, const QString &form, int number);
    void closeNotes();

    const NotesScope &scope() const { return m_scope; }
    // The number of the current note (FRMT_NOTA); 0 before any.
    int currentNote() const { return m_currentNote; }
    // A note was saved or deleted since the last clear (gBoModificado).
    bool modified() const { return m_modified; }
    void clearModified() { m_modified = false; }

    // Switches the alert of the current note on or off (ALE_NOTA "S"/"N"), setting the values that
    // come with it; puts the note in edit state when browsing.
    void setAlerta(bool on);

    // Refuses, with the users' message, to delete a note that still has mail details or files.
    void checkNoteDeletable() const;
    // Asks whether to delete the current note (with `caption`) and, when files are attached,
    // whether they go too; then deletes the file rows (from the last) and the note. Returns
    // whether the note was deleted. Mail details must be removed first.
    bool deleteNote(const QString &caption);

    // Mail detail rows can be added or edited only while the note itself is not being edited.
    bool mailDetailsEditable() const;
    // Looks an identification up among employees with an active contract; on success sets the
    // current mail detail's COD_EMPR and returns true.
    bool lookUpEmployee(double identification);
    // "last name first name" of an employee; empty when unknown.
    QString employeeName(int company, double identification);

    // The application server's date and time (BuscarFechaServidor), for audit values.
    QDateTime serverTime() const;

    // The query text of the current list, as the printing library receives it.
    QString listCommandText() const;

    // Runs after a note was saved with COR_ALER "S".
    std::function<void()> onMailRequested;

private:
    void newNote();
    void checkNote();
    int nextNumber() const;
    void noteSaved();
    void reloadDetails();
    void newMailDetail();
    void newFile();
    void stampFile();
    void calcMailDetail();

    dataset::RemoteServer *m_server = nullptr;
    SClientDataSet *m_notas;
    SClientDataSet *m_nfile;
    SClientDataSet *m_conot;
    SClientDataSet *m_usuar;
    NotesScope m_scope;
    int m_currentNote = 0;
    bool m_modified = false;
    bool m_deleting = false;
    QHash<QString, QString> m_employeeNames;
};

// The names of the alert priorities "0", "1", "2"; empty for anything else.
QString priorityName(const QString &code);

} // namespace quenza::controls
