#pragma once

#include <QList>
#include <QString>

namespace quenza {

// A shared library loaded by the name the suite gives it. "ZOpParams.dll" stands for
// libZOpParams.so, looked for first in the module's folder (where the module and the suite
// libraries are built and installed), then on the normal library path. The library stays loaded
// while the object lives; moving it moves the ownership.
class Library final {
public:
    // Loads the library; raises quenza::OSError naming it, with the loader's message, when it
    // cannot be found or loaded. `besideFolder` is searched first.
    static Library load(const QString &name, const QString &besideFolder = moduleFolder());

    Library(Library &&other) noexcept;
    Library &operator=(Library &&other) noexcept;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library();

    // The file that was loaded, or the bare name when the loader found it on the library path.
    const QString &path() const { return m_path; }

    // The address of an exported symbol; raises quenza::OSError when the library has none.
    void *resolveAddress(const char *symbol) const;
    template <typename Function> Function resolve(const char *symbol) const {
        return reinterpret_cast<Function>(resolveAddress(symbol));
    }

    // "ZOpParams.dll" → "libZOpParams.so"; a name without the ".dll" ending is kept as it is.
    static QString fileNameFor(const QString &name);
    // The folder of the library that holds this code (the module's folder).
    static QString moduleFolder();

private:
    Library(void *handle, QString name, QString path);

    void *m_handle = nullptr;
    QString m_name;
    QString m_path;
};

// A library mapped into the running process.
struct LoadedLibrary {
    QString fileName; // "libZOpParams.so"
    QString path;     // as the loader holds it
};

// Every shared library of the process, in load order; the program itself is not listed.
QList<LoadedLibrary> loadedLibraries();

} // namespace quenza
