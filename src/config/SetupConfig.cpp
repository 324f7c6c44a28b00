#include "config/SetupConfig.h"

#include <windows.h>

#include "base/WideString.h"
#include "config/IniText.h"

std::wstring ReadIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue) {
    wchar_t buffer[2048] = {};
    const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                                  2048, path.c_str());
    return std::wstring(buffer, length);
}

// A file without a byte-order mark is in the system's code page, as the profile functions read it.
SetupConfig::SetupConfig(const std::wstring& path) : text_(DecodeIniBytes(ReadIniFileBytes(path), CP_ACP)) {}

std::wstring SetupConfig::Read(const std::wstring& key, const std::wstring& defaultValue) const {
    return FindIniValue(text_, L"Setup", key).value_or(defaultValue);
}

int64_t NeededMegabytes(const std::wstring& sizeText) {
    constexpr int64_t fallback = 200;
    size_t i = 0;
    bool negative = false;
    if (i < sizeText.size() && (sizeText[i] == L'+' || sizeText[i] == L'-'))
        negative = sizeText[i++] == L'-';
    if (i == sizeText.size())
        return fallback;
    int64_t value = 0;
    for (; i < sizeText.size(); ++i) {
        if (sizeText[i] < L'0' || sizeText[i] > L'9')
            return fallback;
        value = value * 10 + (sizeText[i] - L'0');
        if (value > 0x7FFFFFFF)
            return fallback; // beyond a 32-bit whole number
    }
    return negative ? -value : value;
}

std::wstring DefaultDirSuffix(const std::wstring& defaultDirName) {
    const size_t slash = defaultDirName.find(L'\\');
    return slash == std::wstring::npos ? defaultDirName : defaultDirName.substr(slash + 1);
}

bool FolderChoiceWanted(const std::wstring& value) {
    const std::wstring lower = ToLower(value);
    return lower == L"1" || lower == L"yes" || lower == L"true";
}
