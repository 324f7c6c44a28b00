#include "base/Sha256.h"

#include <ntsecapi.h>

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>
#include <vector>

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t RotateRight(uint32_t value, int count) {
    return (value >> count) | (value << (32 - count));
}

uint32_t BigEndianAt(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t schedule[64];
        for (int t = 0; t < 16; ++t)
            schedule[t] = BigEndianAt(blocks + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t w15 = schedule[t - 15];
            const uint32_t w2 = schedule[t - 2];
            const uint32_t sigma0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
            const uint32_t sigma1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
            schedule[t] = sigma1 + schedule[t - 7] + sigma0 + schedule[t - 16];
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            const uint32_t choice = (e & f) ^ (~e & g);
            const uint32_t t1 = h + sum1 + choice + kRound[t] + schedule[t];
            const uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = sum0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The same with the processor's SHA instructions. They keep the working variables in two
// registers, (A, B, E, F) and (C, D, G, H) from the highest lane down, do two rounds per
// instruction, and extend the message schedule four words at a time (msg1 adds sigma0 of the
// next words, msg2 adds sigma1 of the previous ones). The stack is aligned on entry: the compiler
// keeps its registers there with aligned moves, and 32-bit Windows starts threads with only 4
// bytes of alignment.
__attribute__((target("sha,sse4.1"), force_align_arg_pointer)) void
CompressWithShaInstructions(uint32_t state[8], const uint8_t* blocks, size_t count) {
    // Reverses the bytes of each 32-bit lane: message words are big-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    const __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i startAbef = abef;
        const __m128i startCdgh = cdgh;
        __m128i words[4]; // the schedule's last 16 words, four to a register
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = words[group & 3];
            if (group < 4) {
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
            } else {
                const __m128i& previous = words[(group - 1) & 3];
                const __m128i& beforePrevious = words[(group - 2) & 3];
                // W[t-16] + sigma0(W[t-15]) + W[t-7], then + sigma1(W[t-2]).
                const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(current, words[(group - 3) & 3]),
                                                      _mm_alignr_epi8(previous, beforePrevious, 4));
                current = _mm_sha256msg2_epu32(partial, previous);
            }
            const __m128i withRound =
                _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, withRound);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(withRound, 0x0E));
        }
        abef = _mm_add_epi32(abef, startAbef);
        cdgh = _mm_add_epi32(cdgh, startCdgh);
    }

    const __m128i ab_ef = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(ab_ef, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(ghcd, ab_ef, 8));
}

bool ProcessorHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & bit_SHA) != 0;
}

Sha256::Compress FastestCompress() {
    static const Sha256::Compress chosen =
        ProcessorHasShaInstructions() ? CompressWithShaInstructions : CompressPortable;
    return chosen;
}

} // namespace

Sha256::Sha256(Sha256Path path)
    : compress_(path == Sha256Path::Portable ? CompressPortable : FastestCompress()) {
    std::memcpy(state_, kInitial, sizeof(state_));
}

bool Sha256::HasShaInstructions() {
    return FastestCompress() == CompressWithShaInstructions;
}

void Sha256::Update(const void* bytes, size_t size) {
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    totalSize_ += size;
    if (pendingSize_ > 0) {
        const size_t taken = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
        std::memcpy(pending_ + pendingSize_, cursor, taken);
        pendingSize_ += taken;
        cursor += taken;
        size -= taken;
        if (pendingSize_ < 64)
            return;
        compress_(state_, pending_, 1);
        pendingSize_ = 0;
    }
    if (size >= 64) {
        compress_(state_, cursor, size / 64);
        cursor += size / 64 * 64;
        size %= 64;
    }
    std::memcpy(pending_, cursor, size);
    pendingSize_ = size;
}

std::wstring Sha256::Finish() {
    // The padding: a one bit, zeros up to 8 bytes short of a block, and the length in bits.
    const uint64_t bits = totalSize_ * 8;
    uint8_t tail[128] = {0x80};
    const size_t tailSize = pendingSize_ < 56 ? 64 - pendingSize_ : 128 - pendingSize_;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(tail, tailSize);

    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(64);
    for (uint32_t word : state_) {
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kHex[(word >> shift) & 15];
    }
    return text;
}

bool RandomBytes(void* bytes, size_t size) {
    // The system's generator itself: a cryptographic provider would load far more (under Wine
    // several libraries of some megabytes) for a few bytes.
    return RtlGenRandom(bytes, static_cast<ULONG>(size)) != FALSE;
}

std::wstring Sha256Of(const void* bytes, size_t size) {
    Sha256 hash;
    hash.Update(bytes, size);
    return hash.Finish();
}

std::optional<FileDigest> DigestOf(HANDLE file) {
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return std::nullopt;
    Sha256 hash;
    FileDigest digest;
    std::vector<BYTE> buffer(1u << 16);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        hash.Update(buffer.data(), read);
        digest.Size += read;
    }
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return std::nullopt;
    digest.Sha256 = hash.Finish();
    return digest;
}
