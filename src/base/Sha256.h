#pragma once
// SHA-256 through the system's cryptography (the CryptoAPI of advapi32, a DLL the loader always
// takes from the system folder), as lower-case hexadecimal text.
#include <windows.h>

#include <wincrypt.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class Sha256 {
public:
    // Raises SetupError when the system offers no SHA-256.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, size_t size);
    // The digest of everything given so far; the object is done then.
    std::wstring Finish();

private:
    HCRYPTHASH hash_ = 0;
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
