#pragma once

#include <QString>

namespace quenza::ftp {

// Absolute remote paths ("/", "/NORTE/Resultados") as the session tracks them.
namespace RemotePath {

// The directory that `target` names seen from `current`: an absolute target replaces it, a
// relative one is appended; "." and ".." are resolved and ".." stops at "/". Throws quenza::Error
// for a name with a control character, which would end the FTP command early.
QString resolve(const QString &current, const QString &target);

// The parent of an absolute path; "/" is its own parent.
QString parent(const QString &path);

// Throws quenza::Error unless `name` is one entry name: not empty, no "/", no control character.
void checkEntryName(const QString &name);

} // namespace RemotePath
} // namespace quenza::ftp
