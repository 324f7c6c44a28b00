// Stands in for a shell extension left by an earlier installation whose unregistration takes a
// while. Placed in the installation folder before a run, it holds the installation in the middle
// of its copying (the installer waits for the unregistration), so that a test can close the
// window while files are being placed. It holds until the test releases it by making the file
// that SLOW_EXTENSION_RELEASE names, and at most 4.5 s, within the installer's 5 s wait for the
// registration tool.
#include <windows.h>

#include "Record.h"

extern "C" HRESULT WINAPI DllRegisterServer() {
    return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    RecordEvent(L"SlowExtension", L"unregistering");
    wchar_t release[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"SLOW_EXTENSION_RELEASE", release, MAX_PATH);
    const bool released = length > 0 && length < MAX_PATH;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 4500; Sleep(20))
        if (released && GetFileAttributesW(release) != INVALID_FILE_ATTRIBUTES)
            break;
    return S_OK;
}
