#pragma once

#include "platform/Job.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
// otherwise. Copies keep content, permission bits and modification times. Every file, and every
// folder copied whole, is written under a temporary name beside its target and renamed into place
// once complete; a move removes its sources only after their copy carries its final name, so a
// killed run leaves no partial copy under a final name and loses no source (a later run removes
// what such a run left). Progress, the journal lines and the cancel go through `report`: a cancel
// abandons the file being copied, removing its partial copy. Before merging into an existing folder of the same name
// (found regardless of letter case) and before replacing an existing file it asks through quenza::prompts(); a file it
// replaces goes to the trash first, so nothing is destroyed. Entries the user skips stay where they were: after a move
// they are still in the source.
//
// A cancel in a question is a failure (Cancelled); so is a transfer of a folder into itself or below
// itself, or onto itself (Failed). The job's cancel raises JobCancelled. What was transferred
// before a failure stays transferred.
FolderTransferResult transferFolder(const QString &sourceFolder, const QString &destinationDirectory,
                                    FolderTransferMode mode, JobReport &report = noJobReport());

// A file to be copied to one or more destinations: opened once, at its first copy; a small file is
// read and hashed once and the same bytes written to each destination.
class CopySource final {
public:
    explicit CopySource(QString path);
    ~CopySource();
    CopySource(const CopySource &) = delete;
    CopySource &operator=(const CopySource &) = delete;

    const QString &path() const { return m_path; }

    struct State; // the descriptor, its status and what was read, for the copying code
    State &state() { return *d; }

private:
    QString m_path;
    std::unique_ptr<State> d;
};

// Copies one file keeping its content, permission bits and modification time, refusing to replace:
// the copy fails when `destination` exists, and leaves it as it was. The copy is written under a
// temporary name in the destination's folder and appears under its name only once complete.
// Reports the file to `report` (skipped when the destination exists). Raises OSError naming both
// paths (with the code EEXIST when the destination exists); no partial copy is left behind.
void copyFileExclusive(const QString &source, const QString &destination, JobReport &report = noJobReport());

// Like copyFileExclusive, but a complete copy is renamed over an existing destination, which is
// therefore never missing and stays as it was when the copy fails.
void copyFileReplacing(const QString &source, const QString &destination, JobReport &report = noJobReport());
// The same from a source opened once for several copies, for callers that have just looked the
// destination up: it is not looked for again before copying; one that exists meanwhile is found
// when the copy is to take its name, and reported as above.
void copyFileExclusive(CopySource &source, const QString &destination, JobReport &report = noJobReport());
void copyFileReplacing(CopySource &source, const QString &destination, JobReport &report = noJobReport());

// Whether `name` is the temporary name of a copy in progress (or of one a killed run left).
bool isTemporaryCopyName(const QString &name);

// Removes from `directory` what killed runs left: temporary copies no live process holds. Returns
// how many it removed.
int removeLeftoverCopies(const QString &directory);

// A folder under a temporary name beside `finalPath`, held by this process until it is renamed to
// `finalPath` with commit() or removed with its content when dropped uncommitted.
class TemporaryFolder final {
public:
    explicit TemporaryFolder(const QString &finalPath);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const QString &path() const { return m_path; }
    // Renames the folder to its final path, which must not exist. Raises OSError.
    void commit();

private:
    QString m_path;
    QString m_finalPath;
    int m_lock = -1;
};

// Whether `path` is `folder` itself or lies below it (both absolute and clean).
bool isWithin(const QString &path, const QString &folder);

// The name under which `name` exists in `directory` regardless of letter case: `name` itself when
// it exists as written, otherwise the first entry that matches ignoring case; nothing when none does.
std::optional<QString> existingEntryIgnoringCase(const QString &directory, const QString &name);
// What one look-up of `name` in `directory` found: whether `directory` is a folder, and the entry
// existingEntryIgnoringCase gives.
struct EntryLookup {
    bool folderExists = false;
    std::optional<QString> entry{};
};
EntryLookup lookUpIgnoringCase(const QString &directory, const QString &name);
// existingEntryIgnoringCase, or `name` itself when nothing matches.
QString entryIgnoringCase(const QString &directory, const QString &name);
// `directory` + "/" + entryIgnoringCase(directory, name).
QString childPathIgnoringCase(const QString &directory, const QString &name);

// Creates `base`/`components`... with any missing parents, taking each component that already
// exists regardless of letter case. Returns the resulting path, or an empty text when a folder
// could not be created.
QString makePathIgnoringCase(const QString &base, const QStringList &components);

// Moves `path` to the user's trash, creating the trash (and the user's data folder) with the
// freedesktop layout and permissions when missing, and checks that it arrived there: a file that
// ended up anywhere else is put back and the move fails. Raises OSError naming the file.
void moveToTrash(const QString &path, JobReport &report = noJobReport());

// Moves every file (and symbolic link) below `folder` to the trash; the folders themselves stay.
// Returns how many could not be moved.
int trashFilesBelow(const QString &folder, JobReport &report = noJobReport());

} // namespace quenza
