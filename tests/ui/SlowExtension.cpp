// Stands in for a shell extension left by an earlier installation whose unregistration takes a
// few seconds. Placed in the installation folder before a run, it holds the installation in the
// middle of its copying (the installer waits for the unregistration), so that a test can close
// the window while files are being placed.
#include <windows.h>

#include "Record.h"

extern "C" HRESULT WINAPI DllRegisterServer() { return S_OK; }

extern "C" HRESULT WINAPI DllUnregisterServer() {
    RecordEvent(L"SlowExtension", L"unregistering");
    Sleep(4500);  // below the installer's 5 s wait for the registration tool
    return S_OK;
}
