#include "platform/SpanishDialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

namespace quenza {

namespace {

// Qt's Spanish catalogue has no entries for the kinds of entry the icon provider names. A file's
// kind is its MIME type's comment, which Qt already gives in the default locale.
class SpanishEntryKinds final : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override {
        if (info.isRoot())
            return QStringLiteral("Unidad");
        if (info.isDir())
            return QStringLiteral("Carpeta");
        if (info.isFile())
            return QFileIconProvider::type(info);
        if (info.isSymLink())
            return QStringLiteral("Acceso directo");
        return QStringLiteral("Desconocido");
    }
};

// The file model's sizes and dates in the default locale; the model itself uses the system one.
class SpanishSizesAndDates final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex entry = mapToSource(index);
        if (index.column() == SizeColumn && !files->isDir(entry))
            return QLocale().formattedDataSize(files->size(entry));
        if (index.column() == DateColumn)
            return QLocale().toString(files->lastModified(entry), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

private:
    // The columns of QFileSystemModel.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// Qt sizes the detail view's columns for English titles and kinds. When the dialog is about to
// show (its layout is done by then), the size, kind and date columns follow their titles and
// contents, the name takes the width they leave, and the dialog grows so that all of them fit.
class ColumnsFitTitles final : public QObject {
public:
    explicit ColumnsFitTitles(QFileDialog &dialog)
        : QObject(&dialog)
        , m_dialog(dialog) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    static constexpr int NameColumn = 0; // of QFileSystemModel

    void fit() {
        auto *view = m_dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!view) // a dialog of the desktop's, not Qt's own
            return;
        QHeaderView *header = view->header();
        header->setStretchLastSection(false);
        int columns = 0;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            if (section != NameColumn)
                header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
            // Qt's width for names stays the name's share when the dialog opens.
            columns += section == NameColumn ? header->sectionSize(section)
                                             : std::max(header->sectionSize(section), header->sectionSizeHint(section));
        }
        header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
        const int missing = columns - view->viewport()->width();
        if (missing > 0)
            m_dialog.resize(m_dialog.width() + missing, m_dialog.height());
    }

    QFileDialog &m_dialog;
};

} // namespace

void installSpanishDialogs() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    // The translator lives as long as the process: the module may be unloaded and loaded again,
    // and Qt keeps no copy of it.
    static QTranslator qtbase;
    if (qtbase.load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
}

void speakSpanish(QFileDialog &dialog) {
    // The file model keeps a pointer to its icon provider for as long as it lives.
    static SpanishEntryKinds kinds;
    dialog.setIconProvider(&kinds);
    dialog.setProxyModel(new SpanishSizesAndDates(&dialog));
    new ColumnsFitTitles(dialog);
}

} // namespace quenza
