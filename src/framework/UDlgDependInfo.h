#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QTableView;

namespace quenza::dataset {
class ClientDataSet;
class DataSetModel;
class DataSource;
} // namespace quenza::dataset

// What the dependency dialog shows of one library.
struct TDependInfo {
    QString FileName; // as listed
    QString Ruta;     // the folder it was loaded from, with a trailing "/"
    QString Version;
    QString Fecha;
};

// "Librerías Vinculadas": the suite's run-time libraries that this process finds, each with its
// folder, file version and date, so that support staff see which builds a workstation uses.
class TDlgDependInfo final : public QDialog {
    Q_OBJECT

public:
    explicit TDlgDependInfo(QWidget *parent = nullptr);
    ~TDlgDependInfo() override;

    // The suite's run-time libraries, in the order the dialog lists them.
    static const QStringList &LibraryList();

    // Locates one library through the search the module uses for the suite's libraries (beside
    // the module, then the library path). Empty when it cannot be loaded. The version is the one of
    // its version record or, for a library without one, the version in its real file name
    // ("libQt6Core.so.6" → "6.4.2"); the date is its last-write time.
    static TDependInfo getLibraryInfo(const QString &FileName);
    // "libQt6Core.so.6.4.2" → "6.4.2"; empty when the name carries no version.
    static QString versionInFileName(const QString &fileName);

    // Empties the list and adds one row per library of `libraries` that can be found.
    void MostrarInfoDependencias(const QStringList &libraries = LibraryList());

    quenza::dataset::ClientDataSet *cdsMain;
    quenza::dataset::DataSource *DtsMain;
    QTableView *DbgMain;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void addLibrary(const QString &fileName);

    quenza::dataset::DataSetModel *m_model;
};
