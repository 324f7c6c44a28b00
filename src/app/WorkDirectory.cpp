#include "app/WorkDirectory.h"

#include "base/HeldFiles.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Paths.h"

std::wstring ChooseWorkFolder(const std::wstring& tempFolder, const FreeSpaceQuery& freeMegabytes) {
    if (freeMegabytes(tempFolder) >= 300)
        return tempFolder;
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const std::wstring drive{letter, L':'};
        if (freeMegabytes(drive) > 300)
            return drive + L"\\";
    }
    return tempFolder;
}

std::optional<std::wstring> SystemTempFileName(const std::wstring& folder) {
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
        if (UniqueFile hold = CreateNewFolder(*name, descriptor.get()))
            return {WithTrailingBackslash(*name), std::move(hold)};
    }
    // No unique name from the system, or its name was taken: number our own names.
    const std::wstring base = WithTrailingBackslash(folder);
    ForceDirectories(base);
    const DWORD start = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD i = 0; i < 0x10000; ++i) {
        wchar_t leaf[16];
        wsprintfW(leaf, L"zv_%X.tmp", static_cast<unsigned>((start + i) & 0xFFFF));
        const std::wstring path = base + leaf;
        if (UniqueFile hold = CreateNewFolder(path, descriptor.get()))
            return {path + L"\\", std::move(hold)};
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
