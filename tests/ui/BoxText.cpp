// Prints the texts of a message box as the user reads them: the visible dialog-class window whose
// title is given (any one for "*"), into a UTF-8 file: "caption", a tab and its title; then for
// each static control "fits" or "cut", a tab and its text ("\" written "\\", a line break "\n"):
// "cut" when the text, laid out as the control draws it (its font, its width, word breaks), needs
// more room than the control has, so that a part of it would not show.
// usage: BoxText TITLE-AS-HEX-UTF16|* OUT.txt   (TITLE: code units joined by "-")
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/Unique.h"
#include "base/WideString.h"

namespace {

struct Search {
    std::wstring title;
    bool anyTitle = false;
    HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    wchar_t title[4096] = {};
    GetWindowTextW(window, title, 4096);
    if (IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
        (search->anyTitle || search->title == title)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Whether the control's text, as DrawText lays it out for a static control of its style in the
// message font (the one a message box gives its text; a font handle of another process cannot
// be used here), fits its client area.
bool Fits(HWND child, const std::wstring& text) {
    RECT client{};
    GetClientRect(child, &client);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const UniqueFont messageFont(CreateFontIndirectW(&metrics.lfMessageFont));
    const ScopedWindowDc dc(child);
    const ScopedSelect font(dc.get(), messageFont.get());
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK;
    if ((style & SS_NOPREFIX) != 0)
        flags |= DT_NOPREFIX;
    RECT needed = {0, 0, client.right, 0};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &needed, flags);
    return needed.right <= client.right && needed.bottom <= client.bottom;
}

// One line of the output: a word, a tab, the text with its backslashes and line breaks escaped.
std::string Line(const wchar_t* word, const wchar_t* text) {
    std::wstring line = std::wstring(word) + L"\t";
    for (const wchar_t* c = text; *c != L'\0'; ++c)
        line += *c == L'\\' ? L"\\\\" : *c == L'\n' ? L"\\n" : *c == L'\r' ? L"" : std::wstring(1, *c);
    return ToUtf8(line) + "\n";
}

BOOL CALLBACK CollectText(HWND child, LPARAM data) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (ToLowerAscii(name) == L"static") {
        wchar_t text[4096] = {};
        if (GetWindowTextW(child, text, 4096) > 0)
            *reinterpret_cast<std::string*>(data) += Line(Fits(child, text) ? L"fits" : L"cut", text);
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    Search search;
    search.anyTitle = std::wstring(argv[1]) == L"*";
    for (const wchar_t* p = argv[1]; !search.anyTitle && *p != L'\0';) {
        wchar_t* end = nullptr;
        search.title.push_back(static_cast<wchar_t>(wcstoul(p, &end, 16)));
        p = *end == L'-' ? end + 1 : end;
    }
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return 1;
    wchar_t title[4096] = {};
    GetWindowTextW(search.found, title, 4096);
    std::string texts = Line(L"caption", title);
    EnumChildWindows(search.found, CollectText, reinterpret_cast<LPARAM>(&texts));
    FILE* out = _wfopen(argv[2], L"wb");
    if (out == nullptr)
        return 1;
    fwrite(texts.data(), 1, texts.size(), out);
    fclose(out);
    return 0;
}
