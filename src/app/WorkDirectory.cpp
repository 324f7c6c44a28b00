/*
 * Picks, creates, signs and later clears the temporary directory of a run. ChooseWorkDirectory
 * takes a folder from ChooseWorkFolder and has CreateWorkDirectoryIn make a fresh directory there,
 * returned together with its hold handle. RecordWorkDirectoryOwner writes the process's identity
 * into that directory, and WorkDirectoryOwnerRuns in another run compares it with the live
 * processes. RemoveStaleWorkDirectories relies on that answer, on the absence of a plan and
 * backups, and on a probing open before it deletes anything.
 */
#include "app/WorkDirectory.h"

#include <algorithm>

#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

// The writer and the reader of the owner record both build their path from this name, so they
// cannot drift apart.
constexpr const wchar_t* kOwnerFile = L"Owner";

// The moment the process started, as a number; 0 when it cannot be asked.
uint64_t ProcessStart(HANDLE process) {
    // GetProcessTimes wants all four addresses, though only the creation time is used.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // The result counts 100-nanosecond steps.
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The exact form matters, because the owner check compares whole texts: process 4321 started at
// 1335 gives "4321 1335".
std::wstring OwnerText(DWORD id, uint64_t started) {
    return std::to_wstring(id) + L" " + std::to_wstring(started);
}

// Whether `folder` exists with anything in it.
bool HoldsAnything(const std::wstring& folder) {
    // `folder` must end with a backslash, as the pattern is made by appending "*". A folder that
    // is missing or cannot be listed counts as holding nothing.
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &entry));
    if (!find)
        return false;
    // FindFirstFileW has already delivered an entry, so it is examined before the next one is
    // asked for. "." and ".." appear even in an empty directory and do not count.
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            return true;
    } while (FindNextFileW(find.get(), &entry));
    return false;
}

} // namespace

// The two limits differ by one: exactly 300 MB is enough for the temporary folder, while another
// drive needs at least 301.
std::wstring ChooseWorkFolder(const std::wstring& tempFolder, const FreeSpaceQuery& freeMegabytes) {
    if (freeMegabytes(tempFolder) >= 300)
        return tempFolder;
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        // The braces make the two-character text "C:"; parentheses would select the constructor
        // that repeats a character. The query gets the drive without a backslash, the caller gets
        // it with one.
        const std::wstring drive{letter, L':'};
        if (freeMegabytes(drive) > 300)
            return drive + L"\\";
    }
    return tempFolder;
}

std::optional<std::wstring> SystemTempFileName(const std::wstring& folder) {
    // With 0 as its number argument, GetTempFileNameW chooses an unused name and leaves an empty
    // file there, which the caller has to remove before making a directory of that name.
    wchar_t name[260] = {};
    if (GetTempFileNameW(folder.c_str(), L"zv_", 0, name) == 0)
        return std::nullopt;
    return std::wstring(name);
}

WorkDirectory CreateWorkDirectoryIn(const std::wstring& folder, const TempNameQuery& tempName) {
    const ProtectedDescriptor descriptor;
    if (auto name = tempName(folder)) {
        // The system made an empty file under the name; in its place comes a directory that
        // only this call creates: if anything else took the name meanwhile, it is not used.
        DeleteFileW(name->c_str());
        // The hold is moved out with the path, so the new directory is held without a gap from its
        // creation on.
        if (UniqueFile hold = CreateNewFolder(*name, descriptor.get()))
            return {WithTrailingBackslash(*name), std::move(hold)};
    }
    // No unique name from the system, or its name was taken: number our own names.
    const std::wstring base = WithTrailingBackslash(folder);
    ForceDirectories(base);
    // Mixing the tick count with the process id makes runs that start together likely to begin at
    // different numbers.
    const DWORD start = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD i = 0; i < 0x10000; ++i) {
        wchar_t leaf[16];
        // The mask wraps the number, so the loop tries each of the 65536 names once: a start of
        // 0xFFFF gives zv_FFFF.tmp, then zv_0.tmp. The longest leaf has 11 characters and fits the
        // buffer.
        wsprintfW(leaf, L"zv_%X.tmp", static_cast<unsigned>((start + i) & 0xFFFF));
        const std::wstring path = base + leaf;
        if (UniqueFile hold = CreateNewFolder(path, descriptor.get()))
            return {path + L"\\", std::move(hold)};
        // This reads the error CreateNewFolder left behind, so no other call may come between.
        // Only a taken name is worth another number; a different failure ends the loop and leads
        // to the throw below.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw SetupError(SetupLogBuiltIn::logNoWorkDirectory, {folder});
}

