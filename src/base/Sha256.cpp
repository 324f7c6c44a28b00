#include "base/Sha256.h"

#include <vector>

#include "base/Error.h"

namespace {

// One provider for the process: acquiring one costs far more than a hash, and a run hashes
// thousands of files.
class Provider {
public:
    Provider() {
        if (!CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_AES,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            handle_ = 0;
    }
    ~Provider() {
        if (handle_ != 0)
            CryptReleaseContext(handle_, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV get() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

HCRYPTPROV SharedProvider() {
    static const Provider provider;
    return provider.get();
}

} // namespace

Sha256::Sha256() {
    if (SharedProvider() == 0 || !CryptCreateHash(SharedProvider(), CALG_SHA_256, 0, 0, &hash_))
        ThrowLastError(L"The system offers no SHA-256");
}

Sha256::~Sha256() {
    if (hash_ != 0)
        CryptDestroyHash(hash_);
}

void Sha256::Update(const void* bytes, size_t size) {
    const auto* cursor = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        if (!CryptHashData(hash_, cursor, chunk, 0))
            ThrowLastError(L"SHA-256 failed");
        cursor += chunk;
        size -= chunk;
    }
}

std::wstring Sha256::Finish() {
    BYTE digest[32] = {};
    DWORD length = sizeof(digest);
    if (!CryptGetHashParam(hash_, HP_HASHVAL, digest, &length, 0) || length != sizeof(digest))
        ThrowLastError(L"SHA-256 failed");
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    for (BYTE byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

bool RandomBytes(void* bytes, size_t size) {
    return SharedProvider() != 0 &&
           CryptGenRandom(SharedProvider(), static_cast<DWORD>(size), static_cast<BYTE*>(bytes)) != FALSE;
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
