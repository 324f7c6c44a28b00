// A program with a window that a test asks to close: it ends with exit code 7 on the request,
// or, started with "ignore", goes on running until it is ended. Started with "guarded", it also
// ignores the request and lets no other process end it (its process allows others only to wait
// for it and to ask its name), as a program of another account or a protected one does; the
// process that started it keeps its own full handle.
#include <windows.h>

#include <sddl.h>

#include <cwchar>

namespace {

bool g_ignore = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (!g_ignore)
            DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Everyone: SYNCHRONIZE and PROCESS_QUERY_LIMITED_INFORMATION, nothing else.
bool GuardProcess() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;0x101000;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const bool set =
        SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
    LocalFree(descriptor);
    return set;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    const bool guarded = std::wcsstr(commandLine, L"guarded") != nullptr;
    g_ignore = guarded || std::wcsstr(commandLine, L"ignore") != nullptr;
    // Guarded before its window exists: a test that finds the window knows the guard holds.
    if (guarded && !GuardProcess())
        return 3;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"CloseableTestWindow";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowW(L"CloseableTestWindow", L"Closeable", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, instance, nullptr);
    // Shown, so that a test under a display sees when the guard holds; never made active.
    if (guarded)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return static_cast<int>(message.wParam);
}
