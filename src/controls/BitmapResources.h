#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quenza::controls {

// The bitmap resource of the controls with the given name, found regardless of letter case
// ("DBN_PRIMERO" finds dbn_primero); a null pixmap when there is none.
QPixmap bitmapResource(const QString &name);

// A glyph holding `states` images of equal width side by side, as an icon: the first image is
// the normal one, the second (when there is one) the disabled one. A null bitmap gives a null icon.
QIcon glyphIcon(const QPixmap &bitmap, int states);

} // namespace quenza::controls
