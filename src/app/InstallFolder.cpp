#include "app/InstallFolder.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>

#include "base/Paths.h"
#include "base/WideString.h"
#include "config/LangTexts.h"

namespace {

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Names that Win32 turns into devices whatever the folder and extension ("C:\a\NUL.txt").
bool IsDeviceName(const std::wstring& segment) {
    const std::wstring stem = ToLowerAscii(segment.substr(0, segment.find(L'.')));
    static const wchar_t* const kDevices[] = {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"};
    for (const wchar_t* device : kDevices)
        if (stem == device)
            return true;
    const std::wstring_view head = std::wstring_view(stem).substr(0, 3);
    return stem.size() == 4 && (head == L"com" || head == L"lpt") && stem[3] >= L'1' && stem[3] <= L'9';
}

bool IsValidSegment(const std::wstring& segment) {
    for (wchar_t c : segment)
        if (c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos)
            return false;
    // Windows strips a trailing dot or blank, so "Program Files." would name "Program Files".
    if (segment.back() == L'.' || segment.back() == L' ')
        return false;
    return !IsDeviceName(segment);
}

struct SplitPath {
    wchar_t Drive = 0;
    std::vector<std::wstring> Segments;
};

std::wstring Join(wchar_t drive, const std::vector<std::wstring>& segments, size_t count) {
    std::wstring path{drive, L':', L'\\'};
    for (size_t i = 0; i < count; ++i)
        path += segments[i] + L'\\';
    return path;
}

InstallFolderCheck Refused(InstallFolderRefusal refusal) {
    return InstallFolderCheck{refusal, {}};
}

InstallFolderRefusal Split(const std::wstring& text, SplitPath& split) {
    std::wstring path = TrimControl(text);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // A drive letter, a colon and a separator; "\\server", "\\?\" and "C:relative" are not taken.
    if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\')
        return InstallFolderRefusal::NotAbsolute;
    split.Drive = static_cast<wchar_t>(towupper(path[0]));
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == L".")
            continue;
        if (segment == L"..") {
            if (split.Segments.empty())
                return InstallFolderRefusal::AboveDriveRoot;
            split.Segments.pop_back();
            continue;
        }
        if (!IsValidSegment(segment))
            return InstallFolderRefusal::InvalidName;
        split.Segments.push_back(segment);
    }
    return InstallFolderRefusal::None;
}

// The lexical part of the check (see CheckInstallFolder): the normalized folder, or why not.
InstallFolderRefusal Normalize(const std::wstring& text, std::wstring& folder) {
    SplitPath split;
    if (const InstallFolderRefusal refusal = Split(text, split); refusal != InstallFolderRefusal::None)
        return refusal;
    if (split.Segments.empty())
        return InstallFolderRefusal::DriveRoot;
    folder = Join(split.Drive, split.Segments, split.Segments.size());
    return InstallFolderRefusal::None;
}

// A protected folder in the checked folder's normalized form; empty when it has none.
std::wstring Normalized(const std::wstring& folder) {
    std::wstring normalized;
    if (!folder.empty())
        Normalize(folder, normalized);
    return normalized;
}

} // namespace

// The one maker of an installation folder value from text.
class InstallFolderMaker {
public:
    static InstallFolderCheck Accepted(std::wstring folder) {
        return InstallFolderCheck{InstallFolderRefusal::None, InstallFolderPath(std::move(folder))};
    }
};

InstallFolderCheck CheckInstallFolder(const std::wstring& text, const ProtectedFolders& folders,
                                      const PathLookup& lookup) {
    SplitPath split;
    if (const InstallFolderRefusal refusal = Split(text, split); refusal != InstallFolderRefusal::None)
        return Refused(refusal);

    // The nearest existing folder on the path decides what the existing part really names.
    std::wstring folder;
    for (size_t count = split.Segments.size() + 1; count-- > 0;) {
        std::wstring prefix = Join(split.Drive, split.Segments, count);
        if (count > 0)
            prefix.pop_back(); // a file is found only without the trailing separator
        const std::optional<ExistingPath> existing = lookup(prefix);
        if (!existing)
            continue;
        if (!existing->IsFolder)
            return Refused(InstallFolderRefusal::FileInTheWay);
        folder = WithTrailingBackslash(existing->LongPath);
        for (size_t i = count; i < split.Segments.size(); ++i)
            folder += split.Segments[i] + L'\\';
        break;
    }
    if (folder.empty())
        return Refused(InstallFolderRefusal::NoExistingFolder);

    std::wstring normalized;
    if (const InstallFolderRefusal refusal = Normalize(folder, normalized);
        refusal != InstallFolderRefusal::None)
        return Refused(refusal);
    for (const std::wstring& programFiles : folders.ProgramFiles)
        if (const std::wstring p = Normalized(programFiles); !p.empty() && SameFolder(normalized, p))
            return Refused(InstallFolderRefusal::ProtectedFolder);
    for (const std::wstring& windows : folders.Windows)
        if (const std::wstring w = Normalized(windows); !w.empty() && IsAtOrBelow(normalized, w))
            return Refused(InstallFolderRefusal::ProtectedFolder);
    for (const std::wstring& other : folders.Other)
        if (const std::wstring o = Normalized(other); !o.empty() && SameFolder(normalized, o))
            return Refused(InstallFolderRefusal::ProtectedFolder);
    if (!InstallFolderFits(normalized))
        return Refused(InstallFolderRefusal::TooLong);
    return InstallFolderMaker::Accepted(std::move(normalized));
}

