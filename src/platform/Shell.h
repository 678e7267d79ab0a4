#pragma once

#include <QString>
#include <QStringList>

namespace quenza {

// What a folder transfer does with its source.
enum class FolderTransferMode { Move, Copy };

// How a folder transfer ended; only Done is a success.
enum class FolderTransferOutcome { Done, Cancelled, Failed };

struct FolderTransferResult {
    FolderTransferOutcome outcome = FolderTransferOutcome::Done;
    QString message{}; // why it did not succeed; empty when done

    bool succeeded() const { return outcome == FolderTransferOutcome::Done; }
};

// The choices of the question asked before merging into an existing folder of the same name, in the
// order offered: merge, skip the whole folder, cancel.
QStringList mergeFolderChoices();
// The choices of the question asked before replacing an existing file, in the order offered:
// replace, replace all, skip, skip all, cancel.
QStringList replaceFileChoices();

// The desktop shell's folder move or copy: `sourceFolder` ends up, with its whole subtree, as a
// folder of the same name inside `destinationDirectory` (created with its parents when missing).
//
// A move renames where source and destination share a file system and copies then deletes
// otherwise. Copies keep content, permission bits and modification times. While it works, a
// progress window of quenza::prompts() is up and its cancel button stops the transfer between
// files. Before merging into an existing folder of the same name (found regardless of letter case)
// and before replacing an existing file it asks through quenza::prompts(); a file it replaces goes
// to the trash first, so nothing is destroyed. Entries the user skips stay where they were: after a
// move they are still in the source.
//
// A cancel, in a question or in the progress window, is a failure (Cancelled); so is a transfer of
// a folder into itself or below itself, or onto itself (Failed). What was transferred before a
// failure stays transferred.
FolderTransferResult transferFolder(const QString &sourceFolder, const QString &destinationDirectory,
                                    FolderTransferMode mode);

// Copies one file keeping its content, permission bits and modification time, refusing to replace:
// the copy fails when `destination` exists, and leaves it as it was. Raises OSError naming both
// paths; a half-written destination is removed.
void copyFileExclusive(const QString &source, const QString &destination);

// The name under which `name` exists in `directory` regardless of letter case: `name` itself when
// it exists as written (or nothing matches), otherwise the first entry that matches ignoring case.
QString entryIgnoringCase(const QString &directory, const QString &name);
// `directory` + "/" + entryIgnoringCase(directory, name).
QString childPathIgnoringCase(const QString &directory, const QString &name);

// Creates `base`/`components`... with any missing parents, taking each component that already
// exists regardless of letter case. Returns the resulting path, or an empty text when a folder
// could not be created.
QString makePathIgnoringCase(const QString &base, const QStringList &components);

// Moves every file (and symbolic link) below `folder` to the trash; the folders themselves stay.
// Returns how many could not be moved.
int trashFilesBelow(const QString &folder);

} // namespace quenza
