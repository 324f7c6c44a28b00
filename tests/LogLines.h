#pragma once
// The lines a setup or an uninstaller writes to its log, in the words of the language file it
// was built with, read by the programs' own reader: a test expects the words of the set under
// test, never of one language by accident.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "app/RunLog.h"
#include "base/WideString.h"
#include "config/IniText.h"

// The text of a kind of line in `langFile` (a source-relative path), its placeholders unfilled.
inline std::wstring LogTextIn(const std::wstring& langFile, const wchar_t* section, const LogKey& key) {
    const std::optional<std::wstring> text =
        FindIniValue(DecodeIniBytes(ReadBytes(SourcePath(langFile))), section, key.Key);
    return text && !text->empty() ? *text : std::wstring(key.BuiltIn);
}

// The line of `key` with `parts` in its placeholders.
inline std::wstring LogLineIn(const std::wstring& langFile, const wchar_t* section, const LogKey& key,
                              std::initializer_list<std::wstring_view> parts = {}) {
    return FormatInOrder(LogTextIn(langFile, section, key), parts);
}

// True when a line of `log` is of the kind whose text is `text`: its fixed parts stand in it in
// their order, whatever fills the placeholders.
inline bool HasLineOf(const std::wstring& log, const std::wstring& text) {
    std::vector<std::wstring> parts;
    for (size_t start = 0;;) {
        const size_t at = text.find(L"%s", start);
        parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            break;
        start = at + 2;
    }
    for (size_t start = 0; start < log.size();) {
        const size_t end = std::min(log.find(L"\r\n", start), log.size());
        const std::wstring_view line(log.data() + start, end - start);
        size_t at = 0;
        bool found = true;
        for (const std::wstring& part : parts) {
            at = line.find(part, at);
            if (at == std::wstring_view::npos) {
                found = false;
                break;
            }
            at += part.size();
        }
        if (found)
            return true;
        start = end + 2;
    }
    return false;
}
