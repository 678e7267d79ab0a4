#pragma once

#include <QByteArray>

#include <cstddef>

namespace quenza::ftpservice {

// Base64 for a byte stream that arrives in chunks of any size: each call encodes every whole
// 3-byte group it has and keeps the one or two bytes left over for the next chunk, so the pieces
// written one after the other form the same text as the whole input encoded at once.
class Base64Encoder final {
public:
    QByteArray encode(const char *data, std::size_t size);
    // The padded last group; call once, after the last chunk.
    QByteArray finish();

private:
    char m_carry[2] = {};
    int m_carrySize = 0;
};

} // namespace quenza::ftpservice
