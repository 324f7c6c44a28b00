#include "base/FileReplacement.h"

#include <algorithm>
#include <vector>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Sha256.h"
#include "base/Unique.h"

namespace {

// A name taken by someone else is passed over; this many are tried.
constexpr int kNameTries = 64;

std::wstring RandomSuffix() {
    // A name others cannot guess spares retries; the exclusive create is what keeps it ours.
    uint32_t value = 0;
    if (!RandomBytes(&value, sizeof(value)))
        value = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ GetCurrentThreadId();
    wchar_t text[9] = {};
    wsprintfW(text, L"%08x", value);
    return text;
}

bool DeleteThroughHandle(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// A read-only file cannot be renamed over. Its flag is cleared only when the file has no other
// name: the attributes belong to the file, and every name of it would lose the flag.
bool ClearReadOnly(const std::wstring& target) {
    const UniqueFile file(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic{};
    if (!file || LinkCount(file.get()) != 1 ||
        !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

} // namespace

DWORD LinkCount(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 0;
}

std::wstring NewFilePatternFor(const std::wstring& target) {
    return ExtractFilePath(target) + L"~" + ExtractFileName(target) + L".*.tmp";
}

DWORD ReplaceWithNewFile(const std::wstring& target, const std::function<DWORD(HANDLE)>& fill) {
    const std::wstring folder = ExtractFilePath(target);
    const std::wstring name = ExtractFileName(target);
    UniqueFile file;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kNameTries && !file; ++attempt) {
        const std::wstring temporary = folder + L"~" + name + L"." + RandomSuffix() + L".tmp";
        // CREATE_NEW never opens what is there; shared with nobody, the new file cannot be
        // opened, renamed or deleted by another process until it has taken the target's name.
        file.reset(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        error = file ? ERROR_SUCCESS : GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!file)
        return error;
    error = fill(file.get());
    if (error == ERROR_SUCCESS && !MoveOpenFile(file.get(), target)) {
        error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && ClearReadOnly(target))
            error = MoveOpenFile(file.get(), target) ? ERROR_SUCCESS : GetLastError();
    }
    if (error != ERROR_SUCCESS)
        DeleteThroughHandle(file.get());
    return error;
}

DWORD ReplaceWithCopyOf(HANDLE from, const std::wstring& target) {
    const LARGE_INTEGER start{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN) || !GetFileSizeEx(from, &size))
        return GetLastError();
    return ReplaceWithNewFile(target, [&](HANDLE to) -> DWORD {
        // A buffer of the file's size up to 1 MiB: most files are small.
        std::vector<BYTE> buffer(static_cast<size_t>(std::min<LONGLONG>(size.QuadPart, 1 << 20)) + 1);
        for (;;) {
            DWORD read = 0, written = 0;
            if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
                return GetLastError();
            if (read == 0)
                return ERROR_SUCCESS;
            if (!WriteFile(to, buffer.data(), read, &written, nullptr))
                return GetLastError();
            if (written != read)
                return ERROR_WRITE_FAULT;
        }
    });
}

void ReplaceFileBytes(const std::wstring& target, const void* bytes, size_t size, const TextKey& failure) {
    const DWORD error = ReplaceWithNewFile(target, [&](HANDLE to) -> DWORD {
        const auto* cursor = static_cast<const BYTE*>(bytes);
        size_t left = size;
        while (left > 0) {
            const DWORD chunk = left < (1u << 20) ? static_cast<DWORD>(left) : (1u << 20);
            DWORD written = 0;
            if (!WriteFile(to, cursor, chunk, &written, nullptr))
                return GetLastError();
            if (written != chunk)
                return ERROR_WRITE_FAULT;
            cursor += chunk;
            left -= chunk;
        }
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS)
        ThrowSystemError(error, failure, {target});
}

std::optional<std::string> ReadSingleNamedFile(const std::wstring& path, size_t maxSize) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        SetLastError(ERROR_REPARSE_TAG_INVALID);
        return std::nullopt;
    }
    if (info.nNumberOfLinks != 1) {
        SetLastError(ERROR_TOO_MANY_LINKS);
        return std::nullopt;
    }
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > maxSize) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size())) {
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_READ_FAULT);
        return std::nullopt;
    }
    return bytes;
}
