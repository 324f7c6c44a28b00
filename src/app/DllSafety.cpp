#include "app/DllSafety.h"

#include <windows.h>

#include "base/Module.h"

bool RestrictDllSearchToSystem() {
    // Looked up at run time: Windows 7 has it only with its loader update installed.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto setDefault =
        kernel ? ProcAddress<SetDefaultDllDirectoriesFn>(kernel, "SetDefaultDllDirectories") : nullptr;
    // Without it, at least take the current directory out of the search.
    SetDllDirectoryW(L"");
    return setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
