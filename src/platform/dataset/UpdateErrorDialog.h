#pragma once

#include "platform/dataset/UpdateErrorPrompt.h"

#include <QDialog>

class QButtonGroup;
class QTableWidget;

namespace quenza::dataset {

// The update-error dialog of the data-access layer (caption "Update Error"): the update kind, the
// server's message, the record's field values in an editable table and one choice per reconcile
// action. Closing it without OK answers Abort.
class UpdateErrorDialog final : public QDialog {
    Q_OBJECT

public:
    UpdateErrorDialog(const UpdateErrorRequest &request, QWidget *parent = nullptr);

    UpdateErrorAnswer answer() const;

private:
    UpdateErrorRequest m_request;
    QTableWidget *m_values = nullptr;
    QButtonGroup *m_actions = nullptr;
};

// The prompt that shows UpdateErrorDialog, parented to the application's owner window.
class QtUpdateErrorPrompt final : public UpdateErrorPrompt {
public:
    UpdateErrorAnswer ask(const UpdateErrorRequest &request) override;
};

} // namespace quenza::dataset
