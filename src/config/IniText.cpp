#include "config/IniText.h"

#include <windows.h>

#include "base/Unique.h"

namespace {

// An INI file is a few kilobytes; anything past this is not one and reads as empty.
constexpr LONGLONG kMaxIniFileBytes = 16 * 1024 * 1024;

constexpr size_t kMaxValue = 2047; // the profile read's buffer of 2048, less its terminator

// The profile functions count DOS's end-of-file mark as a blank too.
bool IsBlank(wchar_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Without regard to case, in all of Unicode as Windows compares these names (Wine folds only
// ASCII letters here).
bool SameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring Decode(UINT codePage, std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
    return text;
}

std::wstring Utf16(std::string_view bytes, bool bigEndian) {
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = static_cast<wchar_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

// "text" or 'text' gives text.
std::wstring_view Unquoted(std::wstring_view value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::string ReadIniFileBytes(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxIniFileBytes)
        return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return {};
    bytes.resize(read);
    return bytes;
}

std::wstring DecodeIniBytes(std::string_view bytes, unsigned plainCodePage) {
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16(bytes.substr(2), true);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Decode(CP_UTF8, bytes.substr(3));
    return Decode(plainCodePage, bytes);
}

std::optional<std::wstring> FindIniValue(std::wstring_view text, std::wstring_view section,
                                         std::wstring_view key) {
    section = Trim(section);
    key = Trim(key);
    if (key.empty())
        return std::nullopt;
    bool inSection = false; // lines before the first header belong to no section
    // Lines end at LF; a text without any LF after this point is split at CR instead.
    while (!text.empty()) {
        size_t end = text.find(L'\n');
        if (end == std::wstring_view::npos)
            end = text.find(L'\r');
        std::wstring_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;
        if (line.front() == L'[') {
            const size_t close = line.rfind(L']');
            if (close != std::wstring_view::npos) {
                if (inSection)
                    return std::nullopt; // only the first section of the name counts
                inSection = SameName(Trim(line.substr(1, close - 1)), section);
                continue;
            }
        }
        if (!inSection)
            continue;
        const size_t equals = line.find(L'=');
        const std::wstring_view name = Trim(line.substr(0, equals));
        if (!SameName(name, key))
            continue;
        if (equals == std::wstring_view::npos)
            return std::nullopt;
        return std::wstring(Unquoted(Trim(line.substr(equals + 1))).substr(0, kMaxValue));
    }
    return std::nullopt;
}
