#pragma once
// Entry points looked up by name in a loaded library.
#include <windows.h>

// The entry point `name` of `module` as a function pointer of type F, or null.
template <typename F>
F ProcAddress(HMODULE module, const char* name) noexcept {
    // Through void* because FARPROC and F are unrelated function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
