#pragma once

#include <QString>

namespace quenza::appserver {

// Password hashes for the server's credentials table: PBKDF2-HMAC-SHA256 with a random 16-byte
// salt per user, kept as the text "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the
// iteration count can be raised later without invalidating stored hashes.
namespace password {

inline constexpr int DefaultIterations = 600000;

QString hash(const QString &password, int iterations = DefaultIterations);
// Constant-time comparison; a stored text that is no hash of this form never matches.
bool verify(const QString &password, const QString &stored);

} // namespace password
} // namespace quenza::appserver
