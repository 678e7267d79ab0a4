#include "platform/LibraryLoader.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace quenza {

namespace {

QString loaderMessage() {
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error");
}

OSError loadError(const QString &context) {
    return OSError(context + QStringLiteral(": ") + loaderMessage(), 0);
}

} // namespace

Library Library::load(const QString &name, const QString &besideFolder) {
    const QString fileName = fileNameFor(name);
    const QString beside = besideFolder.isEmpty() ? QString() : besideFolder + QLatin1Char('/') + fileName;
    // A copy beside the module wins; when it exists but cannot be loaded, that is the error to
    // report rather than silently taking another build from the library path.
    const QString candidate = !beside.isEmpty() && QFileInfo::exists(beside) ? beside : fileName;
    void *handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw loadError(QStringLiteral("Cannot load the library %1").arg(name));
    return Library(handle, name, candidate);
}

Library::Library(void *handle, QString name, QString path)
    : m_handle(handle)
    , m_name(std::move(name))
    , m_path(std::move(path)) {}

Library::Library(Library &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_name(std::move(other.m_name))
    , m_path(std::move(other.m_path)) {}

Library &Library::operator=(Library &&other) noexcept {
    if (this != &other) {
        if (m_handle)
            dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_name = std::move(other.m_name);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Library::~Library() {
    if (m_handle)
        dlclose(m_handle);
}

void *Library::resolveAddress(const char *symbol) const {
    dlerror(); // a symbol may legitimately be null; only a message tells a failure
    void *address = dlsym(m_handle, symbol);
    if (!address) {
        if (const char *message = dlerror())
            throw OSError(QStringLiteral("The library %1 has no function %2: %3")
                              .arg(m_name, QString::fromLatin1(symbol), QString::fromLocal8Bit(message)),
                          0);
    }
    return address;
}

QString Library::fileNameFor(const QString &name) {
    if (!name.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive) || name.contains(QLatin1Char('/')))
        return name;
    return QStringLiteral("lib") + name.chopped(4) + QStringLiteral(".so");
}

QString Library::moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Library::moduleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

QList<LoadedLibrary> loadedLibraries() {
    QList<LoadedLibrary> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) noexcept -> int {
            try {
                const QString path = info->dlpi_name ? QFile::decodeName(info->dlpi_name) : QString();
                // The program itself has an empty name and the kernel's virtual library a bare one.
                if (path.contains(QLatin1Char('/')))
                    static_cast<QList<LoadedLibrary> *>(data)->append({QFileInfo(path).fileName(), path});
                return 0;
            } catch (...) {
                return 1; // out of memory: stop with what was listed
            }
        },
        &libraries);
    return libraries;
}

} // namespace quenza
