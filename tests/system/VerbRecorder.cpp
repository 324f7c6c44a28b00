// Stands in for the shell's taskbar verbs: registered as the command of a verb, it records the
// verb and the file it was handed, with its own start time so that a test can tell the order.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "Record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    FILETIME created{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &created, &unused, &unused, &unused);
    const unsigned long long start =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    RecordEvent(L"verb", std::to_wstring(start) + L"\t" + (count > 1 ? args[1] : L"") + L"\t" +
                             (count > 2 ? args[2] : L""));
    LocalFree(args);
    return 0;
}
