#include "platform/Shell.h"

#include "platform/Errors.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza {

namespace {

QByteArray nativePath(const QString &path) {
    return QFile::encodeName(path);
}

QString joined(const QString &directory, const QString &name) {
    return directory + QLatin1Char('/') + name;
}

// Closes a descriptor when it goes out of scope.
class Descriptor final {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now and reports whether the last writes reached the file.
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Copies the whole content from `in` to `out`: in the kernel where it can, by reading and writing
// where it cannot (file systems without copy_file_range or sendfile support).
bool copyContent(int in, int out, off_t size) {
    constexpr size_t chunk = size_t(1) << 30;
    off_t copied = 0;
    bool kernelCopy = true;
    while (kernelCopy && copied < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            return true; // the file shrank while it was copied; what there was is copied
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        kernelCopy = false;
    }
    while (copied < size) {
        const ssize_t n = ::sendfile(out, in, nullptr, chunk);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        break;
    }
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 1 << 20);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += w;
        }
    }
}

// Raised inside a transfer when the user cancels; turned into the Cancelled outcome at the top.
struct TransferCancelled {};

// Raised inside a transfer on a failure; turned into the Failed outcome at the top.
struct TransferFailed {
    QString message;
};

enum class Kind { Missing, Directory, Other };

Kind kindOf(const QString &path) {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0)
        return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
}

bool isWithin(const QString &path, const QString &folder) {
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : QString(folder + QLatin1Char('/')));
}

// One run of transferFolder: the answers that hold for the rest of it, the progress window and
// how far it has come.
class FolderTransfer final {
public:
    explicit FolderTransfer(FolderTransferMode mode)
        : m_mode(mode) {}

    FolderTransferResult run(const QString &sourceFolder, const QString &destinationDirectory);

private:
    enum class FileAnswer { Ask, ReplaceAll, SkipAll };

    void showProgress(const QString &source);
    qint64 countUnits(const QString &path);
    void advance(qint64 units, const QString &current);
    void checkCancelled() const;

    // Moves or copies `source` to the missing `target`.
    void transferNew(const QString &source, const QString &target);
    // Merges the folder `source` into the existing folder `target`.
    void merge(const QString &source, const QString &target);
    // Whether to replace the existing `target` by `source`; raises on cancel.
    bool confirmReplace(const QString &target);
    void copyTree(const QString &source, const QString &target);
    void copyEntry(const QString &source, const QString &target);
    void removeMoved(const QString &source, Kind kind);

    FolderTransferMode m_mode;
    FileAnswer m_fileAnswer = FileAnswer::Ask;
    std::unique_ptr<ProgressPrompt> m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_shownPermille = -1;
};

FolderTransferResult FolderTransfer::run(const QString &sourceFolder, const QString &destinationDirectory) {
    const QString source = QDir::cleanPath(QDir(sourceFolder).absolutePath());
    const bool moving = m_mode == FolderTransferMode::Move;
    try {
        if (!QFileInfo(source).isDir())
            throw TransferFailed{QStringLiteral("La carpeta \"%1\" no existe.").arg(sourceFolder)};
        const QString destination = QDir::cleanPath(QDir(destinationDirectory).absolutePath());
        const auto refuseWithin = [&] {
            return TransferFailed{QStringLiteral("No se puede %1 la carpeta \"%2\": la carpeta de destino \"%3\" está "
                                                 "dentro de ella.")
                                      .arg(moving ? QStringLiteral("mover") : QStringLiteral("copiar"), sourceFolder,
                                           destinationDirectory)};
        };
        // Checked on the written paths before anything is created, and on the real ones after.
        if (isWithin(destination, source))
            throw refuseWithin();
        if (!QDir().mkpath(destination))
            throw TransferFailed{QStringLiteral("No se puede crear la carpeta \"%1\".").arg(destinationDirectory)};

        const QString realSource = QFileInfo(source).canonicalFilePath();
        const QString realDestination = QFileInfo(destination).canonicalFilePath();
        if (isWithin(realDestination, realSource))
            throw refuseWithin();

        const QString name = QFileInfo(source).fileName();
        const QString target = childPathIgnoringCase(destination, name);
        // A copy of a folder reached through a symbolic link copies the folder's content; a move
        // moves what is named.
        const QString walked = moving ? source : realSource;
        switch (kindOf(target)) {
        case Kind::Missing:
            if (moving && ::rename(nativePath(source).constData(), nativePath(target).constData()) == 0)
                return {};
            showProgress(walked);
            transferNew(walked, target);
            break;
        case Kind::Directory: {
            if (QFileInfo(target).canonicalFilePath() == realSource)
                throw TransferFailed{
                    QStringLiteral("La carpeta de destino \"%1\" es la misma carpeta de origen.").arg(target)};
            const int answer = prompts().question(
                QStringLiteral("Confirmar combinación de carpetas"),
                QStringLiteral("La carpeta \"%1\" ya contiene una carpeta llamada \"%2\".\n¿Desea combinar con ella la "
                               "carpeta \"%3\"? Antes de reemplazar un archivo se le preguntará.")
                    .arg(destinationDirectory, QFileInfo(target).fileName(), sourceFolder),
                mergeFolderChoices(), 2);
            if (answer == 1)
                return {};
            if (answer != 0)
                throw TransferCancelled{};
            showProgress(walked);
            merge(walked, target);
            break;
        }
        case Kind::Other:
            throw TransferFailed{QStringLiteral("Ya existe un archivo llamado \"%1\" en la carpeta \"%2\".")
                                     .arg(name, destinationDirectory)};
        }
        return {};
    } catch (const TransferCancelled &) {
        return {FolderTransferOutcome::Cancelled,
                QStringLiteral("Se canceló la operación sobre la carpeta \"%1\".").arg(sourceFolder)};
    } catch (const TransferFailed &failure) {
        return {FolderTransferOutcome::Failed, failure.message};
    } catch (const std::exception &error) {
        return {FolderTransferOutcome::Failed, messageOf(error)};
    }
}

