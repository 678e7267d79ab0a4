#include "transfer/CopiaRegional.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace quenza::transfer {

namespace {

// The job as the regional copy shows it. The folder routine reports a folder it moved by one
// rename as a single entry of 0 bytes (its totals one file of 0 bytes, announced just before);
// here that entry becomes the files below the moved folder, each with its size, so the figures
// and the closing line count what moved and the journal says where each file went.
class ConArchivosMovidos final : public JobReport {
public:
    explicit ConArchivosMovidos(JobReport &trabajo)
        : m_trabajo(trabajo) {}

    void addToTotals(qint64 files, qint64 bytes) override {
        pasarTotales();
        m_totales = {files, bytes};
    }
    void beginFile(const QString &source, const QString &target, qint64 size, FileAction action) override {
        if (m_totales == std::pair<qint64, qint64>{1, 0} && action == FileAction::Move && size == 0 &&
            QFileInfo(target).isDir() && !QFileInfo::exists(source)) {
            m_totales.reset();
            m_omitirFin = true;
            contarCarpeta(source, target);
            return;
        }
        pasarTotales();
        m_trabajo.beginFile(source, target, size, action);
    }
    void addBytes(qint64 bytes) override {
        pasarTotales();
        m_trabajo.addBytes(bytes);
    }
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override {
        pasarTotales();
        if (std::exchange(m_omitirFin, false))
            return;
        m_trabajo.endFile(result, reason, sha256);
    }
    LogSink &buffered(LogSink &memo) override { return m_trabajo.buffered(memo); }
    void checkCancelled() override { m_trabajo.checkCancelled(); }

    // Totals announced last and not yet passed on.
    void pasarTotales() {
        if (const auto totales = std::exchange(m_totales, std::nullopt))
            m_trabajo.addToTotals(totales->first, totales->second);
    }

private:
    void contarCarpeta(const QString &origen, const QString &destino) {
        QList<std::pair<QString, qint64>> archivos;
        qint64 bytes = 0;
        QDirIterator recorrido(destino, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
        while (recorrido.hasNext()) {
            recorrido.next();
            const QFileInfo info = recorrido.fileInfo();
            if (info.isDir() && !info.isSymLink())
                continue;
            const qint64 tamano = info.isSymLink() ? 0 : info.size();
            archivos.append({recorrido.filePath().mid(destino.size()), tamano});
            bytes += tamano;
        }
        m_trabajo.addToTotals(archivos.size(), bytes);
        for (const auto &[relativo, tamano] : std::as_const(archivos)) {
            m_trabajo.beginFile(origen + relativo, destino + relativo, tamano, FileAction::Move);
            m_trabajo.endFile(FileResult::Done);
        }
    }

    JobReport &m_trabajo;
    std::optional<std::pair<qint64, qint64>> m_totales;
    bool m_omitirFin = false;
};

} // namespace

CopiaRegional::CopiaRegional(QString regional, QString espejo, bool moverOrigen)
    : m_regional(std::move(regional))
    , m_espejo(std::move(espejo))
    , m_moverOrigen(moverOrigen) {}

void CopiaRegional::copiar(JobReport &trabajo) {
    ConArchivosMovidos informe(trabajo);
    for (const QString &carpeta : vocabulario::carpetasRegionales()) {
        const QString origen = childPathIgnoringCase(m_regional, carpeta);
        if (!QFileInfo(origen).isDir())
            continue;
        const FolderTransferMode modo = m_moverOrigen ? FolderTransferMode::Move : FolderTransferMode::Copy;
        const FolderTransferResult resultado = transferFolder(origen, m_espejo, modo, informe);
        informe.pasarTotales();
        const QString error = QStringLiteral("Se presentó un error al copiar el Directorio ") + carpeta;
        if (resultado.outcome == FolderTransferOutcome::Cancelled)
            throw Error(error);
        if (!resultado.succeeded())
            throw Error(resultado.message.isEmpty() ? error : error + QStringLiteral(": ") + resultado.message);
        // What a move left behind was skipped by the user; it goes to the trash rather than being
        // destroyed. A file that cannot go stays where it is.
        if (m_moverOrigen)
            trashFilesBelow(origen, informe);
    }
}

} // namespace quenza::transfer
