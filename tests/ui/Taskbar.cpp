// Stands in for the taskbar button of a window (found by its caption): "menu X Y" asks the
// window to show its window menu there, as the taskbar does for a window of another process;
// "restore" restores it as a click on the button does; "state FILE" writes "iconic" or "normal"
// with the window's size into FILE.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

constexpr UINT kPopupWindowMenu = 0x0313; // what the taskbar sends for its button's menu

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 3)
        return 2;
    const std::wstring action = args[1];
    HWND window = FindWindowW(nullptr, args[2]);
    int result = window == nullptr ? 1 : 0;
    if (window != nullptr && action == L"menu" && count >= 5) {
        SetForegroundWindow(window);
        PostMessageW(window, kPopupWindowMenu, 0, MAKELPARAM(_wtoi(args[3]), _wtoi(args[4])));
    } else if (window != nullptr && action == L"restore") {
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (window != nullptr && action == L"state" && count >= 4) {
        RECT bounds{};
        GetWindowRect(window, &bounds);
        const std::string text = std::string(IsIconic(window) ? "iconic" : "normal") + " " +
                                 std::to_string(bounds.right - bounds.left) + "x" +
                                 std::to_string(bounds.bottom - bounds.top);
        HANDLE file =
            CreateFileW(args[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE ||
            !WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            result = 1;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    LocalFree(args);
    return result;
}
