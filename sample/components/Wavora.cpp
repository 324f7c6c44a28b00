// The product's ActiveX control, reduced to its registration entry points. Each records the
// control's own path, so a test sees which file the registration tool loaded.
#include <windows.h>

#include <string>

#include "Record.h"

namespace {
HMODULE self = nullptr;

void Note(const std::wstring& what) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    RecordEvent(L"Wavora.ocx", what + L" " + path);
}
} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

HRESULT WINAPI DllRegisterServer() {
    Note(L"DllRegisterServer");
    return S_OK;
}

HRESULT WINAPI DllUnregisterServer() {
    Note(L"DllUnregisterServer");
    return S_OK;
}
}