bool InstallFolderFits(const std::wstring& folder) {
    constexpr size_t kMaxFolder = 248 - 1;
    constexpr size_t kMaxFile = MAX_PATH - 1;
    constexpr size_t kLongestOwnFile = sizeof("Lang\\install.ini") - 1;
    const size_t length = folder.size() + (!folder.empty() && folder.back() != L'\\' ? 1 : 0);
    return length <= kMaxFolder && length + kLongestOwnFile <= kMaxFile;
}

std::optional<ExistingPath> LookUpPath(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    ExistingPath existing;
    existing.IsFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    existing.LongPath = path;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            break; // keep the path as given
        if (length < buffer.size()) {
            existing.LongPath.assign(buffer.data(), length);
            break;
        }
        buffer.resize(length);
    }
    return existing;
}

ProtectedFolders SystemProtectedFolders() {
    auto longForm = [](const std::wstring& path) {
        if (path.empty())
            return path;
        const auto existing = LookUpPath(path);
        return existing ? existing->LongPath : path;
    };
    auto special = [&](int csidl) {
        wchar_t path[MAX_PATH + 1] = {};
        return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? longForm(path) : std::wstring();
    };
    auto fromCall = [&](UINT(WINAPI * call)(LPWSTR, UINT)) {
        wchar_t path[MAX_PATH + 1] = {};
        const UINT length = call(path, MAX_PATH);
        return length > 0 && length < MAX_PATH ? longForm(path) : std::wstring();
    };
    ProtectedFolders folders;
    folders.ProgramFiles.push_back(special(CSIDL_PROGRAM_FILES));
    folders.ProgramFiles.push_back(special(CSIDL_PROGRAM_FILESX86));
    // The native Program Files of 64-bit Windows, which a 32-bit process is not told of otherwise.
    wchar_t native[MAX_PATH + 1] = {};
    const DWORD nativeLength = GetEnvironmentVariableW(L"ProgramW6432", native, MAX_PATH);
    if (nativeLength > 0 && nativeLength < MAX_PATH)
        folders.ProgramFiles.push_back(longForm(native));
    folders.Windows.push_back(fromCall(GetWindowsDirectoryW));
    folders.Windows.push_back(fromCall(GetSystemWindowsDirectoryW));
    folders.Other.push_back(fromCall(GetSystemDirectoryW));
    folders.Other.push_back(fromCall(GetSystemWow64DirectoryW));
    return folders;
}

bool BelowProgramFiles(const std::wstring& folder, const ProtectedFolders& folders) {
    const std::wstring path = WithTrailingBackslash(folder);
    for (const std::wstring& programFiles : folders.ProgramFiles) {
        const std::wstring root = WithTrailingBackslash(programFiles);
        if (!programFiles.empty() && path.size() > root.size() && IsAtOrBelow(path, root))
            return true;
    }
    return false;
}

InstallFolderCheck CheckInstallFolder(const std::wstring& text) {
    return CheckInstallFolder(text, SystemProtectedFolders(), LookUpPath);
}

std::optional<InstallFolderPath> CheckInstalledFolder(const std::wstring& folder) {
    const InstallFolderCheck check = CheckInstallFolder(folder);
    if (!check.Accepted() || !SameText(check.Folder.Text(), folder))
        return std::nullopt;
    return InstallFolderMaker::Accepted(folder).Folder;
}

std::wstring InstallFolderRefusalMessage(const std::wstring& langPath, const std::wstring& text,
                                         InstallFolderRefusal refusal) {
    const auto reason = [&](const wchar_t* key, const wchar_t* builtIn) {
        return FormatOne(LangMessage(langPath, L"strFolderRefused", LangBuiltIn::strFolderRefused), text) +
               L"\n" + LangMessage(langPath, key, builtIn);
    };
    switch (refusal) {
    case InstallFolderRefusal::None:
        break;
    case InstallFolderRefusal::NotAbsolute:
        return reason(L"strFolderNotAbsolute", LangBuiltIn::strFolderNotAbsolute);
    case InstallFolderRefusal::InvalidName:
        return reason(L"strFolderInvalidName", LangBuiltIn::strFolderInvalidName);
    case InstallFolderRefusal::AboveDriveRoot:
        return reason(L"strFolderAboveRoot", LangBuiltIn::strFolderAboveRoot);
    case InstallFolderRefusal::DriveRoot:
        return reason(L"strFolderDriveRoot", LangBuiltIn::strFolderDriveRoot);
    case InstallFolderRefusal::ProtectedFolder:
        return reason(L"strFolderProtected", LangBuiltIn::strFolderProtected);
    case InstallFolderRefusal::NoExistingFolder:
        return reason(L"strFolderNoDrive", LangBuiltIn::strFolderNoDrive);
    case InstallFolderRefusal::FileInTheWay:
        return reason(L"strFolderFileInTheWay", LangBuiltIn::strFolderFileInTheWay);
    case InstallFolderRefusal::TooLong:
        return reason(L"strFolderPathTooLong", LangBuiltIn::strFolderPathTooLong);
    }
    return {};
}
