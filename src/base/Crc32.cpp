/*
 * Computes a CRC-32 block by block from tables built on the first call. Passing one block's result
 * into the next call gives the same value as one call over both.
 */
#include "base/Crc32.h"

#include <array>

namespace {

// Eight tables, so that the loop takes eight bytes a step (slicing by 8).
using Tables = std::array<std::array<uint32_t, 256>, 8>;

Tables MakeTables() {
    Tables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value >> 1) ^ ((value & 1u) != 0 ? 0xEDB88320u : 0u);
        tables[0][byte] = value;
    }
    // Entry [t][b] is the effect of byte b followed by t zero bytes, derived from the table before
    // it.
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (size_t t = 1; t < tables.size(); ++t)
            tables[t][byte] = (tables[t - 1][byte] >> 8) ^ tables[0][tables[t - 1][byte] & 0xFFu];
    return tables;
}

} // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size) {
    static const Tables tables = MakeTables();
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The inversion here undoes the one at the return, which is what lets calls be chained.
    crc = ~crc;
    for (; size >= 8; size -= 8, bytes += 8) {
        // The first byte has seven more after it in the step, hence table 7; the last uses table
        // 0.
        const uint32_t low = crc ^ (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                    uint32_t{bytes[3]} << 24);
        crc = tables[7][low & 0xFFu] ^ tables[6][(low >> 8) & 0xFFu] ^ tables[5][(low >> 16) & 0xFFu] ^
              tables[4][low >> 24] ^ tables[3][bytes[4]] ^ tables[2][bytes[5]] ^ tables[1][bytes[6]] ^
              tables[0][bytes[7]];
    }
    // Takes the remainder: 20 bytes are two steps of eight, then four here.
    for (; size > 0; --size, ++bytes)
        crc = (crc >> 8) ^ tables[0][(crc ^ *bytes) & 0xFFu];
    return ~crc;
}
