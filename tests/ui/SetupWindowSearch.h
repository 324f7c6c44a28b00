#pragma once
// Finds the setup's or the uninstaller's visible window by its size (the window test programs
// are told the size the driver expects, which tells the pages and programs apart).
#include <windows.h>

#include <string>

namespace setup_window_search {

struct Search {
    int width;
    int height;
    HWND found;
};

inline BOOL CALLBACK FindWindowOfSize(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    RECT rect;
    GetWindowRect(window, &rect);
    if (std::wstring(name) == L"SetupFormWindow" && IsWindowVisible(window) &&
        rect.right - rect.left == search->width && rect.bottom - rect.top == search->height) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace setup_window_search

// The visible setup form window of that size, or nullptr.
inline HWND FindSetupWindowOfSize(int width, int height) {
    setup_window_search::Search search{width, height, nullptr};
    EnumWindows(setup_window_search::FindWindowOfSize, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