WorkDirectory ChooseWorkDirectory(const FreeSpaceQuery& freeMegabytes) {
    wchar_t temp[260] = {};
    GetTempPathW(259, temp);
    return CreateWorkDirectoryIn(ChooseWorkFolder(temp, freeMegabytes));
}

void RecordWorkDirectoryOwner(const std::wstring& workDir) {
    // The text is digits and one space, so its UTF-8 form has one byte per character.
    const std::string text = ToUtf8(OwnerText(GetCurrentProcessId(), ProcessStart(GetCurrentProcess())));
    const UniqueFile file(CreateFileW((WithTrailingBackslash(workDir) + kOwnerFile).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool WorkDirectoryOwnerRuns(const std::wstring& workDir) {
    const UniqueFile file(CreateFileW((WithTrailingBackslash(workDir) + kOwnerFile).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    // The longest record, a 10-digit id, a space and a 20-digit time, takes 31 bytes, so 63 are
    // enough.
    char buffer[64] = {};
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), buffer, sizeof(buffer) - 1, &read, nullptr))
        return false;
    const std::wstring text = FromUtf8(std::string(buffer, read));
    // wcstoul stops at the space, so "4321 1335" yields 4321. The start time is not parsed; it is
    // checked through the text comparison below.
    const DWORD id = static_cast<DWORD>(wcstoul(text.c_str(), nullptr, 10));
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // A process object can still be opened after its process ended, as long as somebody keeps a
    // handle to it, hence the test for STILL_ACTIVE as well.
    DWORD code = 0;
    // A process id is used again once its process is gone: the start time tells the two apart.
    return process && GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE &&
           OwnerText(id, ProcessStart(process.get())) == text;
}

std::vector<std::wstring> RemoveStaleWorkDirectories(const std::vector<std::wstring>& marked,
                                                     const std::wstring& own,
                                                     const std::wstring& tempFolder) {
    std::wstring folder = tempFolder;
    if (folder.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        // On success the length excludes the terminator; a value above MAX_PATH is the size a
        // larger buffer would need, and the buffer then holds no usable path.
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH)
            return {};
        folder = temp;
    }
    folder = WithTrailingBackslash(folder);
    // The candidates are collected first and deleted later, so the listing does not run over a
    // folder that is changing. Links are left out here already.
    std::vector<std::wstring> candidates;
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((folder + L"zv_*.tmp").c_str(), &entry));
    if (find) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                candidates.push_back(folder + entry.cFileName + L"\\");
        } while (FindNextFileW(find.get(), &entry));
    }
    find.reset();
    std::vector<std::wstring> removed;
    for (const std::wstring& path : candidates) {
        if ((!own.empty() && SameFolder(path, own)) ||
            std::any_of(marked.begin(), marked.end(),
                        [&](const std::wstring& m) { return SameFolder(path, m); }))
            continue;
        // A run that began its journal may have moved the user's only copies into its backups:
        // only the recovery from its plan may touch it.
        if (FileExists(path + L"Plan.dat") || HoldsAnything(path + L"Backup\\"))
            continue;
        // A live owner spares the directory before the probe is tried. The probe then also covers
        // a directory whose owner record is missing or unreadable.
        if (WorkDirectoryOwnerRuns(path))
            continue;
        // Asking for delete access fails while anyone holds the directory without sharing that.
        UniqueFile probe(CreateFileW(WithoutTrailingBackslash(path).c_str(), DELETE | FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // The attributes are read again through the open handle, because the entry may have been
        // exchanged for a link since the listing. The probe was opened on the link itself, not its
        // target, so a link shows here.
        BY_HANDLE_FILE_INFORMATION info{};
        if (!probe || !GetFileInformationByHandle(probe.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        // The probe does not share delete access, so keeping it open would block the removal of
        // the directory.
        probe.reset();
        DeleteTree(path);
        // Only a directory that is really gone is reported; one that was partly deleted is not.
        if (!DirectoryExists(path))
            removed.push_back(path);
    }
    return removed;
}
