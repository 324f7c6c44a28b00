#include "app/ExistingInstallation.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"

namespace {

std::wstring ReadText(HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(buffer.data()); // up to the first terminating zero
}

// "7.0.12" → {7, 0, 12}; empty when the text starts with no number.
std::vector<uint64_t> VersionNumbers(const std::wstring& text) {
    std::vector<uint64_t> numbers;
    size_t i = 0;
    while (true) {
        while (i < text.size() && text[i] == L' ')
            ++i;
        uint64_t number = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 18; ++i, ++digits)
            number = number * 10 + static_cast<uint64_t>(text[i] - L'0');
        if (digits == 0)
            break;
        numbers.push_back(number);
        while (i < text.size() && text[i] != L'.')
            ++i; // the rest of the part ("1-beta")
        if (i == text.size())
            break;
        ++i;
    }
    return numbers;
}

} // namespace

std::wstring UninstallKeyPath(const std::wstring& appId) {
    return L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + appId;
}

std::optional<ExistingInstallation> FindExistingInstallation(const std::wstring& appId) {
    if (appId.find_first_not_of(L'\\') == std::wstring::npos)
        return std::nullopt;
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath(appId).c_str(), 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    ExistingInstallation found;
    found.Folder = ReadText(key.get(), L"InstallLocation");
    found.DisplayVersion = ReadText(key.get(), L"DisplayVersion");
    if (!IsFullPath(found.Folder) || !DirectoryExists(found.Folder))
        return std::nullopt;
    found.Folder = WithTrailingBackslash(found.Folder);
    return found;
}

bool IsOlderVersion(const std::wstring& offered, const std::wstring& installed) {
    std::vector<uint64_t> a = VersionNumbers(offered), b = VersionNumbers(installed);
    if (a.empty() || b.empty())
        return false;
    a.resize(std::max(a.size(), b.size()), 0);
    b.resize(a.size(), 0);
    return a < b;
}
