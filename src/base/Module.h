#pragma once
// Libraries loaded by full path, and entry points looked up by name in them.
#include <windows.h>

#include <string>

#include "base/Unique.h"

// The entry point `name` of `module` as a function pointer of type F, or null.
template <typename F> F ProcAddress(HMODULE module, const char* name) noexcept {
    // Through void* because FARPROC and F are unrelated function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads a library by its full path; its own dependencies are looked for beside it and in the
// system folder (the process's default search is restricted to the system folder). Where the
// loader lacks those flags (Windows 7 without its loader update), a plain load by full path.
UniqueModule LoadLibraryFromPath(const std::wstring& path);