void FolderTransfer::showProgress(const QString &source) {
    m_total = countUnits(source);
    m_progress = prompts().showProgress(m_mode == FolderTransferMode::Move ? QStringLiteral("Moviendo...")
                                                                           : QStringLiteral("Copiando..."),
                                        source, m_total);
    m_progress->setValue(0);
}

// A file counts its size plus one, a folder one, so that empty files and folders move the bar too.
qint64 FolderTransfer::countUnits(const QString &path) {
    qint64 units = 1;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        units += 1 + (info.isFile() && !info.isSymLink() ? info.size() : 0);
    }
    return units;
}

void FolderTransfer::advance(qint64 units, const QString &current) {
    m_done += units;
    if (!m_progress)
        return;
    // The window shows at most a thousand steps; telling it more often only costs time.
    const qint64 permille = m_total > 0 ? m_done * 1000 / m_total : 1000;
    if (permille != m_shownPermille) {
        m_shownPermille = permille;
        m_progress->setText(current);
        m_progress->setValue(m_done);
    }
}

void FolderTransfer::checkCancelled() const {
    if (m_progress && m_progress->cancelled())
        throw TransferCancelled{};
}

void FolderTransfer::transferNew(const QString &source, const QString &target) {
    checkCancelled();
    if (m_mode == FolderTransferMode::Move) {
        if (::rename(nativePath(source).constData(), nativePath(target).constData()) == 0) {
            advance(countUnits(target), target);
            return;
        }
        if (errno != EXDEV)
            throw TransferFailed{
                OSError::fromErrno(QStringLiteral("No se puede mover \"%1\" a \"%2\"").arg(source, target)).message()};
    }
    copyTree(source, target);
}

void FolderTransfer::merge(const QString &source, const QString &target) {
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        checkCancelled();
        const QString from = joined(source, name);
        const QString to = childPathIgnoringCase(target, name);
        const Kind fromKind = kindOf(from);
        const Kind toKind = kindOf(to);
        if (toKind == Kind::Missing) {
            transferNew(from, to);
        } else if (fromKind == Kind::Directory && toKind == Kind::Directory) {
            merge(from, to);
        } else if (confirmReplace(to)) {
            if (!QFile::moveToTrash(to))
                throw TransferFailed{
                    QStringLiteral("No se puede enviar \"%1\" a la papelera; no se reemplazó.").arg(to)};
            transferNew(from, to);
        } else {
            advance(countUnits(from), from);
        }
    }
    advance(1, source);
    if (m_mode == FolderTransferMode::Move)
        ::rmdir(nativePath(source).constData()); // stays when it still holds skipped entries
}

bool FolderTransfer::confirmReplace(const QString &target) {
    if (m_fileAnswer != FileAnswer::Ask)
        return m_fileAnswer == FileAnswer::ReplaceAll;
    const QFileInfo info(target);
    const int answer = prompts().question(
        QStringLiteral("Confirmar reemplazo de archivo"),
        QStringLiteral("La carpeta \"%1\" ya contiene un elemento llamado \"%2\".\n¿Desea reemplazarlo? El elemento "
                       "existente se enviará a la papelera.")
            .arg(info.path(), info.fileName()),
        replaceFileChoices(), 4);
    switch (answer) {
    case 0:
        return true;
    case 1:
        m_fileAnswer = FileAnswer::ReplaceAll;
        return true;
    case 2:
        return false;
    case 3:
        m_fileAnswer = FileAnswer::SkipAll;
        return false;
    default:
        throw TransferCancelled{};
    }
}

