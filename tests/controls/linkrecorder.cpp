// Stands in for the program that opens a link: records the address it was handed.
#include <windows.h>

#include <shellapi.h>

#include "Record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    RecordEvent(L"link", count > 1 ? args[1] : L"");
    LocalFree(args);
    return 0;
}
