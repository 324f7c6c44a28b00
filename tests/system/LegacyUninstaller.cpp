// Stands in for a legacy installation's uninstaller: after a short pause (so that a caller
// that does not wait is caught) it records the parameters it was started with.
#include <windows.h>

#include <string>

#include "Record.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring line = CommandLineArguments();
    Sleep(300);
    RecordEvent(L"legacyuninstall", line);
    return 0;
}
