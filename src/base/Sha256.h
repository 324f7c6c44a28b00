#pragma once
// SHA-256 (FIPS 180-4) as lower-case hexadecimal text. Computed here rather than through the
// system's cryptography: hashing every staged file as it is written is on the decoding threads'
// path, and under Wine the system's SHA-256 is plain C code several times slower than the
// processor's SHA instructions, which this uses when the processor has them.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which compression function a hash uses: the fastest this processor offers, or the portable
// one (for the tests, which compare both).
enum class Sha256Path { Fastest, Portable };

class Sha256 {
public:
    explicit Sha256(Sha256Path path = Sha256Path::Fastest);
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, size_t size);
    // The digest of everything given so far; the object is done then.
    std::wstring Finish();

    // Whether this processor has the SHA instructions the fastest path uses.
    static bool HasShaInstructions();

    using Compress = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);

private:
    Compress compress_;
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t totalSize_ = 0;
};

// `size` random bytes from the system; false when it has none to give.
bool RandomBytes(void* bytes, size_t size);

std::wstring Sha256Of(const void* bytes, size_t size);

// What a file holds: its size and the SHA-256 of its bytes.
struct FileDigest {
    uint64_t Size = 0;
    std::wstring Sha256;
    bool operator==(const FileDigest& other) const { return Size == other.Size && Sha256 == other.Sha256; }
};
// The digest of what the open `file` holds from its start, read through the handle (left at its
// start again); nothing, with the system's error, when it cannot be read.
std::optional<FileDigest> DigestOf(HANDLE file);
