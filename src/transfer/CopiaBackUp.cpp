#include "transfer/CopiaBackUp.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/ListadoDirectorio.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace quenza::transfer {

namespace {

// The job as the backup shows it: files reported under the backup folder's final name, not the
// temporary one it fills under.
class ConNombreFinal final : public JobReport {
public:
    ConNombreFinal(JobReport &trabajo, QString temporal, QString final)
        : m_trabajo(trabajo)
        , m_temporal(std::move(temporal))
        , m_final(std::move(final)) {}

    void addToTotals(qint64 files, qint64 bytes) override { m_trabajo.addToTotals(files, bytes); }
    void beginFile(const QString &source, const QString &target, qint64 size, FileAction action) override {
        m_trabajo.beginFile(source, target.startsWith(m_temporal) ? m_final + target.mid(m_temporal.size()) : target,
                            size, action);
    }
    void addBytes(qint64 bytes) override { m_trabajo.addBytes(bytes); }
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override {
        m_trabajo.endFile(result, reason, sha256);
    }
    LogSink &buffered(LogSink &memo) override { return m_trabajo.buffered(memo); }
    void checkCancelled() override { m_trabajo.checkCancelled(); }

private:
    JobReport &m_trabajo;
    QString m_temporal;
    QString m_final;
};

} // namespace

QString nombreCarpetaBackUp(const QDateTime &momento) {
    return momento.toString(QStringLiteral("'['ddMMyyyy HH-mm-ss']'"));
}

CopiaBackUp::CopiaBackUp(QString origen, QString destino)
    : m_origen(std::move(origen))
    , m_destino(std::move(destino)) {}

void CopiaBackUp::copiar(JobReport &trabajo, const QDateTime &momento) {
    const QString carpeta = rutaHija(m_destino, nombreCarpetaBackUp(momento));
    const Error noSeCrea(QStringLiteral("Se presentó un error al crear el Directorio de BackUp"));
    const Error noSeCopia(QStringLiteral("Se presentó un error al copiar el Directorio"));
    // A second backup in the same second goes into the folder of the first (merging, with its
    // questions); a new one fills under a temporary name.
    if (QFileInfo(carpeta).isDir()) {
        if (!transferFolder(m_origen, carpeta, FolderTransferMode::Copy, trabajo).succeeded())
            throw noSeCopia;
        return;
    }
    std::unique_ptr<TemporaryFolder> temporal;
    try {
        if (!QDir().mkpath(m_destino))
            throw noSeCrea;
        temporal = std::make_unique<TemporaryFolder>(carpeta);
    } catch (const Error &) {
        throw noSeCrea;
    }
    ConNombreFinal conNombreFinal(trabajo, temporal->path(), carpeta);
    if (!transferFolder(m_origen, temporal->path(), FolderTransferMode::Copy, conNombreFinal).succeeded())
        throw noSeCopia;
    try {
        temporal->commit();
    } catch (const Error &) {
        throw noSeCopia;
    }
}

} // namespace quenza::transfer
