/*
 * Gathers the Windows calls of a setup run behind small free functions that keep no state between
 * calls. To get a work directory, the run takes the temporary folder, weighs its free space
 * against other drives, and makes a new folder there whose open handle goes to the caller along
 * with the path. The free-space and temp-name queries are passed in as functions, so these choices
 * can be driven without real disks. Writing a resource and making the work directory raise
 * SetupError on failure; lookups and starts answer with an empty value, 0 or false instead.
 */
#include "app/Common.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "app/HeldFiles.h"
#include "base/Error.h"
#include "base/Module.h"
#include "base/Unique.h"
#include "base/WideString.h"

void WriteResourceToFile(const std::wstring& name, const std::wstring& type, const std::wstring& path) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name.c_str(), type.c_str());
    // Each step passes a null on to the next, so the single check of bytes covers a missing
    // resource and a failed load alike. The locked memory belongs to the module and is not freed
    // here.
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        throw SetupError(L"Resource " + name + L" not found");
    const DWORD size = SizeofResource(module, info);

    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file)
        ThrowLastError(L"Cannot create file \"" + path + L"\"");
    const auto* cursor = static_cast<const BYTE*>(bytes);
    DWORD left = size;
    // WriteFile may take fewer bytes than asked, so the cursor moves by what was written. A
    // successful call that wrote nothing counts as a failure, or the loop would never end. An
    // empty resource skips the loop and leaves an empty file.
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file.get(), cursor, left, &written, nullptr) || written == 0)
            ThrowLastError(L"Cannot write file \"" + path + L"\"");
        cursor += written;
        left -= written;
    }
}

// "C:\a\b" gives "C:", "\\srv\data\x" gives "\\srv\data", and "\\srv" without a share gives an
// empty string.
std::wstring ExtractFileDrive(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // "\\server\share": up to the backslash after the share name.
        const size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos)
            return {};
        const size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path : path.substr(0, share);
    }
    return {};
}

std::optional<uint64_t> FreeBytes(const std::wstring& path) {
    const std::wstring drive = ExtractFileDrive(path);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (drive.empty() ||
        !GetDiskFreeSpaceW(drive.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return std::nullopt;
    // The first factor is widened so that the whole product is computed in 64 bits: 2,000,000 free
    // clusters of 8 sectors of 512 bytes are 8,192,000,000 bytes, more than 32 bits hold.
    return uint64_t{freeClusters} * bytesPerSector * sectorsPerCluster;
}

int32_t FreeMegabytes(const std::wstring& path) {
    const auto bytes = FreeBytes(path);
    // The division rounds down, and a drive that cannot be queried gives 0, so it fails both
    // limits in ChooseWorkFolder.
    return bytes ? static_cast<int32_t>(*bytes / 1024 / 1024) : 0;
}

std::wstring ChooseWorkFolder(const std::wstring& tempFolder, const FreeSpaceQuery& freeMegabytes) {
    if (freeMegabytes(tempFolder) >= 300)
        return tempFolder;
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const std::wstring drive{letter, L':'};
        // The backslash makes this the drive's root; "D:" alone would mean the current folder on
        // that drive.
        if (freeMegabytes(drive) > 300)
            return drive + L"\\";
    }
    return tempFolder;
}

std::optional<std::wstring> SystemTempFileName(const std::wstring& folder) {
    wchar_t name[260] = {};
    // The 0 lets the system pick the number and also create an empty file under that name, which
    // CreateWorkDirectoryIn has to delete before a directory can take its place.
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
        if (UniqueFile hold = CreateNewFolder(*name, descriptor.get()))
            return {WithTrailingBackslash(*name), std::move(hold)};
    }
    // No unique name from the system, or its name was taken: number our own names.
    const std::wstring base = WithTrailingBackslash(folder);
    ForceDirectories(base);
    // Mixing the clock with the process id makes runs started together likely to begin at
    // different numbers. The mask below wraps the count, so a start of 0x1FFFE tries FFFE, FFFF,
    // 0, 1 and so on, each of the 65,536 names at most once.
    const DWORD start = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD i = 0; i < 0x10000; ++i) {
        wchar_t leaf[16];
        wsprintfW(leaf, L"zv_%X.tmp", static_cast<unsigned>((start + i) & 0xFFFF));
        const std::wstring path = base + leaf;
        if (UniqueFile hold = CreateNewFolder(path, descriptor.get()))
            return {path + L"\\", std::move(hold)};
        // Only a taken name is worth another number; a cause such as denied access would fail the
        // same way for every name.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw SetupError(L"Cannot create a work directory in \"" + folder + L"\"");
}

WorkDirectory ChooseWorkDirectory(const FreeSpaceQuery& freeMegabytes) {
    wchar_t temp[260] = {};
    GetTempPathW(259, temp);
    return CreateWorkDirectoryIn(ChooseWorkFolder(temp, freeMegabytes));
}

