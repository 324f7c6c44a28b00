// Writes the texts of the visible dialog windows (message boxes) into a UTF-8 file, one window a
// line: its caption, then each child's text, separated by tabs. A window test cannot read a
// message box's text from outside Windows.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK AddChild(HWND child, LPARAM line) {
    *reinterpret_cast<std::wstring*>(line) += L"\t" + TextOf(child);
    return TRUE;
}

BOOL CALLBACK AddDialog(HWND window, LPARAM lines) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (!IsWindowVisible(window) || std::wstring(name) != L"#32770")
        return TRUE;
    std::wstring line = TextOf(window);
    EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&line));
    *reinterpret_cast<std::wstring*>(lines) += line + L"\n";
    return TRUE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 2)
        return 2;
    std::wstring lines;
    EnumWindows(AddDialog, reinterpret_cast<LPARAM>(&lines));
    const int size = WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), nullptr,
                                         0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), bytes.data(), size,
                        nullptr, nullptr);
    HANDLE file =
        CreateFileW(args[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(args);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
