/*
 * Encode builds a whole PNG in memory: it lays out the rows, wraps them in a zlib stream and
 * passes header, data and end marker to Chunk in the order the format demands. Chunk frames each
 * one using Put32 and Crc. No state is shared between calls.
 */
#pragma once
// A minimal PNG writer for test fixtures: 8-bit truecolour with or without alpha, stored
// (uncompressed) deflate blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

inline uint32_t Crc(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // The mask 0u - (crc & 1u) is all ones or zero, so the polynomial applies only when the
        // low bit is set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

inline void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data but not the length; type needs four readable characters.
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, Crc(body));
}

// pixels: 0xAARRGGBB, row by row.
inline std::string Encode(int width, int height, const std::vector<uint32_t>& pixels, bool alpha) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>(p >> 16));
            raw.push_back(static_cast<char>(p >> 8));
            raw.push_back(static_cast<char>(p));
            if (alpha)
                raw.push_back(static_cast<char>(p >> 24));
        }
    }
    std::string zlib = "\x78\x01";
    // A stored block's 16-bit length holds at most 65535: 65536 raw bytes give blocks of 65535 and
    // 1, the second flagged final. Zero height still gets one empty final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + n >= raw.size() ? 1 : 0);
        zlib.push_back(static_cast<char>(n & 0xFF));
        zlib.push_back(static_cast<char>(n >> 8));
        zlib.push_back(static_cast<char>(~n & 0xFF));
        zlib.push_back(static_cast<char>((~n >> 8) & 0xFF));
        zlib.append(raw, at, n);
        if (raw.empty())
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // The Adler-32 sum covers the raw bytes without block headers, and goes high byte first,
    // unlike the block lengths.
    Put32(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08", 1) + std::string(1, alpha ? 6 : 2) + std::string(3, '\0');
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", "");
    return png;
}

} // namespace png_fixture
