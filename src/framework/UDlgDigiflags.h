#pragma once

#include <QDialog>
#include <QStringList>

class QTableView;
class SClientDataSet;
class SDataSource;

namespace quenza::dataset {
class DataSetModel;
class RemoteServer;
} // namespace quenza::dataset

// "Digiflags asociados al proceso": shows, read-only, the DigiFlags variables the program uses with
// the values that apply to the working company (the application's tag) and its country. The
// caller creates it with the program's variable codes, shows it modally and destroys it.
class TDlgDigiflags final : public QDialog {
    Q_OBJECT

public:
    // `pConexionDcom` is the application-server connection (not owned; it must outlive the dialog).
    TDlgDigiflags(QWidget *AOwner, quenza::dataset::RemoteServer *pConexionDcom, const QStringList &pSlCodDigi);
    ~TDlgDigiflags() override;

    SClientDataSet *QryGnDigif;
    SClientDataSet *QryTemporal;
    SDataSource *DtsGnDigif;
    QTableView *DbgGnDigif;

    // The working company's country as read at show time (1 when the company has no record).
    qint16 companyCountry() const { return fSmPaiEmpr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void QryGnDigifCalcFields();
    void prepare(SClientDataSet &dataSet, const QString &commandText);

    QStringList fArCodVari;
    quenza::dataset::RemoteServer *fDcomConnection;
    qint16 fSmPaiEmpr = 1;
    quenza::dataset::DataSetModel *m_model;
};
