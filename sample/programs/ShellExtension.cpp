// One of the sample product's shell-extension libraries: its registration entry points record
// which library was registered or unregistered, by its full path.
#include <windows.h>

#include <string>

#include "Record.h"

namespace {

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void RecordCall(const wchar_t* entry) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    RecordEvent(name != nullptr ? name + 1 : path, std::wstring(entry) + L" " + path);
}

} // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    RecordCall(L"DllRegisterServer");
    return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    RecordCall(L"DllUnregisterServer");
    return S_OK;
}
