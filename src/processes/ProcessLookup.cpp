#include "processes/ProcessLookup.h"

#include <windows.h>

#include <tlhelp32.h>

#include "base/Unique.h"
#include "base/WideString.h"

bool IsProcessRunning(const std::wstring& exeName) {
    if (exeName.empty())
        return false;
    const std::wstring wanted = ToLower(exeName);
    // Its "none" is INVALID_HANDLE_VALUE, as for a file handle.
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (ToLower(entry.szExeFile) == wanted)
            return true;
    }
    return false;
}
