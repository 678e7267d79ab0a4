#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

// What the harnesses share: the input as Qt values, and the check that turns a broken promise of
// the code under test into a finding. An expected failure is a quenza::Error, which each harness
// catches; anything else that escapes (another exception, a crash, a sanitizer report) is a finding.
namespace quenza::fuzz {

// A copy of the input, so that nothing reads past it believing it is terminated.
inline QByteArray bytes(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString utf8(const std::uint8_t *data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The text before the first line break and the text after it: a harness that needs two texts
// (a format and a value, a name and a document) takes them from one input this way.
inline std::pair<QString, QString> splitAtFirstLine(const QString &text) {
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0)
        return {text, QString()};
    return {text.left(lineBreak), text.mid(lineBreak + 1)};
}

// Aborts with `what` when a property the code promises does not hold.
inline void require(bool holds, const char *what) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::abort();
}

} // namespace quenza::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
