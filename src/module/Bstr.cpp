/*
 * Builds, frees and reads length-prefixed UTF-16 texts on the C heap. Every allocation ends in
 * SysAllocStringLen, and SysFreeString steps back over the prefix so that free receives the
 * address malloc returned. Reading takes the length from the prefix instead of searching for a
 * null, so embedded nulls survive.
 */
#include "module/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// A BSTR is one block: the byte count (32 bits), the characters, and a null character. The pointer
// handed out addresses the first character.

namespace {

constexpr std::size_t PrefixSize = sizeof(std::uint32_t);

char *blockOf(ZVaZeduvBstr bstr) {
    return reinterpret_cast<char *>(bstr) - PrefixSize;
}

std::uint32_t byteCountOf(const char16_t *bstr) {
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char *>(bstr) - PrefixSize, PrefixSize);
    return bytes;
}

} // namespace

extern "C" ZVaZeduvBstr SysAllocStringLen(const char16_t *texto, std::uint32_t caracteres) {
    // Largest count for which prefix, characters and terminator together still fit 32 bits:
    // (4294967295 - 4) / 2 - 1 = 2147483644 characters, that is 4294967288 bytes in a block of
    // 4294967294.
    constexpr std::uint32_t maximum = (std::numeric_limits<std::uint32_t>::max() - PrefixSize) / sizeof(char16_t) - 1;
    if (caracteres > maximum)
        return nullptr;
    const std::uint32_t bytes = caracteres * sizeof(char16_t);
    auto *block = static_cast<char *>(std::malloc(PrefixSize + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, PrefixSize);
    auto *characters = reinterpret_cast<char16_t *>(block + PrefixSize);
    // A null source is not an error here: the block gets the requested length, filled with nulls.
    if (texto)
        std::memcpy(characters, texto, bytes);
    else
        std::memset(characters, 0, bytes);
    characters[caracteres] = u'\0';
    return characters;
}

extern "C" ZVaZeduvBstr SysAllocString(const char16_t *texto) {
    if (!texto)
        return nullptr;
    std::uint32_t length = 0;
    while (texto[length] != u'\0')
        ++length;
    return SysAllocStringLen(texto, length);
}

extern "C" void SysFreeString(ZVaZeduvBstr texto) {
    if (texto)
        std::free(blockOf(texto));
}

namespace quenza::module {

QString textOfBstr(const char16_t *bstr) {
    if (!bstr)
        return QString();
    return QString::fromUtf16(bstr, qsizetype(byteCountOf(bstr) / sizeof(char16_t)));
}

ZVaZeduvBstr newBstr(const QString &text) {
    return SysAllocStringLen(reinterpret_cast<const char16_t *>(text.utf16()), std::uint32_t(text.size()));
}

} // namespace quenza::module
