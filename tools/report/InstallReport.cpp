// Prints, inside Windows, what an installation of the sample product left behind: its files,
// its registry records and its links. The demo runs it after the installer.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "base/ComPtr.h"
#include "base/FileSystem.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

// Writes text with its newline as UTF-8 bytes through WriteFile, so output redirected to a file or
// pipe holds UTF-8 too.
void Print(const std::wstring& text) {
    const std::string bytes = ToUtf8(text + L"\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// `root` ends in a backslash, and `relative` is empty or ends in one, so plain joining works:
// "C:\P\" with "Lang\" searches "C:\P\Lang\*" and prints names such as "Lang\install.ini". `count`
// is one counter shared by all levels of the recursion, and it counts files, not folders.
void ListFiles(const std::wstring& root, const std::wstring& relative, int& count) {
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((root + relative + L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        const std::wstring name = entry.cFileName;
        // Without this the recursion would enter the same folder again through "." and climb out
        // of it through "..".
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(root, relative + name + L"\\", count);
        } else {
            Print(L"    " + relative + name + L"  (" + std::to_wstring(entry.nFileSizeLow) + L" bytes)");
            ++count;
        }
    } while (FindNextFileW(find.get(), &entry));
}

void PrintKey(HKEY root, const std::wstring& rootName, const std::wstring& path) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        Print(L"  " + rootName + L"\\" + path + L": (none)");
        return;
    }
    Print(L"  " + rootName + L"\\" + path);
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // RegEnumValueW overwrites both lengths with what it found, so they are set to the full
        // buffer sizes again for each value.
        DWORD nameLength = 256, type = 0;
        BYTE data[2048];
        DWORD size = sizeof(data);
        if (RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        std::wstring value = type == REG_DWORD ? std::to_wstring(*reinterpret_cast<DWORD*>(data)) + L" (REG_DWORD)"
                                               : std::wstring(reinterpret_cast<wchar_t*>(data)) ;
        Print(L"    " + std::wstring(name) + L" = " + value);
    }
}

void PrintLink(const std::wstring& path) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // The chain stops at its first failure, so `link` and `file` are used only once they are set.
    // COM must already be initialised on this thread, which wmain does first.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) || FAILED(file->Load(path.c_str(), STGM_READ))) {
        Print(L"  " + path + L": (none)");
        return;
    }
    wchar_t target[MAX_PATH] = {};
    // SLGP_RAWPATH gives the target as the link stores it, with environment variables unexpanded.
    // The zeroed buffer prints as an empty target when nothing is filled in.
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    Print(L"  " + path + L"\n    -> " + target);
}

std::wstring SpecialFolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

}  // namespace

int wmain() {
    // Declared first so that COM outlives the interface pointers that PrintLink creates and
    // releases.
    ScopedComInit com;
    const std::wstring dir = ProgramFilesFolder() + L"Sonexa\\Tonvia\\";
    Print(L"Files in " + dir + L":");
    int count = 0;
    ListFiles(dir, L"", count);
    Print(L"  " + std::to_wstring(count) + L" files");
    Print(L"Registry records:");
    PrintKey(HKEY_LOCAL_MACHINE, L"HKLM", L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonexa Tonvia");
    PrintKey(HKEY_LOCAL_MACHINE, L"HKLM", L"Software\\Kelvane\\Tonvia");
    PrintKey(HKEY_CURRENT_USER, L"HKCU", L"SoftWare\\Brightmoor\\7.0");
    Print(L"Links:");
    PrintLink(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + L"\\Sonexa Tonvia 7.0.lnk");
    const std::wstring group = SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\Sonexa\\Tonvia\\";
    PrintLink(group + L"Sonexa Tonvia 7.0.lnk");
    PrintLink(group + L"Uninstall Sonexa Tonvia 7.0.lnk");
    Print(L"  " + group + L"Visit our website.url: " + (FileExists(group + L"Visit our website.url") ? L"present" : L"(none)"));
    return 0;
}
