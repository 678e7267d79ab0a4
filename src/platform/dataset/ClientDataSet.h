#pragma once

#include "platform/Errors.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Params.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenza::automation {
class Dispatch;
}

namespace quenza::dataset {

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum class ReconcileAction { Skip, Abort, Merge, Correct, Cancel, Refresh };

// What a client dataset fetches its rows from and applies its changes to: the application
// server's dispatch interface, reached through a connection that opens itself when asked.
class RemoteServer {
public:
    virtual ~RemoteServer() = default;
    virtual automation::Dispatch &appServer() = 0;
};

// A record the server refused to apply, as the reconcile handler sees it. `newValues` are the
// record's values (the fetched ones for a delete); with the action Correct, the handler's edits of
// `newValues` become the record's values and stay in the change log.
struct UpdateErrorInfo {
    QString message;
    int errorCode = 0;
    QVariantList oldValues;
    QVariantList newValues;
};

// An in-memory table that fetches its rows from a named provider of the application server, keeps
// a change log of what is posted and deleted, and applies that log as a delta. Without a provider
// it is a plain in-memory dataset (createDataSet). Everything runs on the calling thread.
class ClientDataSet : public QObject {
    Q_OBJECT

public:
    using Notify = std::function<void(ClientDataSet &)>;
    using ReconcileHandler = std::function<void(ClientDataSet &, UpdateErrorInfo &, UpdateKind, ReconcileAction &)>;

    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // Provider and command.
    const QString &providerName() const { return m_providerName; }
    void setProviderName(const QString &name);
    RemoteServer *remoteServer() const { return m_remoteServer; }
    void setRemoteServer(RemoteServer *server);
    const QString &commandText() const { return m_commandText; }
    // A changed text rebuilds the parameter list (keeping values of same-named parameters); an
    // empty text clears it.
    virtual void setCommandText(const QString &text);
    ParamList &params() { return m_params; }
    Param &paramByName(const QString &name) { return m_params.byName(name); }
    // Free data the server receives and hands back with every provider call.
    QVariant ownerData;

    // Fields. Fields added before opening are persistent: the dataset keeps them and maps the
    // provider's columns onto them by name. Without persistent fields the provider's columns are
    // taken as they come.
    Field &addField(const FieldDef &definition, FieldKind kind = FieldKind::Data);
    void clearFields();
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields.at(std::size_t(index)); }
    Field *findField(const QString &name) const;
    // Raises DatabaseError "<name>: Field '<field>' not found".
    Field &fieldByName(const QString &name) const;

    // Life cycle.
    bool active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    void open();
    void close();
    // Opens an empty in-memory dataset with the persistent fields.
    void createDataSet();
    // Runs the command text through the provider as a command without result set; output
    // parameters come back into params().
    void execute();
    // Replaces the rows (and, without persistent fields, the fields) with a data packet.
    void loadFromPacket(const DataPacket &packet);
    // The same; rows the packet alone holds become the records themselves.
    void loadFromPacket(DataPacket &&packet);
    // The rows as a data packet, change log merged.
    DataPacket toPacket() const;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    DataSetState state() const { return m_state; }

    // Cursor.
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // 1-based; 0 when there is no current record
    void setRecNo(int recNo);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    // Moves to the first record whose fields equal the values (text compared without regard to
    // case when caseInsensitive; as a prefix when partialKey). Returns whether one was found.
    bool locate(const QStringList &fieldNames, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);

    // Editing.
    void append();
    void insert();
    void edit();
    virtual void post();
    void cancel();
    virtual void deleteRecord();
    void checkBrowseMode(); // posts a pending edit or insert

    // Change log.
    int changeCount() const;
    Delta delta() const;
    // Sends the change log to the provider. Each record the server refuses goes to the reconcile
    // handler (Skip when there is none), whose action decides what becomes of it:
    //   Skip     the change stays in the log as it is;
    //   Abort    as Skip, and the records refused after it are left alone too;
    //   Correct  the handler's values become the record's, still in the log;
    //   Cancel   the change is backed out: the record returns to its fetched values;
    //   Refresh  the change is backed out and the record takes the server's current values (it
    //            leaves the dataset when the server no longer has it);
    //   Merge    the server's current record becomes the change's original and the fields this
    //            change altered are laid over it, so that applying again changes only those (a
    //            delete of a row the server no longer has leaves the log).
    // Refresh and Merge read the server's record by key (AS_RowRequest). Returns the number of
    // refused records.
    int applyUpdates(int maxErrors);
    void cancelUpdates();
    void mergeChangeLog();
    void setReconcileHandler(ReconcileHandler handler) { m_reconcileHandler = std::move(handler); }

    // Events, named as the original's.
    Notify beforeOpen, afterOpen, beforeClose, afterClose;
    Notify beforeInsert, afterInsert, beforeEdit, afterEdit, beforePost, afterPost;
    Notify beforeCancel, afterCancel, beforeDelete, afterDelete, afterScroll, onNewRecord, onCalcFields;

    // The value of a field in any record without moving the cursor (the edit buffer for the record
    // being edited); for grids.
    QVariant recordValue(int row, int fieldIndex) const;

    // Value access for Field.
    QVariant valueOf(const Field &field) const;
    void setValueOf(const Field &field, const QVariant &value);

Q_SIGNALS:
    // For data links (controls, table models).
    void activeChanged(bool active);
    void stateChanged(quenza::dataset::DataSetState state);
    void recordsChanged();             // rows added, removed or replaced
    void currentChanged();             // the cursor moved
    void fieldChanged(int fieldIndex); // a value of the current record changed

protected:
    DatabaseError error(const QString &message) const;
    automation::Dispatch &server() const;

private:
    struct Record;
    struct Storage;

    void setState(DataSetState state);
    void requireActive() const;
    void requireBrowse() const;
    void scrolled();
    void computeCalculatedFields();
    struct Change;
    std::vector<Change> changes() const; // the change log in the order the changes were made
    int rowOfRecord(int id) const;
    QVariantList dataValues(const QVariantList &values) const;
    // Writes the data fields of a stored record (and of the edit buffer when it is that record).
    void setDataValues(int row, const QVariantList &dataValues);
    QVariantList coercedData(const QVariantList &dataValues) const;
    // The server's current data values of the row with the key in `dataValues`, fields it does not
    // send keeping their value there; nullopt when the server has no such row.
    std::optional<QVariantList> serverValues(const QVariantList &dataValues);
    // The id of another live record with the key in `data`, or 0 (also when no field is a key).
    int otherRecordWithKey(int row, const QVariantList &data) const;
    void dropRecord(int row);
    void backOut(const Change &change);
    void refreshFromServer(const Change &change);
    void mergeWithServer(const Change &change);
    QVariant lookupValue(const QString &keyField, const QVariant &key, const QString &resultField) const;
    friend class Field;

    QString m_providerName;
    RemoteServer *m_remoteServer = nullptr;
    QString m_commandText;
    ParamList m_params;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_persistentFields = false;
    bool m_readOnly = false;
    DataSetState m_state = DataSetState::Inactive;
    std::unique_ptr<Storage> m_storage;
    bool m_eof = true;
    bool m_bof = true;
    ReconcileHandler m_reconcileHandler;
};

} // namespace quenza::dataset
