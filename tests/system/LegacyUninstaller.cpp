// Stands in for a legacy installation's uninstaller: after a short pause (so that a caller
// that does not wait is caught) it records the parameters it was started with.
#include <windows.h>

#include <string>

#include "Record.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line != L'\0' && *line != L' ')
            ++line;
    }
    while (*line == L' ')
        ++line;
    Sleep(300);
    RecordEvent(L"legacyuninstall", line);
    return 0;
}
