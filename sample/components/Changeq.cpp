// The product's tool that learns the installation folder: records the parameters it was
// started with, exactly as they follow the program's name on its command line. When
// SAMPLE_HOLD_EVENT names an event, it first waits (at most 10 s) until that event is set, so
// a test can tell that its starter did not wait for it.
#include <windows.h>

#include <string>

#include "Record.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t eventName[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"SAMPLE_HOLD_EVENT", eventName, MAX_PATH) > 0) {
        if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, eventName)) {
            WaitForSingleObject(event, 10000);
            CloseHandle(event);
        }
    }
    RecordEvent(L"changeq.exe", CommandLineArguments());
    return 0;
}
