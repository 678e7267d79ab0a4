/*
 * Encodes a stream chunk by chunk, carrying the bytes short of a 3-byte group from one encode() to
 * the next until finish() pads them.
 */
#include "ftpservice/Base64Encoder.h"

namespace quenza::ftpservice {

QByteArray Base64Encoder::encode(const char *data, std::size_t size) {
    QByteArray whole;
    if (m_carrySize + size < 3) {
        for (std::size_t i = 0; i < size; ++i)
            m_carry[m_carrySize++] = data[i];
        return whole;
    }
    // Complete the carried group from the head of this chunk, then encode the aligned middle.
    const std::size_t head = m_carrySize > 0 ? 3 - m_carrySize : 0;
    // With 2 bytes carried and 6 arriving, head is 1, aligned 3 and tail 2: six bytes are encoded,
    // without padding.
    const std::size_t aligned = (size - head) / 3 * 3;
    whole.reserve(qsizetype(m_carrySize + head + aligned));
    whole.append(m_carry, m_carrySize);
    whole.append(data, qsizetype(head + aligned));
    const std::size_t tail = size - head - aligned;
    for (std::size_t i = 0; i < tail; ++i)
        m_carry[i] = data[head + aligned + i];
    m_carrySize = int(tail);
    return whole.toBase64();
}

QByteArray Base64Encoder::finish() {
    const QByteArray rest(m_carry, m_carrySize);
    m_carrySize = 0;
    return rest.toBase64();
}

} // namespace quenza::ftpservice
