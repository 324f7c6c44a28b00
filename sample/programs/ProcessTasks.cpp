// The sample product's process library: tells whether a process of a given executable name
// runs, and ends every process of that name. Names are 8-bit text in the ANSI code page and are
// compared without regard to case.
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "Record.h"

namespace {

std::wstring Widen(const char* name) {
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 1, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// Ids of the processes named `name`, this process left out.
std::vector<DWORD> ProcessesNamed(const char* name) {
    std::vector<DWORD> ids;
    if (name == nullptr)
        return ids;
    const std::wstring wanted = Widen(name);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != GetCurrentProcessId() && lstrcmpiW(entry.szExeFile, wanted.c_str()) == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

} // namespace

// Non-zero when a process of that name runs. The second argument is not used.
extern "C" int WINAPI RunTask(const char* name, int) {
    return ProcessesNamed(name).empty() ? 0 : 1;
}

// Ends every process of that name and waits a moment for each to be gone; the number ended.
extern "C" int WINAPI KillTask(const char* name) {
    if (name == nullptr)
        return 0;
    RecordEvent(L"ISTask.DLL", L"KillTask " + Widen(name));
    int ended = 0;
    for (DWORD id : ProcessesNamed(name)) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (process == nullptr)
            continue;
        if (TerminateProcess(process, 1)) {
            WaitForSingleObject(process, 3000);
            ++ended;
        }
        CloseHandle(process);
    }
    return ended;
}
