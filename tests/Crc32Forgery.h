#pragma once
// Forging a CRC-32: what someone who can write a file does to keep a CRC-32 check quiet. Shared
// by the unit tests of the staged-file check and the attacker program of the end-to-end tests.
#include <cstdint>
#include <string>

#include "base/Crc32.h"

// Other bytes of the same length and CRC-32 as `original` (at least four bytes long): its first
// byte changed, its last four solved for. CRC-32 is affine in the message bits, so the effects of
// the 32 free bits are combined by elimination over GF(2).
inline std::string SameCrc32(const std::string& original) {
    const auto crc = [](const std::string& bytes) { return UpdateCrc32(0, bytes.data(), bytes.size()); };
    std::string forged = original;
    forged[0] = static_cast<char>(forged[0] ^ 0x20);
    const size_t tail = forged.size() - 4;
    uint32_t basis[32] = {}, combination[32] = {}; // by highest bit
    for (uint32_t bit = 0; bit < 32; ++bit) {
        std::string flipped = forged;
        flipped[tail + bit / 8] = static_cast<char>(flipped[tail + bit / 8] ^ (1 << (bit % 8)));
        uint32_t effect = crc(flipped) ^ crc(forged), used = 1u << bit;
        for (int high = 31; high >= 0 && effect != 0; --high) {
            if ((effect >> high & 1u) == 0)
                continue;
            if (basis[high] == 0) {
                basis[high] = effect;
                combination[high] = used;
                break;
            }
            effect ^= basis[high];
            used ^= combination[high];
        }
    }
    uint32_t wanted = crc(forged) ^ crc(original), flips = 0;
    for (int high = 31; high >= 0; --high)
        if ((wanted >> high & 1u) != 0 && basis[high] != 0) {
            wanted ^= basis[high];
            flips ^= combination[high];
        }
    for (uint32_t bit = 0; bit < 32; ++bit)
        if ((flips >> bit & 1u) != 0)
            forged[tail + bit / 8] = static_cast<char>(forged[tail + bit / 8] ^ (1 << (bit % 8)));
    return forged;
}
