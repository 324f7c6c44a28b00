#include "base/FileSystem.h"

#include <windows.h>

#include <shlobj.h>

#include "base/Paths.h"
#include "base/Unique.h"

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ForceDirectories(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    if (folder.empty())
        return false;
    if (DirectoryExists(folder))
        return true;
    const size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        const std::wstring parent = folder.substr(0, slash);
        if (!parent.empty() && !(parent.size() == 2 && parent[1] == L':'))
            ForceDirectories(parent);
    }
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    const DWORD error = GetLastError();
    if (DirectoryExists(folder))
        return true; // made by someone else meanwhile
    SetLastError(error);
    return false;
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
    find.reset();
    RemoveDirectoryW(folder.c_str());
}

std::wstring DeepestExistingFolder(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty()) {
        if (folder.size() >= 2 && DirectoryExists(folder))
            return WithTrailingBackslash(folder);
        while (!folder.empty() && folder.back() == L'\\')
            folder.pop_back();
        const size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return {};
        folder.erase(slash + 1);
    }
    return {};
}

std::optional<uint64_t> FreeBytes(const std::wstring& path) {
    // A relative path has no volume we can rely on.
    const std::wstring folder = ExtractFileDrive(path).empty() ? std::wstring() : DeepestExistingFolder(path);
    ULARGE_INTEGER available{};
    if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

int32_t FreeMegabytes(const std::wstring& path) {
    const auto bytes = FreeBytes(path);
    return bytes ? static_cast<int32_t>(*bytes / 1024 / 1024) : 0;
}

std::wstring ProgramFilesFolder() {
    wchar_t path[261] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAM_FILES, FALSE);
    return WithTrailingBackslash(path);
}

std::optional<std::wstring> ShellFolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || path[0] == L'\0')
        return std::nullopt;
    return std::wstring(path);
}
