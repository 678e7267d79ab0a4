/*
 * Builds the list of files that a download, a regional copy or a backup would touch, each with its
 * source, destination and reason. The download asks the service for one listing per directory; the
 * other two walk local folders through addTree, which leaves the reason to a function given by the
 * caller. Existence is looked up at the moment of the preview, so the real run may find something
 * else.
 */
#include "cli/StepPreviews.h"

#include "data/FTPClientLibrary.h"
#include "platform/Shell.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/DescargaEspejo.h"
#include "transfer/ListadoServicio.h"
#include "transfer/VocabularioDirectorios.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

// A move sends the sources it skipped to the trash once the folder is done.
QString existingAnswer(OnExists policy, bool moving) {
    switch (policy) {
    case OnExists::Skip:
        return moving ? u"se omite: ya existe; el origen va a la papelera"_s : u"se omite: ya existe"_s;
    case OnExists::Replace:
        return u"reemplaza"_s;
    case OnExists::Ask:
        return moving ? u"se pregunta: ya existe; si se omite, el origen va a la papelera"_s
                      : u"se pregunta: ya existe"_s;
    }
    return {};
}

// Every file below `source` with its place below `target`.
void addTree(const QString &source, const QString &target, const std::function<QString(const QString &)> &reason,
             QList<transfer::EntradaVistaPrevia> &entries) {
    QStringList files;
    QDirIterator walk(source, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(walk.next());
    // The iterator promises no order; sorting makes two previews of the same tree list alike.
    files.sort();
    for (const QString &file : std::as_const(files)) {
        // With source /r/PED and target /m/PED, the file /r/PED/a/b.txt goes to /m/PED/a/b.txt.
        const QString destination = target + u'/' + QDir(source).relativeFilePath(file);
        entries.append({file, destination, reason(destination)});
    }
}

} // namespace

QList<transfer::EntradaVistaPrevia> previewDownload(const transfer::DatosServicioFTP &data,
                                                    const QStringList &directories, const QString &mirror) {
    QList<transfer::EntradaVistaPrevia> entries;
    for (const QString &directory : directories) {
        // Each directory gets a client of its own, so nothing set for one listing carries over to
        // the next.
        TFTPClientCustomObject client;
        transfer::configurarCliente(client, data);
        client.Directory = directory;
        const auto &answer = client.GetDirectoryRemoteFtpHost();
        // A refused listing becomes one entry without a destination, and the remaining directories
        // are still listed.
        if (answer.CODIGO_SALIDA.get() != 0) {
            entries.append({directory, {}, u"listado rechazado: "_s + answer.DESCRIPCION_SALIDA.get()});
            continue;
        }
        for (const transfer::EntradaDirectorio &entry :
             transfer::leerListadoServicio(answer.DESCRIPCION_SALIDA.get())) {
            if (!entry.esArchivo())
                continue;
            const QString source = directory + u'/' + entry.Name;
            // The name comes from the service, so it is checked before it becomes part of a local
            // path; a rejected one is shown without a destination.
            if (!transfer::esComponenteSeguro(entry.Name)) {
                entries.append({source, {}, u"nombre no válido"_s});
                continue;
            }
            // No separator is put between the first two parts, so `directory` must begin with a
            // slash: /m and /A with x.txt give /m/A/x.txt.
            const QString destination = mirror + directory + u'/' + entry.Name;
            entries.append({source, destination, QFileInfo::exists(destination) ? u"reemplaza"_s : u"nuevo"_s});
        }
    }
    return entries;
}

QList<transfer::EntradaVistaPrevia> previewRegional(const QString &regional, const QString &mirror, OnExists policy,
                                                    bool moving) {
    QList<transfer::EntradaVistaPrevia> entries;
    for (const QString &folder : transfer::vocabulario::carpetasRegionales()) {
        const QString source = childPathIgnoringCase(regional, folder);
        // A regional folder that is absent adds nothing to the list and is no error.
        if (!QFileInfo(source).isDir())
            continue;
        // The mirror folder is looked up under the name the source folder has, not under the word
        // from the vocabulary.
        const QString target = childPathIgnoringCase(mirror, QFileInfo(source).fileName());
        addTree(
            source, target,
            [policy, moving](const QString &destination) {
                return QFileInfo::exists(destination) ? existingAnswer(policy, moving) : u"nuevo"_s;
            },
            entries);
    }
    return entries;
}

QList<transfer::EntradaVistaPrevia> previewBackup(const QString &source, const QString &destination,
                                                  const QDateTime &moment) {
    QList<transfer::EntradaVistaPrevia> entries;
    // cleanPath drops a trailing slash, without which fileName() would be empty: /data/tree/ gives
    // "tree", and the copy lands in a folder of that name inside the dated one.
    const QString target = destination + u'/' + transfer::nombreCarpetaBackUp(moment) + u'/' +
                           QFileInfo(QDir::cleanPath(source)).fileName();
    // The backup goes into a folder named for its moment, so each file is listed as new without
    // looking at the destination.
    addTree(
        source, target, [](const QString &) { return u"nuevo"_s; }, entries);
    return entries;
}

} // namespace quenza::cli
