#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h>

#include <random>
#include <string>
#include <vector>

#include "base/Sha256.h"

namespace {

std::wstring Digest(Sha256Path path, const std::string& bytes) {
    Sha256 hash(path);
    hash.Update(bytes.data(), bytes.size());
    return hash.Finish();
}

// The system's own SHA-256, as the reference the digests are compared with.
class SystemSha256 {
public:
    SystemSha256() {
        if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            provider_ = 0;
    }
    ~SystemSha256() {
        if (provider_ != 0)
            CryptReleaseContext(provider_, 0);
    }
    SystemSha256(const SystemSha256&) = delete;
    SystemSha256& operator=(const SystemSha256&) = delete;

    std::wstring Of(const std::string& bytes) const {
        HCRYPTHASH hash = 0;
        if (provider_ == 0 || !CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash))
            return L"no SHA-256 from the system";
        BYTE digest[32] = {};
        DWORD length = sizeof(digest);
        const bool done = CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()), 0) &&
                          CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
        CryptDestroyHash(hash);
        if (!done)
            return L"the system's SHA-256 failed";
        std::wstring text;
        for (BYTE byte : digest) {
            text += L"0123456789abcdef"[byte >> 4];
            text += L"0123456789abcdef"[byte & 15];
        }
        return text;
    }

private:
    HCRYPTPROV provider_ = 0;
};

struct ThreadWork {
    Sha256Path Path;
    std::wstring Digest;
};

DWORD WINAPI HashOnThread(void* parameter) {
    auto* work = static_cast<ThreadWork*>(parameter);
    work->Digest = Digest(work->Path, std::string(100000, 'x'));
    return 0;
}

class Sha256Paths : public testing::TestWithParam<Sha256Path> {
protected:
    void SetUp() override {
        if (GetParam() == Sha256Path::Fastest && !Sha256::HasShaInstructions())
            GTEST_SKIP() << "this processor has no SHA instructions: the fastest path is the portable one";
    }
};

} // namespace

// The examples of the standard, and a message of a million bytes.
TEST_P(Sha256Paths, GivesTheStandardsDigests) {
    const struct {
        std::string Message;
        std::wstring Digest;
    } cases[] = {
        {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Digest(GetParam(), c.Message), c.Digest) << c.Message.size() << " bytes";
}

// Every length around the block and padding boundaries, and long ones, given in writes of random
// sizes (so blocks also start at odd addresses), against the system's answer.
TEST_P(Sha256Paths, AgreesWithTheSystemOnAnyLengthWrittenInAnyPieces) {
    const SystemSha256 system;
    std::mt19937 random(23);
    std::vector<size_t> lengths = {0,          1,
                                   2,          31,
                                   55,         56,
                                   57,         63,
                                   64,         65,
                                   111,        119,
                                   120,        127,
                                   128,        129,
                                   191,        192,
                                   193,        1000,
                                   4095,       4096,
                                   65536 + 17, (1u << 20) - 1,
                                   1u << 20,   3 * (1u << 20) + 5};
    for (size_t length = 0; length < 300; length += 1 + random() % 7)
        lengths.push_back(length);
    for (const size_t length : lengths) {
        std::string bytes(length, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        Sha256 hash(GetParam());
        for (size_t done = 0; done < length;) {
            const size_t piece = std::min<size_t>(length - done, random() % (random() % 2 ? 70 : 200000));
            hash.Update(bytes.data() + done, piece);
            done += piece;
        }
        EXPECT_EQ(hash.Finish(), system.Of(bytes)) << length << " bytes";
    }
}

// A thread the system starts is not bound to the compiler's stack alignment (32-bit Windows
// promises 4 bytes); the decoders hash on such threads.
TEST_P(Sha256Paths, HashesOnAThreadTheSystemStarted) {
    ThreadWork work{GetParam(), {}};
    HANDLE thread = CreateThread(nullptr, 0, HashOnThread, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(work.Digest, SystemSha256().Of(std::string(100000, 'x')));
}

INSTANTIATE_TEST_SUITE_P(Sha256, Sha256Paths, testing::Values(Sha256Path::Fastest, Sha256Path::Portable),
                         [](const testing::TestParamInfo<Sha256Path>& info) {
                             return info.param == Sha256Path::Fastest ? "ShaInstructions" : "Portable";
                         });
