#include "base/Sha256.h"

#include <vector>

#include "base/Error.h"

Sha256::Sha256() {
    if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT) ||
        !CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) {
        if (provider_ != 0)
            CryptReleaseContext(provider_, 0);
        ThrowLastError(L"The system offers no SHA-256");
    }
}

Sha256::~Sha256() {
    if (hash_ != 0)
        CryptDestroyHash(hash_);
    if (provider_ != 0)
        CryptReleaseContext(provider_, 0);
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
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return false;
    const bool ok = CryptGenRandom(provider, static_cast<DWORD>(size), static_cast<BYTE*>(bytes)) != FALSE;
    CryptReleaseContext(provider, 0);
    return ok;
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
