#include "transfer/CopiaBackUp.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/ListadoDirectorio.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <memory>
#include <system_error>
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
        m_trabajo.beginFile(source, finalName(target), size, action);
    }
    void addBytes(qint64 bytes) override { m_trabajo.addBytes(bytes); }
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override {
        m_trabajo.endFile(result, reason, sha256);
    }
    void recordFinished(const FinishedFile &file) override {
        FinishedFile shown = file;
        shown.target = finalName(file.target);
        m_trabajo.recordFinished(shown);
    }
    void restartFile() override { m_trabajo.restartFile(); }
    LogSink &buffered(LogSink &memo) override { return m_trabajo.buffered(memo); }
    void checkCancelled() override { m_trabajo.checkCancelled(); }

private:
    QString finalName(const QString &target) const {
        return target.startsWith(m_temporal) ? m_final + target.mid(m_temporal.size()) : target;
    }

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

namespace {

const QString noSeCrea = QStringLiteral("Se presentó un error al crear el Directorio de BackUp");
const QString noSeCopia = QStringLiteral("Se presentó un error al copiar el Directorio");

// The backup's own message, followed by why the step failed.
Error fallo(const QString &mensaje, const QString &motivo) {
    return Error(motivo.isEmpty() ? mensaje : mensaje + QStringLiteral(": ") + motivo);
}

// A cancel in the folder routine's question ends the backup with its own message alone; a failure
// says why.
void comprobar(const FolderTransferResult &resultado, const QString &temporal = {}, const QString &final = {}) {
    if (resultado.outcome == FolderTransferOutcome::Cancelled)
        throw Error(noSeCopia);
    if (resultado.outcome == FolderTransferOutcome::Failed) {
        QString motivo = resultado.message;
        // The user knows the backup folder by its final name only.
        if (!temporal.isEmpty())
            motivo.replace(temporal, final);
        throw fallo(noSeCopia, motivo);
    }
}

} // namespace

void CopiaBackUp::copiar(JobReport &trabajo, const QDateTime &momento) {
    const QString carpeta = rutaHija(m_destino, nombreCarpetaBackUp(momento));
    // A second backup in the same second goes into the folder of the first (merging, with its
    // questions); a new one fills under a temporary name.
    if (QFileInfo(carpeta).isDir()) {
        comprobar(transferFolder(m_origen, carpeta, FolderTransferMode::Copy, trabajo));
        return;
    }
    std::error_code creacion;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(m_destino).toStdString()), creacion);
    if (creacion)
        throw fallo(noSeCrea, QStringLiteral("No se puede crear la carpeta \"%1\": %2")
                                  .arg(m_destino, QString::fromLocal8Bit(creacion.message().c_str())));
    std::unique_ptr<TemporaryFolder> temporal;
    try {
        temporal = std::make_unique<TemporaryFolder>(carpeta);
    } catch (const Error &error) {
        throw fallo(noSeCrea, error.message());
    }
    ConNombreFinal conNombreFinal(trabajo, temporal->path(), carpeta);
    comprobar(transferFolder(m_origen, temporal->path(), FolderTransferMode::Copy, conNombreFinal), temporal->path(),
              carpeta);
    try {
        temporal->commit();
    } catch (const Error &error) {
        throw fallo(noSeCopia, error.message());
    }
}

} // namespace quenza::transfer
