#pragma once

#include <QString>
#include <QStringList>

namespace quenza::test {

// "D:NAME" / "F:NAME" for each entry of a listing document, in document order; one
// "not XML: ..." entry when the text is no XML.
QStringList entriesOf(const QString &document);

} // namespace quenza::test
