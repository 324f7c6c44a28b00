/*
 * Takes paths apart and compares them as plain text, without checking that anything exists. The
 * comparisons end in SameText, and SameFolder first gives both sides a trailing backslash so that
 * either spelling matches. ExeName alone asks the system.
 */
#include "base/Paths.h"

#include <windows.h>

#include <vector>

#include "base/WideString.h"

std::wstring WithTrailingBackslash(std::wstring_view path) {
    std::wstring result(path);
    if (result.empty() || result.back() != L'\\')
        result.push_back(L'\\');
    return result;
}

std::wstring WithoutTrailingBackslash(std::wstring_view path) {
    std::wstring result(path);
    const auto driveRoot = [&result] { return result.size() == 3 && result[1] == L':'; };
    // "C:\\" stops at the three characters "C:\", while "C:\a\" becomes "C:\a" and a lone "\"
    // becomes empty.
    while (!result.empty() && result.back() == L'\\' && !driveRoot())
        result.pop_back();
    return result;
}

bool SameFolder(std::wstring_view a, std::wstring_view b) {
    return SameText(WithTrailingBackslash(a), WithTrailingBackslash(b));
}

bool IsAtOrBelow(std::wstring_view path, std::wstring_view folder) {
    // The folder's closing backslash keeps "C:\Apple\x" out of "C:\App\"; the shorter "C:\App"
    // does not match either.
    return path.size() >= folder.size() && SameText(path.substr(0, folder.size()), folder);
}

std::wstring ExtractFileDrive(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // "\\server\share": up to the backslash after the share name.
        const size_t server = path.find(L'\\', 2);
        // "\\server" alone names no share, so it has no drive part.
        if (server == std::wstring::npos)
            return {};
        const size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path : path.substr(0, share);
    }
    return {};
}

std::wstring ExtractFilePath(const std::wstring& path) {
    // The colon also separates: "C:a.txt" has the folder "C:".
    const size_t slash = path.find_last_of(L"\\:");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ExtractFileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsFullPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    // The third character rules out the "\\?\" and "\\.\" prefixes, which are not server names.
    const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
                       path[2] != L'?' && path[2] != L'.';
    return drive || share;
}

std::wstring ExeName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A length equal to the buffer's size means the path was cut off, so a doubled buffer
        // tries again; a failure gives length 0 and an empty text.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}
