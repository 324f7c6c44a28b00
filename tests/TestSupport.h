#pragma once
// Small helpers shared by the test programs: a temporary folder per test, file contents.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/InstallFolderPath.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

// A failure that a test raises itself, its whole text its one part.
inline constexpr TextKey kTestFailure{L"errTest", L"%s"};
inline SetupError TestFailure(std::wstring text) {
    return SetupError(kTestFailure, {std::move(text)});
}
inline Sentence TestSentence(std::wstring text) {
    return Sentence{&kTestFailure, {std::move(text)}};
}

// A new folder below the system's temporary folder, deleted with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const unsigned start = GetTickCount();
        for (unsigned i = start;; ++i) {
            path_ = std::wstring(temp) + L"test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                    std::to_wstring(i) + L"\\";
            if (CreateDirectoryW(path_.c_str(), nullptr))
                break;
            if (GetLastError() != ERROR_ALREADY_EXISTS || i - start > 1000)
                throw std::runtime_error("cannot make a temporary folder");
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { DeleteTree(path_); }
    // The folder, ending with a backslash.
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

// An installation folder of the test's own choosing, as the folder check would give it (the
// programs make one only through that check). The tests' only way to make one.
struct TestInstallFolderMaker {
    static InstallFolderPath Make(const std::wstring& folder) {
        return InstallFolderPath(WithTrailingBackslash(folder));
    }
};
inline InstallFolderPath TestInstallFolder(const std::wstring& folder) {
    return TestInstallFolderMaker::Make(folder);
}

// False, with the system's error, when the file cannot be written whole.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

// An INI file in UTF-16LE with its byte-order mark, as the configuration file is written.
inline void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    WriteBytes(path, bytes);
}

inline std::string ReadBytes(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

// Sets an environment variable for the life of the object and restores the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(name_.c_str(), old, 32768);
        had_ = length > 0 && length < 32768;
        if (had_)
            old_.assign(old, length);
        SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    std::wstring name_;
    std::wstring old_;
    bool had_ = false;
};

// How many processes this test program has started so far, directly or through the shell. The
// program puts itself in a job on first use, and a child joins the job as it is created, so a
// program started by mistake counts before the call that started it returns: a test that
// nothing was started needs no wait.
inline DWORD ProcessesStarted() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created == nullptr || !AssignProcessToJobObject(created, GetCurrentProcess()))
            throw std::runtime_error("cannot put the test program in a job");
        return created;
    }();
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        throw std::runtime_error("cannot read the job's process count");
    return info.TotalProcesses - 1; // less this program itself
}

// The prefix kind the runner started this program in ("win64" or "win32").
inline std::wstring WineKind() {
    wchar_t kind[16] = {};
    GetEnvironmentVariableW(L"WINE_KIND", kind, 16);
    return kind;
}

// A source file of the repository, through Wine's Z: drive.
inline std::wstring SourcePath(const std::wstring& relative) {
    std::wstring root = SOURCE_ROOT;
    for (wchar_t& c : root)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + root + L"\\" + relative;
}
inline std::wstring BinaryPath(const std::wstring& relative) {
    std::wstring root = BINARY_ROOT;
    for (wchar_t& c : root)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + root + L"\\" + relative;
}

// The entries of `folder` (ending with a backslash) whose names match `pattern`, without "." and
// "..": the one folder listing of the tests; none when the folder cannot be listed.
inline std::vector<WIN32_FIND_DATAW> FolderEntries(const std::wstring& folder,
                                                   const std::wstring& pattern = L"*") {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((folder + pattern).c_str(), &entry));
    if (!find)
        return entries;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            entries.push_back(entry);
    } while (FindNextFileW(find.get(), &entry));
    return entries;
}
inline bool IsFolderEntry(const WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Every file below `folder` as "relative path" -> content, folders as "relative\" -> "".
inline void ListTree(const std::wstring& folder, const std::wstring& prefix,
                     std::vector<std::pair<std::wstring, std::string>>& out) {
    for (const WIN32_FIND_DATAW& entry : FolderEntries(folder)) {
        const std::wstring name = entry.cFileName;
        if (IsFolderEntry(entry)) {
            out.emplace_back(prefix + name + L"\\", std::string());
            ListTree(folder + name + L"\\", prefix + name + L"\\", out);
        } else {
            out.emplace_back(prefix + name, ReadBytes(folder + name));
        }
    }
}
inline std::vector<std::pair<std::wstring, std::string>> Tree(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::string>> out;
    ListTree(WithTrailingBackslash(folder), L"", out);
    std::sort(out.begin(), out.end());
    return out;
}

// Whether this platform keeps a descriptor given at creation (Debian's Wine 8 does not: it
// answers with one made from the Unix mode bits).
inline bool KeepsDescriptors(const std::wstring& folder) {
    const std::wstring probe = WithTrailingBackslash(folder) + L"probe";
    PSECURITY_DESCRIPTOR given = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BA)", SDDL_REVISION_1, &given,
                                                         nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), given, FALSE};
    CreateDirectoryW(probe.c_str(), &attributes);
    LocalFree(given);
    PSECURITY_DESCRIPTOR read = nullptr;
    PACL dacl = nullptr;
    GetNamedSecurityInfoW(probe.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                          nullptr, &read);
    const bool kept = dacl != nullptr && dacl->AceCount == 1;
    LocalFree(read);
    RemoveDirectoryW(probe.c_str());
    return kept;
}
