// Prints the texts of a message box as the user reads them: the static controls of the visible
// dialog-class window whose title is given, one UTF-8 line each, into a file.
// usage: BoxText TITLE-AS-HEX-UTF16 OUT.txt   (TITLE: code units joined by "-")
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/WideString.h"

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    if (IsWindowVisible(window) && std::wstring(name) == L"#32770" && search->title == title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectText(HWND child, LPARAM data) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (ToLowerAscii(name) == L"static") {
        wchar_t text[4096] = {};
        if (GetWindowTextW(child, text, 4096) > 0)
            *reinterpret_cast<std::string*>(data) += ToUtf8(text) + "\n";
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    Search search;
    for (const wchar_t* p = argv[1]; *p != L'\0';) {
        wchar_t* end = nullptr;
        search.title.push_back(static_cast<wchar_t>(wcstoul(p, &end, 16)));
        p = *end == L'-' ? end + 1 : end;
    }
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return 1;
    std::string texts;
    EnumChildWindows(search.found, CollectText, reinterpret_cast<LPARAM>(&texts));
    FILE* out = _wfopen(argv[2], L"wb");
    if (out == nullptr)
        return 1;
    fwrite(texts.data(), 1, texts.size(), out);
    fclose(out);
    return 0;
}
