/*
 * Builds the marker text and hands it to the library's SetParams as UTF-16.
 */
#include "host/StartMarker.h"

#include "suite/ZOpParams.h"

#include <QCoreApplication>
#include <QDateTime>

namespace quenza::host {

QString StartMarker::textForNow() {
    return QStringLiteral("quenza-host;%1;%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
}

void StartMarker::leave(const QString &moduleFolder, const QString &text) {
    // Loaded once: later calls reuse this library even for another folder, while a failed load
    // leaves it empty for a retry.
    if (!m_library)
        m_library = Library::load(QStringLiteral("ZOpParams.dll"), moduleFolder);
    const auto setParams = m_library->resolve<ZOpSetParamsFunction>("SetParams");
    setParams(reinterpret_cast<const char16_t *>(text.utf16()));
}

} // namespace quenza::host