void FolderTransfer::copyTree(const QString &source, const QString &target) {
    checkCancelled();
    struct stat st {};
    if (::lstat(nativePath(source).constData(), &st) != 0)
        throw TransferFailed{OSError::fromErrno(QStringLiteral("No se puede leer \"%1\"").arg(source)).message()};
    if (!S_ISDIR(st.st_mode)) {
        copyEntry(source, target);
        removeMoved(source, Kind::Other);
        advance(1 + (S_ISREG(st.st_mode) ? st.st_size : 0), source);
        return;
    }
    // Owner access while the folder fills; its own permissions and time are set once it is full.
    if (::mkdir(nativePath(target).constData(), 0700) != 0)
        throw TransferFailed{
            OSError::fromErrno(QStringLiteral("No se puede crear la carpeta \"%1\"").arg(target)).message()};
    const QStringList names =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        copyTree(joined(source, name), joined(target, name));
    const QByteArray to = nativePath(target);
    ::chmod(to.constData(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, 0);
    removeMoved(source, Kind::Directory);
    advance(1, source);
}

void FolderTransfer::copyEntry(const QString &source, const QString &target) {
    if (QFileInfo(source).isSymLink()) {
        std::string content(PATH_MAX, '\0');
        const ssize_t n = ::readlink(nativePath(source).constData(), content.data(), content.size());
        if (n < 0 || ::symlink(std::string(content.data(), size_t(n)).c_str(), nativePath(target).constData()) != 0)
            throw TransferFailed{
                OSError::fromErrno(QStringLiteral("No se puede copiar el enlace \"%1\"").arg(source)).message()};
        return;
    }
    try {
        copyFileExclusive(source, target);
    } catch (const Error &error) {
        throw TransferFailed{error.message()};
    }
}

// After a move by copying, the source entry goes: its content now lives at the destination.
void FolderTransfer::removeMoved(const QString &source, Kind kind) {
    if (m_mode != FolderTransferMode::Move)
        return;
    const QByteArray path = nativePath(source);
    const int rc = kind == Kind::Directory ? ::rmdir(path.constData()) : ::unlink(path.constData());
    if (rc != 0)
        throw TransferFailed{
            OSError::fromErrno(QStringLiteral("Se copió \"%1\" pero no se puede quitar del origen").arg(source))
                .message()};
}

} // namespace

QStringList mergeFolderChoices() {
    return {QStringLiteral("Combinar"), QStringLiteral("Omitir"), QStringLiteral("Cancelar")};
}

QStringList replaceFileChoices() {
    return {QStringLiteral("Reemplazar"), QStringLiteral("Reemplazar todos"), QStringLiteral("Omitir"),
            QStringLiteral("Omitir todos"), QStringLiteral("Cancelar")};
}

FolderTransferResult transferFolder(const QString &sourceFolder, const QString &destinationDirectory,
                                    FolderTransferMode mode) {
    return FolderTransfer(mode).run(sourceFolder, destinationDirectory);
}

void copyFileExclusive(const QString &source, const QString &destination) {
    const auto failure = [&](const char *what) {
        return OSError::fromErrno(QStringLiteral("No se puede copiar \"%1\" a \"%2\" (%3)")
                                      .arg(source, destination, QString::fromLatin1(what)));
    };
    const QByteArray to = nativePath(destination);
    Descriptor in(::open(nativePath(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw failure("open");
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw failure("stat");
    // O_EXCL is what refuses to replace: the open fails when the destination exists.
    Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throw failure("create");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    const bool copied = copyContent(in.get(), out.get(), st.st_size) && ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
                        ::futimens(out.get(), times) == 0;
    if (!copied || !out.close()) {
        const OSError error = failure("write");
        ::unlink(to.constData());
        throw error;
    }
}

QString entryIgnoringCase(const QString &directory, const QString &name) {
    if (kindOf(joined(directory, name)) != Kind::Missing)
        return name;
    QDirIterator entries(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return entries.fileName();
    }
    return name;
}

QString childPathIgnoringCase(const QString &directory, const QString &name) {
    return joined(directory, entryIgnoringCase(directory, name));
}

QString makePathIgnoringCase(const QString &base, const QStringList &components) {
    QString path = base;
    for (const QString &component : components) {
        path = childPathIgnoringCase(path, component);
        if (kindOf(path) == Kind::Missing && !QDir().mkpath(path))
            return {};
    }
    return QFileInfo(path).isDir() ? path : QString();
}

int trashFilesBelow(const QString &folder) {
    int failures = 0;
    QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList files;
    while (entries.hasNext())
        files.append(entries.next());
    for (const QString &file : std::as_const(files)) {
        // A read-only file goes too, as the folder's permissions decide whether it may go.
        if (!QFile::moveToTrash(file))
            ++failures;
    }
    return failures;
}

} // namespace quenza
