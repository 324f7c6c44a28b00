#pragma once
// CRC-32 as the 7z format stores it for every file (reflected polynomial 0xEDB88320).
#include <cstddef>
#include <cstdint>

// Continues `crc` (0 for the first block) over `size` bytes.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size);
