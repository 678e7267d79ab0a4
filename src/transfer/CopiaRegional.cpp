#include "transfer/CopiaRegional.h"

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "transfer/VocabularioDirectorios.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::transfer {

namespace {

// A folder to transfer and what the walk ahead found below it: files and links, counted as the
// folder routine counts them (a link has no bytes).
struct CarpetaPorCopiar {
    QString nombre;
    QString origen;
    qint64 archivos = 0;
    qint64 bytes = 0;
    // Each file's path below the folder and its size; kept for a move only, where a folder moved by
    // one rename is reported file by file.
    QList<std::pair<QString, qint64>> lista{};
};

// Counts what lies below the open folder `carpetaFd` (`relativa` its path below the walked folder)
// into `carpeta`. Straight on the descriptors, with one stat per file and none for folders or
// links, as the walk comes on top of the copy's own: an unreadable folder is left to the copy to
// report.
void contarBajo(int carpetaFd, const QByteArray &relativa, CarpetaPorCopiar &carpeta, bool conLista) {
    DIR *entradas = ::fdopendir(carpetaFd);
    if (!entradas) {
        ::close(carpetaFd);
        return;
    }
    while (const dirent *entrada = ::readdir(entradas)) {
        const char *nombre = entrada->d_name;
        if (std::strcmp(nombre, ".") == 0 || std::strcmp(nombre, "..") == 0)
            continue;
        unsigned char tipo = entrada->d_type;
        struct stat st {};
        if (tipo == DT_UNKNOWN || tipo == DT_REG) {
            if (::fstatat(carpetaFd, nombre, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (tipo == DT_DIR) {
            const int sub = ::openat(carpetaFd, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                contarBajo(sub, relativa + '/' + nombre, carpeta, conLista);
            continue;
        }
        // A link counts as a file of no bytes, as the copy counts it.
        const qint64 tamano = tipo == DT_LNK ? 0 : qint64(st.st_size);
        ++carpeta.archivos;
        carpeta.bytes += tamano;
        if (conLista)
            carpeta.lista.append({QFile::decodeName(relativa + '/' + nombre), tamano});
    }
    ::closedir(entradas);
}

void contar(CarpetaPorCopiar &carpeta, bool conLista) {
    const int fd = ::open(QFile::encodeName(carpeta.origen).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        contarBajo(fd, {}, carpeta, conLista);
}

// The job as the regional copy shows it. The whole job's totals are known before the first folder,
// so the folder routine's own totals are held back; a folder holding more than the walk ahead found
// (files added meanwhile) adds the difference. The folder routine reports a folder it moved by one
// rename as a single entry of 0 bytes (its totals one file of 0 bytes, announced just before); here
// that entry becomes the files found below it, each with its size, so the figures and the closing
// line count what moved and the journal says where each file went.
class ConTotalesPrevios final : public JobReport {
public:
    explicit ConTotalesPrevios(JobReport &trabajo)
        : m_trabajo(trabajo) {}

    // The folder whose transfer starts now.
    void empezar(const CarpetaPorCopiar &carpeta) {
        m_carpeta = &carpeta;
        m_propios = {0, 0};
    }
    // Its transfer has ended.
    void terminar() {
        pasarTotales();
        const qint64 archivos = std::max<qint64>(m_propios.first - m_carpeta->archivos, 0);
        const qint64 bytes = std::max<qint64>(m_propios.second - m_carpeta->bytes, 0);
        if (archivos > 0 || bytes > 0)
            m_trabajo.addToTotals(archivos, bytes);
    }

    void addToTotals(qint64 files, qint64 bytes) override {
        pasarTotales();
        m_anunciados = {files, bytes};
    }
    void beginFile(const QString &source, const QString &target, qint64 size, FileAction action) override {
        if (m_anunciados == std::pair<qint64, qint64>{1, 0} && action == FileAction::Move && size == 0 &&
            QFileInfo(target).isDir() && !QFileInfo::exists(source)) {
            m_anunciados.reset();
            m_omitirFin = true;
            informarMovidos(source, target);
            return;
        }
        pasarTotales();
        m_trabajo.beginFile(source, target, size, action);
    }
    void addBytes(qint64 bytes) override { m_trabajo.addBytes(bytes); }
    void endFile(FileResult result, const QString &reason, const QByteArray &sha256) override {
        pasarTotales();
        if (std::exchange(m_omitirFin, false))
            return;
        m_trabajo.endFile(result, reason, sha256);
    }
    void recordFinished(const FinishedFile &file) override {
        pasarTotales();
        m_trabajo.recordFinished(file);
    }
    void restartFile() override { m_trabajo.restartFile(); }
    LogSink &buffered(LogSink &memo) override { return m_trabajo.buffered(memo); }
    void checkCancelled() override { m_trabajo.checkCancelled(); }

private:
    // Totals announced last, held back with the folder routine's own.
    void pasarTotales() {
        if (const auto anunciados = std::exchange(m_anunciados, std::nullopt)) {
            m_propios.first += anunciados->first;
            m_propios.second += std::max<qint64>(anunciados->second, 0);
        }
    }

    // Already moved: recorded without a cancel point, so a cancel now cannot list them as not done.
    void informarMovidos(const QString &origen, const QString &destino) {
        m_propios.first += m_carpeta->archivos;
        m_propios.second += m_carpeta->bytes;
        for (const auto &[relativo, tamano] : m_carpeta->lista)
            m_trabajo.recordFinished({origen + relativo, destino + relativo, tamano, FileAction::Move});
    }

    JobReport &m_trabajo;
    const CarpetaPorCopiar *m_carpeta = nullptr;
    std::pair<qint64, qint64> m_propios{0, 0}; // the folder routine's totals for the current folder
    std::optional<std::pair<qint64, qint64>> m_anunciados;
    bool m_omitirFin = false;
};

} // namespace

CopiaRegional::CopiaRegional(QString regional, QString espejo, bool moverOrigen)
    : m_regional(std::move(regional))
    , m_espejo(std::move(espejo))
    , m_moverOrigen(moverOrigen) {}

void CopiaRegional::copiar(JobReport &trabajo) {
    // Every folder is counted before the first is transferred, so a cancel or a failure can say
    // all that was left. The folders are counted at once, one thread each: the walk comes on top
    // of the transfer's own.
    std::vector<CarpetaPorCopiar> carpetas;
    for (const QString &nombre : vocabulario::carpetasRegionales()) {
        CarpetaPorCopiar carpeta{nombre, childPathIgnoringCase(m_regional, nombre)};
        if (QFileInfo(carpeta.origen).isDir())
            carpetas.push_back(std::move(carpeta));
    }
    {
        std::vector<std::jthread> recuentos;
        for (CarpetaPorCopiar &carpeta : carpetas)
            recuentos.emplace_back([&carpeta, this] { contar(carpeta, m_moverOrigen); });
    }
    qint64 archivos = 0;
    qint64 bytes = 0;
    for (const CarpetaPorCopiar &carpeta : carpetas) {
        archivos += carpeta.archivos;
        bytes += carpeta.bytes;
    }
    if (!carpetas.empty())
        trabajo.addToTotals(archivos, bytes);

    ConTotalesPrevios informe(trabajo);
    const FolderTransferMode modo = m_moverOrigen ? FolderTransferMode::Move : FolderTransferMode::Copy;
    for (CarpetaPorCopiar &carpeta : carpetas) {
        informe.empezar(carpeta);
        const FolderTransferResult resultado = transferFolder(carpeta.origen, m_espejo, modo, informe);
        const QString error = QStringLiteral("Se presentó un error al copiar el Directorio ") + carpeta.nombre;
        if (resultado.outcome == FolderTransferOutcome::Cancelled)
            throw Error(error);
        if (!resultado.succeeded())
            throw Error(resultado.message.isEmpty() ? error : error + QStringLiteral(": ") + resultado.message);
        informe.terminar();
        carpeta.lista.clear(); // done with: the memory goes back as the copy goes on
        // What a move left behind was skipped by the user; it goes to the trash rather than being
        // destroyed. A file that cannot go stays where it is.
        if (m_moverOrigen)
            trashFilesBelow(carpeta.origen, informe);
    }
}

} // namespace quenza::transfer
