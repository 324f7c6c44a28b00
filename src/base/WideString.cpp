#include "base/WideString.h"

#include <windows.h>

std::wstring ToLower(std::wstring_view text) {
    std::wstring result(text);
    if (!result.empty())
        CharLowerBuffW(result.data(), static_cast<DWORD>(result.size()));
    return result;
}

std::wstring ToLowerAscii(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return result;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

bool Contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != std::wstring_view::npos;
}

bool EndsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::wstring FormatOne(std::wstring_view pattern, std::wstring_view argument) {
    return FormatInOrder(pattern, {argument});
}

namespace {

template <typename Arguments>
std::wstring FillInOrder(std::wstring_view pattern, const Arguments& arguments) {
    std::wstring result;
    auto next = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == L'%') {
                result.push_back(L'%');
                ++i;
                continue;
            }
            if (pattern[i + 1] == L's' && next != arguments.end()) {
                result.append(*next++);
                ++i;
                continue;
            }
        }
        result.push_back(pattern[i]);
    }
    return result;
}

} // namespace

std::wstring FormatInOrder(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments) {
    return FillInOrder(pattern, arguments);
}

std::wstring FormatParts(std::wstring_view pattern, const std::vector<std::wstring>& arguments) {
    return FillInOrder(pattern, arguments);
}

std::wstring TrimControl(std::wstring_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= 0x20)
        ++first;
    while (last > first && text[last - 1] <= 0x20)
        --last;
    return std::wstring(text.substr(first, last - first));
}

static std::string Narrow(std::wstring_view text, UINT codePage) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string ToUtf8(std::wstring_view text) {
    return Narrow(text, CP_UTF8);
}
std::string ToAnsi(std::wstring_view text) {
    return Narrow(text, CP_ACP);
}

std::wstring FromUtf8(std::string_view text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}