void DeleteTree(const std::wstring& path) {
    if (!DirectoryExists(path))
        return;
    const std::wstring folder = WithTrailingBackslash(path);
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = folder + name;
            const bool isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Tested before the directory case because a directory link carries both attributes,
            // and recursing into it would empty its target.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link to another place: remove the entry, never what it points at.
                if (isDirectory)
                    RemoveDirectoryW(child.c_str());
                else
                    DeleteFileW(child.c_str());
            } else if (isDirectory) {
                DeleteTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    // The search handle must be closed first, since an open one keeps the directory from being
    // removed.
    find.reset();
    RemoveDirectoryW(folder.c_str());
}

std::wstring ProgramFilesFolder() {
    wchar_t path[261] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAM_FILES, FALSE);
    return WithTrailingBackslash(path);
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has every bit set, the directory bit included, so without the first test a
    // missing path would pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ForceDirectories(const std::wstring& path) {
    std::wstring folder = path;
    // Without this, "C:\a\" would yield "C:\a" as its own parent. A path of backslashes alone
    // becomes empty and is refused.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    if (folder.empty())
        return false;
    if (DirectoryExists(folder))
        return true;
    const size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        const std::wstring parent = folder.substr(0, slash);
        // A bare drive cannot be created, so the recursion stops there: for "C:\a\b" it makes
        // "C:\a", then "C:\a\b". The parent's result is not needed, as a failure there shows in
        // the final check.
        if (!parent.empty() && !(parent.size() == 2 && parent[1] == L':'))
            ForceDirectories(parent);
    }
    // The second test accepts a directory that someone else created between the earlier check and
    // this call.
    return CreateDirectoryW(folder.c_str(), nullptr) || DirectoryExists(folder);
}

std::wstring ExeName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles, 260 to 520 and on. A failed call returns 0 and gives an
        // empty string.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ExtractFilePath(const std::wstring& path) {
    // The colon also ends a folder, so "C:setup.exe" splits into "C:" and "setup.exe".
    // ExtractFileName cuts at the same place, so the two parts joined give the path back.
    const size_t slash = path.find_last_of(L"\\:");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ExtractFileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The whole path is searched, folders included, and without regard to case.
bool IsQqChannelPath(const std::wstring& exePath) { return Contains(ToLower(exePath), L"_q"); }

bool IsSilentArgument(const std::optional<std::wstring>& firstArgument) {
    return firstArgument && Contains(ToLower(*firstArgument), L"-verysilent");
}

std::optional<std::wstring> FirstArgument() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return std::nullopt;
    std::optional<std::wstring> first;
    // Entry 0 is the program itself. The text is copied into the string before the array is freed.
    if (count >= 2)
        first = arguments[1];
    LocalFree(arguments);
    return first;
}

std::wstring SystemProgramPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs, not a length, and the
    // buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return WithTrailingBackslash(std::wstring(folder, length)) + name;
}

bool IsFullPath(const std::wstring& path) {
    // The backslash after the colon is required because "C:setup.exe" depends on the drive's
    // current folder.
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    // The tests on the third character refuse the "\\?\" and "\\.\" prefixes, which do not name a
    // server.
    const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
                       path[2] != L'?' && path[2] != L'.';
    return drive || share;
}

// A result of 0 does not prove success, because a program that was never started gives the same
// value.
uint32_t RunHidden(const std::wstring& path, const std::wstring& parameters, bool wait) {
    if (!IsFullPath(path) || !FileExists(path))
        return 0;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Without this flag the shell returns no process handle, and there would be nothing to wait
    // on.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = path.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info))
        return 0;
    // Owned from here on, so the handle is closed even when the caller does not wait. The shell
    // can succeed without starting a process, which leaves it empty.
    UniqueHandle process(info.hProcess);
    if (!wait || !process)
        return 0;
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

UniqueModule LoadLibraryFromPath(const std::wstring& path) {
    UniqueModule module(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Other errors, such as a missing file, are final and leave the module empty.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module.reset(LoadLibraryW(path.c_str()));
    return module;
}

bool Is64BitWindowsFrom(bool hasIsWow64Process, bool isWow64, bool hasNativeSystemInfo, WORD architecture) {
    // A 64-bit process is not under WOW64, so it gets false even on 64-bit Windows.
    if (!hasIsWow64Process || !isWow64 || !hasNativeSystemInfo)
        return false;
    return architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool Is64BitWindows() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    // Declared out here so that a library loaded below stays loaded until the function returns; a
    // handle from GetModuleHandleW is not owned.
    UniqueModule loaded;
    HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
    if (kernel == nullptr) {
        loaded.reset(LoadLibraryW(L"KERNEL32.DLL"));
        kernel = loaded.get();
    }
    if (kernel == nullptr)
        return false;
    // Both functions are looked up at run time, so a system without them gives false instead of
    // failing to start the program.
    auto isWow64Process = ProcAddress<IsWow64ProcessFn>(kernel, "IsWow64Process");
    auto getNativeSystemInfo = ProcAddress<GetNativeSystemInfoFn>(kernel, "GetNativeSystemInfo");
    BOOL wow64 = FALSE;
    if (isWow64Process != nullptr && !isWow64Process(GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    SYSTEM_INFO info{};
    if (wow64 && getNativeSystemInfo != nullptr)
        getNativeSystemInfo(&info);
    return Is64BitWindowsFrom(isWow64Process != nullptr, wow64 != FALSE, getNativeSystemInfo != nullptr,
                              info.wProcessorArchitecture);
}
