/*
 * Keeps the notes of a form, or of one field value on it, with their attached files, mail details
 * and the user list in four client datasets. After setServer(), openNotes() or openNote() sets the
 * scope and loads the notes; scrolling, saving or deleting then runs reloadDetails(), which
 * reopens files and mail details for the current note. Hooks set in the constructor carry the
 * rules: defaults for new records, checks and numbering before a post, upload after it. m_scope
 * supplies user and form for new rows, and m_currentNote the number that ties detail rows to their
 * note.
 */
#include "controls/NotesData.h"

#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/automation/Dispatch.h"

namespace quenza::controls {

namespace {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::FieldType;

const QString Yes = QStringLiteral("S");
const QString No = QStringLiteral("N");
const QString DeleteQuestion = QStringLiteral("Desea Eliminar el Registro?");

const QString NotesColumns = QStringLiteral(
    "SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA,"
    " PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5,"
    " MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_NOTAS");
// Notes a user sees: their own and the generic ones.
const QString Visible = QStringLiteral(" AND (UPPER(USU_NOTA) = :P_USU_NOTA OR TIP_ALER = 'G')");

// Takes any QVariant, so dates and numbers go through here too. It doesn't put the dataset into
// edit state; that is up to the caller.
void setText(ClientDataSet &dataSet, const char *field, const QVariant &value) {
    dataSet.fieldByName(QString::fromLatin1(field)).setValue(value);
}

// Trimming lets values from blank-padded fixed-length columns compare equal to constants such as
// Yes.
QString text(const ClientDataSet &dataSet, const char *field) {
    return dataSet.fieldByName(QString::fromLatin1(field)).asString().trimmed();
}

bool editing(const ClientDataSet &dataSet) {
    return dataSet.state() == DataSetState::Edit || dataSet.state() == DataSetState::Insert;
}

// The query comes back unopened so that the caller can set its parameters first; it is freed with
// the returned pointer.
std::unique_ptr<SClientDataSet> temporal(dataset::RemoteServer *server, const QString &commandText) {
    auto query = std::make_unique<SClientDataSet>();
    query->setRemoteServer(server);
    query->setProviderName(QStringLiteral("DtsPTemporal"));
    query->setCommandText(commandText);
    return query;
}

// Sends the change log to the server at once; a refused change raises the server's message.
void applyNow(SClientDataSet &dataSet) {
    // An empty change log costs no call to the server.
    if (dataSet.changeCount() == 0)
        return;
    try {
        dataSet.applyUpdates(-1);
    } catch (const Error &error) {
        // The object name set in the constructor becomes the prefix, as in "QryGnNotas: " followed
        // by the server's message.
        throw DatabaseError(dataSet.objectName() + QStringLiteral(": ") + error.message());
    }
}

// The 24 columns of the notes list; the grid of all notes shows those with a caption.
void addNoteFields(ClientDataSet &notes) {
    // A null caption hides the column, and size 0 is given for types that have no length.
    struct Column {
        const char *name;
        FieldType type;
        int size;
        const char *caption;
    };
    static const Column columns[] = {
        {"FOR_NOTA", FieldType::FixedString, 50, nullptr},
        {"RMT_NOTA", FieldType::Integer, 0, nullptr},
        {"CAM_NOTA", FieldType::FixedString, 8, nullptr},
        {"CON_CAMP", FieldType::FixedString, 255, nullptr},
        {"TEM_NOTA", FieldType::FixedString, 50, "Tema Nota"},
        {"ALE_NOTA", FieldType::FixedString, 1, "Alerta"},
        {"FEC_ALER", FieldType::DateTime, 0, "Fecha Alerta"},
        {"CUM_ALER", FieldType::FixedString, 1, "Cumplio Alerta"},
        {"PRI_ALER", FieldType::String, 1, "Prioridad"},
        {"COR_ALER", FieldType::FixedString, 1, "Correo Alerta"},
        {"FEC_NOTA", FieldType::DateTime, 0, "Fecha Nota"},
        {"DES_NOT1", FieldType::FixedString, 50, "Nota Uno"},
        {"DES_NOT2", FieldType::FixedString, 50, "Nota Dos"},
        {"DES_NOT3", FieldType::FixedString, 50, "Nota Tres"},
        {"DES_NOT4", FieldType::FixedString, 50, "Nota Cuatro"},
        {"DES_NOT5", FieldType::FixedString, 50, "Nota Cinco"},
        {"TIP_ALER", FieldType::FixedString, 1, nullptr},
        {"USU_NOTA", FieldType::FixedString, 8, nullptr},
        {"USU_ALTE", FieldType::FixedString, 8, nullptr},
        {"MOS_NOTA", FieldType::FixedString, 1, nullptr},
        {"LIT_NOTA", FieldType::Memo, 0, nullptr},
        {"ACT_USUA", FieldType::String, 8, nullptr},
        {"ACT_HORA", FieldType::DateTime, 0, nullptr},
        {"ACT_ESTA", FieldType::FixedString, 1, nullptr},
    };
    for (const Column &column : columns) {
        const QString name = QString::fromLatin1(column.name);
        // Form and number together identify a note, since nextNumber() counts separately for each
        // form.
        const bool key = name == QLatin1String("FOR_NOTA") || name == QLatin1String("RMT_NOTA");
        dataset::Field &field = notes.addField({name, column.type, column.size, false, key});
        field.setVisible(column.caption != nullptr);
        if (column.caption)
            field.setDisplayLabel(QString::fromUtf8(column.caption));
    }
}

// The attached files: path and description shown, the note and audit columns hidden.
void addFileFields(ClientDataSet &files) {
    const dataset::FieldDef hidden[] = {{QStringLiteral("ACT_USUA"), FieldType::String, 8},
                                        {QStringLiteral("ACT_HORA"), FieldType::DateTime},
                                        {QStringLiteral("ACT_ESTA"), FieldType::FixedString, 1},
                                        {QStringLiteral("FOR_NOTA"), FieldType::FixedString, 50, false, true},
                                        {QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, false, true}};
    for (const dataset::FieldDef &definition : hidden)
        files.addField(definition).setVisible(false);
    files.addField({QStringLiteral("RUT_FILE"), FieldType::String, 250, true, true})
        .setDisplayLabel(QStringLiteral("Archivos"));
    files.addField({QStringLiteral("DES_FILE"), FieldType::String, 255}).setDisplayLabel(QStringLiteral("Descripción"));
}

} // namespace

// The code is a position in the list: "0" gives "Alta", "1" "Media" and "2" "Baja". A number
// outside the list, such as "3", gives an empty string through QStringList::value(), and so does
// blank or non-numeric text.
QString priorityName(const QString &code) {
    static const QStringList names{QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")};
    bool ok = false;
    const int index = code.trimmed().toInt(&ok);
    return ok ? names.value(index) : QString();
}

NotesData::NotesData(QObject *parent)
    : QObject(parent)
    , m_notas(new SClientDataSet(this))
    , m_nfile(new SClientDataSet(this))
    , m_conot(new SClientDataSet(this))
    , m_usuar(new SClientDataSet(this)) {
    m_notas->setObjectName(QStringLiteral("QryGnNotas"));
    addNoteFields(*m_notas);
    m_notas->setProviderName(QStringLiteral("DtsPGnNotas"));
    m_notas->SMainTable = QStringLiteral("GN_NOTAS");
    m_notas->setReconcileHandler(&SClientDataSet::QuenzaReconcileError);
    // Applied by the handlers below, so that what follows a save sees it on the server.
    m_notas->AutoApply = false;
    // Saving a note runs through two of these hooks: checkNote() may refuse it by throwing and
    // gives a new note its number, then noteSaved() uploads it and refreshes the details.
    m_notas->onNewRecord = [this](ClientDataSet &) { newNote(); };
    m_notas->beforePost = [this](ClientDataSet &) { checkNote(); };
    m_notas->afterPost = [this](ClientDataSet &) { noteSaved(); };
    m_notas->afterScroll = [this](ClientDataSet &) { reloadDetails(); };
    m_notas->afterDelete = [this](ClientDataSet &) {
        // The deletion is uploaded first; if the server refuses it, the exception skips the
        // modified flag and the reload.
        applyNow(*m_notas);
        m_modified = true;
        reloadDetails();
    };
    m_notas->beforeDelete = [this](ClientDataSet &) {
        // deleteNote() raises m_deleting around its own call, so a delete started elsewhere, for
        // example from a grid, stops here instead of skipping the questions.
        if (!m_deleting)
            throw Error(QStringLiteral("Las notas se eliminan con su confirmación."));
    };

    m_nfile->setObjectName(QStringLiteral("QryGnNfile"));
    addFileFields(*m_nfile);
    m_nfile->setProviderName(QStringLiteral("DtsPGnNfile"));
    m_nfile->setReconcileHandler(&SClientDataSet::QuenzaReconcileError);
    m_nfile->onNewRecord = [this](ClientDataSet &) { newFile(); };
    m_nfile->beforeEdit = [this](ClientDataSet &) {
        // A new note has no number until checkNote() runs, so a file added earlier would be tied
        // to whatever m_currentNote still holds from the note before.
        if (m_notas->isEmpty() || editing(*m_notas))
            throw Error(QStringLiteral("Guarde la nota antes de modificar sus archivos."));
    };
    // This takes over the handler assigned just above, so it must stay after that assignment.
    m_nfile->beforeInsert = m_nfile->beforeEdit;
    m_nfile->beforePost = [this](ClientDataSet &) { stampFile(); };

    m_conot->setObjectName(QStringLiteral("QryGnConot"));
    m_conot->setProviderName(QStringLiteral("DtsPGnConot"));
    m_conot->setReconcileHandler(&SClientDataSet::QuenzaReconcileError);
    m_conot->addField({QStringLiteral("FOR_NOTA"), FieldType::FixedString, 50, true, true});
    m_conot->addField({QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, true});
    m_conot->addField({QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true});
    m_conot->addField({QStringLiteral("COD_EMPL"), FieldType::Float, 0, true, true})
        .setDisplayLabel(QStringLiteral("Identificación"));
    m_conot->addField({QStringLiteral("ACT_USUA"), FieldType::String, 8});
    m_conot->addField({QStringLiteral("ACT_HORA"), FieldType::DateTime});
    m_conot->addField({QStringLiteral("ACT_ESTA"), FieldType::FixedString, 1});
    // This column isn't in GN_CONOT; calcMailDetail() fills it from the employee's company and
    // identification.
    m_conot->addField({QStringLiteral("DtfNmbEmpleado"), FieldType::String, 50}, dataset::FieldKind::Calculated)
        .setDisplayLabel(QStringLiteral("Nombre Empleado"));
    for (const char *hidden : {"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "ACT_USUA", "ACT_HORA", "ACT_ESTA"})
        m_conot->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    m_conot->onCalcFields = [this](ClientDataSet &) { calcMailDetail(); };
    m_conot->onNewRecord = [this](ClientDataSet &) { newMailDetail(); };
    m_conot->AutoApply = false;
    m_conot->afterPost = [this](ClientDataSet &) {
        // Upload comes before the reload, because reloadDetails() closes this dataset and reads
        // the rows again from the server.
        applyNow(*m_conot);
        reloadDetails();
    };
    m_conot->afterDelete = [this](ClientDataSet &) { applyNow(*m_conot); };

    m_usuar->setObjectName(QStringLiteral("QryGnUsuar"));
    m_usuar->setProviderName(QStringLiteral("DtsPTemporal"));
    m_usuar->setCommandText(QStringLiteral("SELECT COD_USUA, NOM_USUA FROM gn_usuar ORDER BY NOM_USUA"));
}

NotesData::~NotesData() = default;

void NotesData::setServer(dataset::RemoteServer *server) {
    m_server = server;
    for (SClientDataSet *dataSet : {m_notas, m_nfile, m_conot, m_usuar})
        dataSet->setRemoteServer(server);
}

void NotesData::openNotes(const NotesScope &scope) {
    // Stored before any dataset opens, because reloadDetails() falls back on the form in it when
    // there are no notes, and newNote() takes its defaults from it.
    m_scope = scope;
    const bool fieldLevel = !scope.field.isEmpty();
    // The OR inside Visible is in parentheses, so the conditions added after it still limit the
    // generic notes as well as the user's own.
    QString query = NotesColumns + QStringLiteral(" WHERE UPPER(FOR_NOTA) = :P_FOR_NOTA") + Visible;
    // A scope without a field lists just the notes on the form as a whole, those with a blank
    // CAM_NOTA; notes on single fields stay out of that list.
    query += fieldLevel ? QStringLiteral(" AND UPPER(CAM_NOTA) = :P_CAM_NOTA AND UPPER(CON_CAMP) = :P_CON_CAMP")
                        : QStringLiteral(" AND (CAM_NOTA IS NULL OR TRIM(CAM_NOTA) = '')");
    m_notas->setCommandText(query + QStringLiteral(" ORDER BY RMT_NOTA"));
    m_notas->paramByName(QStringLiteral("P_FOR_NOTA")).value = scope.form.trimmed().toUpper();
    m_notas->paramByName(QStringLiteral("P_USU_NOTA")).value = scope.user.trimmed().toUpper();
    if (fieldLevel) {
        // The query compares in upper case on both sides: field "cod_empl" with value "ab1" is
        // sought as "COD_EMPL" and "AB1". The field name is trimmed too, the value is not.
        m_notas->paramByName(QStringLiteral("P_CAM_NOTA")).value = scope.field.trimmed().toUpper();
        m_notas->paramByName(QStringLiteral("P_CON_CAMP")).value = scope.value.toUpper();
    }
    m_usuar->close();
    m_usuar->open();
    m_notas->open();
}

void NotesData::openNote(const QString &user, const QString &form, int number) {
    // Field and value stay empty, so a note added after this call belongs to the form and not to a
    // field.
    m_scope = {user, form, {}, {}};
    m_notas->setCommandText(NotesColumns + QStringLiteral(" WHERE UPPER(FOR_NOTA) = :P_FOR_NOTA") + Visible +
                            QStringLiteral(" AND RMT_NOTA = :P_RMT_NOTA"));
    m_notas->paramByName(QStringLiteral("P_FOR_NOTA")).value = form.trimmed().toUpper();
    m_notas->paramByName(QStringLiteral("P_USU_NOTA")).value = user.trimmed().toUpper();
    m_notas->paramByName(QStringLiteral("P_RMT_NOTA")).value = number;
    m_usuar->close();
    m_usuar->open();
    m_notas->open();
}

void NotesData::closeNotes() {
    // The details close before the notes they depend on. m_modified is left as it is, so a caller
    // can still ask about changes after closing.
    for (SClientDataSet *dataSet : {m_conot, m_nfile, m_notas, m_usuar})
        dataSet->close();
    m_currentNote = 0;
}

QString NotesData::listCommandText() const {
    return m_notas->commandText();
}

void NotesData::newNote() {
    // One reading of the local clock serves both dates, so they agree exactly. RMT_NOTA is left
    // unset here and assigned by checkNote() when the note is saved.
    const QDateTime now = QDateTime::currentDateTime();
    setText(*m_notas, "ALE_NOTA", No);
    setText(*m_notas, "MOS_NOTA", Yes);
    setText(*m_notas, "TIP_ALER", QStringLiteral("U"));
    for (const char *user : {"USU_NOTA", "USU_ALTE", "ACT_USUA"})
        setText(*m_notas, user, m_scope.user.trimmed().toUpper());
    setText(*m_notas, "FOR_NOTA", m_scope.form);
    setText(*m_notas, "FEC_NOTA", now);
    setText(*m_notas, "ACT_HORA", now);
    setText(*m_notas, "ACT_ESTA", QStringLiteral("A"));
    setText(*m_notas, "CUM_ALER", No);
    setText(*m_notas, "COR_ALER", No);
    // For a note on a field, the field's value becomes both the link to the record and the first
    // proposal for the subject, which checkNote() requires.
    if (!m_scope.field.isEmpty()) {
        setText(*m_notas, "CAM_NOTA", m_scope.field);
        setText(*m_notas, "TEM_NOTA", m_scope.value);
        setText(*m_notas, "CON_CAMP", m_scope.value);
    }
}

// Turning the alert on or off resets its fulfilled and mail marks either way. A note being
// inserted already counts as editing, so edit() isn't called on it. Switching on presets priority
// "1", "Media", but sets no date; checkNote() refuses the note until one is entered.
void NotesData::setAlerta(bool on) {
    if (!editing(*m_notas))
        m_notas->edit();
    setText(*m_notas, "ALE_NOTA", on ? Yes : No);
    setText(*m_notas, "CUM_ALER", No);
    setText(*m_notas, "COR_ALER", No);
    if (on) {
        setText(*m_notas, "MOS_NOTA", Yes);
        setText(*m_notas, "PRI_ALER", QStringLiteral("1"));
    } else {
        // Date and priority are cleared rather than kept, so a note without an alert carries no
        // leftovers of one.
        m_notas->fieldByName(QStringLiteral("FEC_ALER")).clear();
        m_notas->fieldByName(QStringLiteral("PRI_ALER")).clear();
        setText(*m_notas, "MOS_NOTA", No);
    }
}

// Runs before each post of a note and refuses it by throwing. The checks come ahead of the
// numbering and stamping, so a refused note has neither been given a number nor marked as changed.
void NotesData::checkNote() {
    if (text(*m_notas, "ALE_NOTA") == Yes) {
        if (m_notas->fieldByName(QStringLiteral("FEC_ALER")).isNull())
            throw Error(QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
        if (text(*m_notas, "PRI_ALER").isEmpty())
            throw Error(QStringLiteral("No Existe Prioridad de Alerta!!"));
    }
    if (text(*m_notas, "TEM_NOTA").isEmpty())
        throw Error(QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
    // A new note is numbered only now and keeps the "A" mark and local time from newNote(). An
    // existing one keeps its number and is stamped "M" with the current user and the server's
    // time.
    if (m_notas->state() == DataSetState::Insert) {
        setText(*m_notas, "RMT_NOTA", nextNumber());
    } else {
        setText(*m_notas, "ACT_USUA", m_scope.user.trimmed().toUpper());
        setText(*m_notas, "ACT_HORA", serverTime());
        setText(*m_notas, "ACT_ESTA", QStringLiteral("M"));
    }
    // Kept for the detail rows, which newFile() and newMailDetail() link to the note through this
    // number.
    m_currentNote = int(m_notas->fieldByName(QStringLiteral("RMT_NOTA")).asInteger());
}

// Gives one more than the form's highest note number: with notes 1, 2 and 7 the result is 8, so
// gaps aren't filled.
int NotesData::nextNumber() const {
    const auto query =
        temporal(m_server, QStringLiteral(" SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS "
                                          " WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA) "));
    query->paramByName(QStringLiteral("P_FOR_NOTA")).value = text(*m_notas, "FOR_NOTA");
    query->open();
    const dataset::Field &highest = query->fieldByName(QStringLiteral("RMT_NOTA"));
    // MAX over no rows still returns one row holding null, which is why the null test is needed to
    // start a form at 1. The condition groups as (empty or null) before the question mark.
    return query->isEmpty() || highest.isNull() ? 1 : int(highest.asInteger()) + 1;
}

// The order matters: the note must be on the server before its details are read again or a mail is
// requested. If the upload throws, m_modified stays unchanged and no mail is asked for.
void NotesData::noteSaved() {
    applyNow(*m_notas);
    m_modified = true;
    reloadDetails();
    // The callback is optional, so it is tested before the call.
    if (text(*m_notas, "COR_ALER") == Yes && onMailRequested)
        onMailRequested();
}

void NotesData::reloadDetails() {
    // A note being inserted has no number yet, so there is nothing to load and the datasets stay
    // as they were.
    if (m_notas->state() == DataSetState::Insert)
        return;
    const bool hasNote = m_notas->active() && !m_notas->isEmpty();
    if (hasNote)
        m_currentNote = int(m_notas->fieldByName(QStringLiteral("RMT_NOTA")).asInteger());
    // Without a current note the details are still opened, with number 0. Numbering starts at 1,
    // so they come up empty but active, and code that asks isEmpty() or shows them in a grid needs
    // no special case.
    const QVariant form = hasNote ? QVariant(text(*m_notas, "FOR_NOTA")) : QVariant(m_scope.form);
    const QVariant number = hasNote ? QVariant(m_currentNote) : QVariant(0);

    m_conot->close();
    m_conot->setCommandText(
        QStringLiteral(" SELECT  * FROM GN_CONOT  WHERE  FOR_NOTA  = :FOR_NOTA  AND      RMT_NOTA = :RMT_NOTA "));
    m_conot->paramByName(QStringLiteral("FOR_NOTA")).value = form;
    m_conot->paramByName(QStringLiteral("RMT_NOTA")).value = number;
    m_conot->open();

    m_nfile->close();
    m_nfile->setCommandText(
        QStringLiteral(" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE "
                       " FROM GN_NFILE "
                       " WHERE FOR_NOTA = :P_FOR_NOTA "
                       " AND RMT_NOTA = :P_RMT_NOTA "));
    m_nfile->paramByName(QStringLiteral("P_FOR_NOTA")).value = form;
    m_nfile->paramByName(QStringLiteral("P_RMT_NOTA")).value = number;
    m_nfile->open();
}

// Stricter than deleteNote(): attached files block the deletion here, while deleteNote() offers to
// remove them along with the note.
void NotesData::checkNoteDeletable() const {
    if (!m_conot->isEmpty())
        throw Error(QStringLiteral("Existen detalles de correo que deben ser eliminados antes de eliminar la nota."));
    if (!m_nfile->isEmpty())
        throw Error(
            QStringLiteral("Existen archivos asociados a la nota que deben ser eliminados antes de continuar."));
}

// Returns false when there is no note or the user declines, and in those cases nothing has been
// deleted. Mail details are tested before the first question, so the user isn't asked to confirm
// something that will be refused.
bool NotesData::deleteNote(const QString &caption) {
    if (m_notas->isEmpty())
        return false;
    if (m_conot->active() && !m_conot->isEmpty())
        throw Error(QStringLiteral("Existen detalles de correo que deben ser eliminados antes de eliminar la nota."));
    const auto yesNo = PromptButton::Yes | PromptButton::No;
    if (prompts().messageBox(DeleteQuestion, caption, yesNo, PromptIcon::Question) != PromptButton::Yes)
        return false;
    // The second question is asked before the first file goes, so answering no leaves both files
    // and note in place.
    if (m_nfile->active() && !m_nfile->isEmpty()) {
        if (prompts().messageBox(
                QStringLiteral("La nota seleccionada contiene archivos asociados que serán eliminados.\n"
                               "Desea continuar?"),
                caption, yesNo, PromptIcon::Question) != PromptButton::Yes)
            return false;
        // Going back to the last row after each deletion gives deleteRecord() a current row until
        // none is left.
        for (m_nfile->last(); !m_nfile->isEmpty(); m_nfile->last())
            m_nfile->deleteRecord();
    }
    // The flag lets beforeDelete pass for this one call. It is lowered on the exception path too,
    // or later deletes would skip the confirmation.
    m_deleting = true;
    try {
        m_notas->deleteRecord();
    } catch (...) {
        m_deleting = false;
        throw;
    }
    m_deleting = false;
    return true;
}

// The note must be saved first, because mail details are linked to it by the number it gets when
// posted.
bool NotesData::mailDetailsEditable() const {
    return m_notas->active() && !m_notas->isEmpty() && !editing(*m_notas);
}

// Company and employee stay unset here; lookUpEmployee() fills them once an identification is
// found.
void NotesData::newMailDetail() {
    setText(*m_conot, "FOR_NOTA", text(*m_notas, "FOR_NOTA"));
    setText(*m_conot, "RMT_NOTA", m_currentNote);
    setText(*m_conot, "ACT_USUA", m_scope.user.trimmed().toUpper());
    setText(*m_conot, "ACT_ESTA", QStringLiteral("A"));
    setText(*m_conot, "ACT_HORA", serverTime());
}

// The join accepts only employees with a contract whose IND_ACTI is 'A'. When none is found, the
// result is false and the mail detail is left untouched.
bool NotesData::lookUpEmployee(double identification) {
    const auto query = temporal(m_server, QStringLiteral("SELECT E.COD_EMPR, E.NOM_EMPL, E.APE_EMPL FROM bi_emple E"
                                                         " JOIN nm_contr C ON C.COD_EMPR = E.COD_EMPR"
                                                         " AND C.COD_EMPL = E.COD_EMPL"
                                                         " WHERE E.COD_EMPL = :P_COD_EMPL AND C.IND_ACTI = 'A'"));
    query->paramByName(QStringLiteral("P_COD_EMPL")).value = identification;
    query->open();
    if (query->isEmpty())
        return false;
    const int company = int(query->fieldByName(QStringLiteral("COD_EMPR")).asInteger());
    // The name is remembered before the fields are set, so employeeName() can answer for this
    // employee without a second query.
    m_employeeNames.insert(QString::number(company) + QLatin1Char('/') + QString::number(identification, 'f', 0),
                           text(*query, "APE_EMPL") + QLatin1Char(' ') + text(*query, "NOM_EMPL"));
    setText(*m_conot, "COD_EMPR", company);
    setText(*m_conot, "COD_EMPL", identification);
    return true;
}

// Calculated fields may ask for the same name repeatedly, so each answer is kept under a key such
// as "3/1234567". The 'f' format with no decimals matters: the default one has six digits and
// would turn both 1234567 and 1234568 into "1.23457e+06", mixing up two employees.
QString NotesData::employeeName(int company, double identification) {
    const QString key = QString::number(company) + QLatin1Char('/') + QString::number(identification, 'f', 0);
    const auto known = m_employeeNames.constFind(key);
    if (known != m_employeeNames.constEnd())
        return *known;
    const auto query = temporal(m_server, QStringLiteral("SELECT NOM_EMPL, APE_EMPL FROM bi_emple"
                                                         " WHERE COD_EMPR = :P_COD_EMPR AND COD_EMPL = :P_COD_EMPL"));
    query->paramByName(QStringLiteral("P_COD_EMPR")).value = company;
    query->paramByName(QStringLiteral("P_COD_EMPL")).value = identification;
    query->open();
    const QString name =
        query->isEmpty() ? QString() : text(*query, "APE_EMPL") + QLatin1Char(' ') + text(*query, "NOM_EMPL");
    // An employee that wasn't found is stored with an empty name, so the search isn't repeated for
    // that key.
    m_employeeNames.insert(key, name);
    return name;
}

void NotesData::calcMailDetail() {
    const dataset::Field &company = m_conot->fieldByName(QStringLiteral("COD_EMPR"));
    const dataset::Field &employee = m_conot->fieldByName(QStringLiteral("COD_EMPL"));
    // A row still being filled in has no company or employee, and without a server there is nobody
    // to ask; the name then stays unset.
    if (!m_server || company.isNull() || employee.isNull())
        return;
    setText(*m_conot, "DtfNmbEmpleado", employeeName(int(company.asInteger()), employee.asFloat()));
}

// The form comes from the current note and the number from m_currentNote, which match because the
// hooks refuse a new file while the note is being edited.
void NotesData::newFile() {
    setText(*m_nfile, "FOR_NOTA", text(*m_notas, "FOR_NOTA"));
    setText(*m_nfile, "RMT_NOTA", m_currentNote);
    stampFile();
}

// Called for a new row and again before each post, so ACT_HORA ends up as the time of saving, not
// the time the row was begun.
void NotesData::stampFile() {
    setText(*m_nfile, "ACT_USUA", m_scope.user.trimmed().toUpper());
    setText(*m_nfile, "ACT_HORA", serverTime());
    setText(*m_nfile, "ACT_ESTA", QStringLiteral("A"));
}

QDateTime NotesData::serverTime() const {
    // Stamping a file, a mail detail or an edited note passes through here, so without a server
    // those steps stop with this message.
    if (!m_server)
        throw Error(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    QVariantList arguments{QString()};
    const QVariant answer = m_server->appServer().invoke(QStringLiteral("BuscarFechaServidor"), arguments);
    // An answer that can't be converted to a date gives an invalid QDateTime, not an exception.
    return answer.toDateTime();
}

} // namespace quenza::controls
