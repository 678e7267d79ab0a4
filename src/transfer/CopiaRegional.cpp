#include "transfer/CopiaRegional.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/VocabularioDirectorios.h"

#include <QFileInfo>

#include <utility>

namespace quenza::transfer {

CopiaRegional::CopiaRegional(QString regional, QString espejo, bool moverOrigen)
    : m_regional(std::move(regional))
    , m_espejo(std::move(espejo))
    , m_moverOrigen(moverOrigen) {}

void CopiaRegional::copiar(JobReport &trabajo) {
    for (const QString &carpeta : vocabulario::carpetasRegionales()) {
        const QString origen = childPathIgnoringCase(m_regional, carpeta);
        if (!QFileInfo(origen).isDir())
            continue;
        const FolderTransferMode modo = m_moverOrigen ? FolderTransferMode::Move : FolderTransferMode::Copy;
        if (!transferFolder(origen, m_espejo, modo, trabajo).succeeded())
            throw Error(QStringLiteral("Se presentó un error al copiar el Directorio ") + carpeta);
        // What a move left behind was skipped by the user; it goes to the trash rather than being
        // destroyed. A file that cannot go stays where it is.
        if (m_moverOrigen)
            trashFilesBelow(origen, trabajo);
    }
}

} // namespace quenza::transfer
