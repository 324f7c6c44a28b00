/*
 * Loads a library in at most two attempts.
 */
#include "base/Module.h"

UniqueModule LoadLibraryFromPath(const std::wstring& path) {
    UniqueModule module(LoadLibraryExW(path.c_str(), nullptr,
                                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Other errors, such as a missing file, give an empty owner without a retry.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module.reset(LoadLibraryW(path.c_str()));
    return module;
}
