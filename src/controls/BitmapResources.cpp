/*
 * Finds control bitmaps among the program's Qt resources and cuts strips of glyphs into icons.
 */
#include "controls/BitmapResources.h"

#include <QDir>

namespace quenza::controls {

namespace {
const QString Folder = QStringLiteral(":/quenza/bitmaps");
}

QPixmap bitmapResource(const QString &name) {
    const QString wanted = name.trimmed() + QStringLiteral(".png");
    // Resource paths are case-sensitive, so the folder is searched entry by entry instead of
    // opening the name directly.
    const QStringList entries = QDir(Folder).entryList(QDir::Files);
    for (const QString &entry : entries)
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return QPixmap(Folder + QLatin1Char('/') + entry);
    return {};
}

QIcon glyphIcon(const QPixmap &bitmap, int states) {
    if (bitmap.isNull() || states < 1)
        return {};
    // A strip 48 wide with 3 states gives images 16 wide: normal from x 0, disabled from x 16, the
    // third unused.
    const int width = bitmap.width() / states;
    QIcon icon;
    icon.addPixmap(bitmap.copy(0, 0, width, bitmap.height()), QIcon::Normal);
    if (states > 1)
        icon.addPixmap(bitmap.copy(width, 0, width, bitmap.height()), QIcon::Disabled);
    return icon;
}

} // namespace quenza::controls
