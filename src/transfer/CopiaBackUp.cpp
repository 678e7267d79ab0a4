#include "transfer/CopiaBackUp.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "transfer/ListadoDirectorio.h"

#include <QDir>

#include <utility>

namespace quenza::transfer {

QString nombreCarpetaBackUp(const QDateTime &momento) {
    return momento.toString(QStringLiteral("'['ddMMyyyy HH-mm-ss']'"));
}

CopiaBackUp::CopiaBackUp(QString origen, QString destino)
    : m_origen(std::move(origen))
    , m_destino(std::move(destino)) {}

void CopiaBackUp::copiar(const QDateTime &momento, const std::function<void()> &refrescarListas) {
    const QString carpeta = rutaHija(m_destino, nombreCarpetaBackUp(momento));
    if (!QDir().mkpath(carpeta))
        throw Error(QStringLiteral("Se presentó un error al crear el Directorio de BackUp"));
    if (!transferFolder(m_origen, carpeta, FolderTransferMode::Copy).succeeded())
        throw Error(QStringLiteral("Se presentó un error al copiar el Directorio"));
    if (refrescarListas)
        refrescarListas();
    prompts().messageBox(QStringLiteral("Proceso Terminado"), Application::instance().title(), PromptButton::Ok,
                         PromptIcon::None);
}

} // namespace quenza::transfer
