/*
 * Lists the libraries this process can load in a read-only grid. Each time the dialog is shown,
 * the in-memory data set is rebuilt: getLibraryInfo loads a library and collects its details, and
 * addLibrary turns them into a row unless no folder was found. The grid sees the rows through the
 * model over cdsMain. The constructor defines the fields first and creates the data set last.
 */
#include "framework/UDlgDependInfo.h"

#include "framework/UGnAcerc.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/LibraryLoader.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/DataSource.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

using quenza::dataset::FieldDef;
using quenza::dataset::FieldType;

namespace {

// The path the loader holds for a library loaded by bare name.
QString loadedPathOf(const QString &fileName) {
    // The file name must match exactly; an empty result means the loader does not list it.
    for (const quenza::LoadedLibrary &library : quenza::loadedLibraries())
        if (library.fileName == fileName)
            return library.path;
    return {};
}

} // namespace

TDlgDependInfo::TDlgDependInfo(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DlgDependInfo"));
    setWindowTitle(QStringLiteral("Librerías Vinculadas"));
    // A dialog window (not a tool window), so that it is activated and takes the keyboard: Escape
    // closes it, and the grid has the focus.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(613, 160);
    setMinimumSize(613, 160);

    cdsMain = new quenza::dataset::ClientDataSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    const struct {
        const char16_t *name;
        int size;
        const char16_t *label;
    } columns[] = {{u"LIB_NOMB", 255, u"Nombre"},
                   {u"LIB_FILE", 1024, u"Ruta"},
                   {u"LIB_VERS", 80, u"Versión"},
                   {u"LIB_FECH", 80, u"Fecha"}};
    // The fields have to exist before FormCreate creates the data set from them.
    for (const auto &column : columns)
        cdsMain->addField(FieldDef{QString::fromUtf16(column.name), FieldType::String, column.size})
            .setDisplayLabel(QString::fromUtf16(column.label));
    // The data set stays read-only except while addLibrary writes a row.
    cdsMain->setReadOnly(true);

    DtsMain = new quenza::dataset::DataSource(this);
    DtsMain->setObjectName(QStringLiteral("DtsMain"));
    DtsMain->setDataSet(cdsMain);

    DbgMain = new QTableView(this);
    DbgMain->setObjectName(QStringLiteral("DbgMain"));
    m_model = new quenza::dataset::DataSetModel(cdsMain, this);
    DbgMain->setModel(m_model);
    DbgMain->setFocus();
    DbgMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbgMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbgMain->setSelectionMode(QAbstractItemView::SingleSelection);
    DbgMain->verticalHeader()->setDefaultSectionSize(18);
    // Widths pair with the columns by position, so 140 belongs to LIB_NOMB; a new column needs a
    // width here and a higher loop limit. They are set after setModel because the header takes its
    // sections from the model.
    const int widths[] = {140, 205, 78, 147};
    for (int column = 0; column < 4; ++column)
        DbgMain->setColumnWidth(column, widths[column]);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DbgMain);

    quenza::runGuarded([this] { FormCreate(); });
}

TDlgDependInfo::~TDlgDependInfo() = default;

const QStringList &TDlgDependInfo::LibraryList() {
    static const QStringList libraries{
        QStringLiteral("libZOpParams.so"),    QStringLiteral("libZOpError.so"),  QStringLiteral("libZOpNota.so"),
        QStringLiteral("libZVaZeduvBD.so"),   QStringLiteral("libQt6Core.so.6"), QStringLiteral("libQt6Gui.so.6"),
        QStringLiteral("libQt6Widgets.so.6"),
    };
    return libraries;
}

void TDlgDependInfo::FormCreate() {
    cdsMain->createDataSet();
}

void TDlgDependInfo::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Filling on show rather than in the constructor means that a dialog shown again reads the
    // libraries afresh.
    quenza::runGuarded([this] { MostrarInfoDependencias(); });
}

QString TDlgDependInfo::versionInFileName(const QString &fileName) {
    // The 4 skips ".so." itself. A plain "libZOpNota.so" has no dot after "so", so it gives an
    // empty version.
    const qsizetype so = fileName.lastIndexOf(QStringLiteral(".so."));
    return so < 0 ? QString() : fileName.mid(so + 4);
}

TDependInfo TDlgDependInfo::getLibraryInfo(const QString &FileName) {
    TDependInfo info;
    // Declared outside the try block so that the library object lives until the function returns,
    // while its path and details are being read.
    std::optional<quenza::Library> library;
    try {
        library.emplace(quenza::Library::load(FileName));
    } catch (const quenza::Error &) {
        return info;
    }
    try {
        // A path without a slash is only the bare name, so the folder is then looked up in the
        // loader's list.
        const QString path = library->path().contains(QLatin1Char('/'))
                                 ? library->path()
                                 : loadedPathOf(quenza::Library::fileNameFor(FileName));
        // Nothing has been filled in yet, so the caller gets an empty record and addLibrary skips
        // the library.
        if (path.isEmpty())
            return info;
        info.FileName = FileName;
        // Name and folder are stored before the version is read, so a failure further on still
        // leaves enough for a row.
        info.Ruta = QFileInfo(path).absolutePath() + QLatin1Char('/');
        const QString file = info.Ruta + QFileInfo(path).fileName();
        try {
            const TEXEVersionData data = GetEXEVersionData(file);
            info.Version = data.FileVersion;
            info.Fecha = data.DateModified;
        } catch (const quenza::Error &) {
            // Resolving symbolic links matters here: "libQt6Core.so.6" may link to
            // "libQt6Core.so.6.4.2", and only the target's name gives "6.4.2" instead of "6". The
            // date is the target's as well.
            const QFileInfo target(QFileInfo(file).canonicalFilePath());
            info.Version = versionInFileName(target.fileName());
            info.Fecha = quenza::dateTimeToStr(target.lastModified());
        }
    } catch (const std::exception &) {
        // What could be read is listed; a library is never refused for its details.
    }
    return info;
}

void TDlgDependInfo::addLibrary(const QString &fileName) {
    const TDependInfo info = getLibraryInfo(fileName);
    // An empty folder is the sign that the library was not found; such a library gets no row.
    if (info.Ruta.trimmed().isEmpty())
        return;
    // Lifted just for this row and set again after the post, so the grid's data cannot be edited
    // in between.
    cdsMain->setReadOnly(false);
    // Drops a row still pending, for example one whose post failed, so that append starts from a
    // settled state.
    if (cdsMain->state() != quenza::dataset::DataSetState::Browse)
        cdsMain->cancel();
    cdsMain->append();
    cdsMain->fieldByName(QStringLiteral("LIB_NOMB")).setValue(info.FileName);
    cdsMain->fieldByName(QStringLiteral("LIB_FILE")).setValue(info.Ruta);
    cdsMain->fieldByName(QStringLiteral("LIB_VERS")).setValue(info.Version);
    cdsMain->fieldByName(QStringLiteral("LIB_FECH")).setValue(info.Fecha);
    cdsMain->post();
    cdsMain->setReadOnly(true);
}

void TDlgDependInfo::MostrarInfoDependencias(const QStringList &libraries) {
    // Creating the data set again discards the rows of the previous showing; without it they would
    // be listed twice.
    cdsMain->createDataSet();
    for (const QString &library : libraries)
        addLibrary(library);
    // Each append leaves the cursor on the new row, so it is moved back to the top.
    cdsMain->first();
}
