#include "base/Sha256.h"

#include <bcrypt.h>

#include <vector>

#include "base/Error.h"

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (BCRYPT_SUCCESS(status))
        status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) {
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
        throw SetupError(L"The system offers no SHA-256");
    }
    algorithm_ = algorithm;
    hash_ = hash;
}

Sha256::~Sha256() {
    if (hash_ != nullptr)
        BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr)
        BCryptCloseAlgorithmProvider(algorithm_, 0);
}

void Sha256::Update(const void* bytes, size_t size) {
    const auto* cursor = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        const ULONG chunk = size < (1u << 30) ? static_cast<ULONG>(size) : (1u << 30);
        if (!BCRYPT_SUCCESS(BCryptHashData(hash_, const_cast<PUCHAR>(cursor), chunk, 0)))
            throw SetupError(L"SHA-256 failed");
        cursor += chunk;
        size -= chunk;
    }
}

std::wstring Sha256::Finish() {
    UCHAR digest[32] = {};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash_, digest, sizeof(digest), 0)))
        throw SetupError(L"SHA-256 failed");
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    for (UCHAR byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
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
