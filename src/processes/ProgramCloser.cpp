#include "processes/ProgramCloser.h"

#include <tlhelp32.h>

#include <algorithm>
#include <set>

#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

std::wstring ProgramFile(DWORD id) {
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process)
        return {};
    wchar_t path[32768] = {};
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size))
        return {};
    return std::wstring(path, size);
}

// The windows of one process that have been asked to close: each is asked once.
struct CloseRequests {
    DWORD id = 0;
    std::set<HWND> asked;
};

BOOL CALLBACK PostCloseToWindowsOf(HWND window, LPARAM context) {
    auto& requests = *reinterpret_cast<CloseRequests*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == requests.id && requests.asked.insert(window).second)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Without words, so that it reads in every language the texts around it are in.
std::wstring Described(const ProgramProcess& program) {
    return program.Name + L" (" + std::to_wstring(program.Id) + L")";
}

} // namespace

std::vector<ProgramProcess> FindRunningPrograms(const std::vector<std::wstring>& names,
                                                const std::wstring& folder) {
    std::vector<std::wstring> wanted;
    for (const std::wstring& name : names)
        if (!name.empty())
            wanted.push_back(ToLower(name));
    std::vector<ProgramProcess> found;
    // Its "none" is INVALID_HANDLE_VALUE, as for a file handle.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0)
            continue;
        const std::wstring name = ToLower(entry.szExeFile);
        bool match = false;
        for (const std::wstring& candidate : wanted)
            match = match || candidate == name;
        if (!match && folder.empty())
            continue; // its program file is asked only when it can matter: a query per process
        ProgramProcess program{entry.th32ProcessID, entry.szExeFile, ProgramFile(entry.th32ProcessID)};
        if (!match && !program.Path.empty())
            match = IsAtOrBelow(program.Path, folder);
        if (match)
            found.push_back(std::move(program));
    }
    return found;
}

std::vector<std::wstring> ClosePrograms(const std::vector<ProgramProcess>& programs, DWORD closeWaitMs,
                                        DWORD endWaitMs) {
    struct Opened {
        const ProgramProcess* program;
        UniqueHandle handle;
        CloseRequests requests;
    };
    std::vector<Opened> opened;
    std::vector<std::wstring> left;
    for (const ProgramProcess& program : programs) {
        UniqueHandle handle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                        FALSE, program.Id));
        if (handle)
            opened.push_back({&program, std::move(handle), {program.Id, {}}});
        else if (GetLastError() != ERROR_INVALID_PARAMETER) // that one has ended already
            left.push_back(Described(program));
    }
    const auto running = [&] {
        for (const Opened& entry : opened)
            if (WaitForSingleObject(entry.handle.get(), 0) == WAIT_TIMEOUT)
                return true;
        return false;
    };
    const auto waitAll = [&](DWORD milliseconds) {
        const ULONGLONG end = GetTickCount64() + milliseconds;
        for (const Opened& entry : opened) {
            const ULONGLONG now = GetTickCount64();
            WaitForSingleObject(entry.handle.get(), now < end ? static_cast<DWORD>(end - now) : 0);
        }
    };
    // Looked at again every 250 ms: a program that has just started may not have its window yet.
    const ULONGLONG closeEnd = GetTickCount64() + closeWaitMs;
    do {
        for (Opened& entry : opened)
            if (WaitForSingleObject(entry.handle.get(), 0) == WAIT_TIMEOUT)
                EnumWindows(PostCloseToWindowsOf, reinterpret_cast<LPARAM>(&entry.requests));
        const ULONGLONG now = GetTickCount64();
        waitAll(now < closeEnd ? static_cast<DWORD>(std::min<ULONGLONG>(250, closeEnd - now)) : 0);
    } while (running() && GetTickCount64() < closeEnd);
    for (const Opened& entry : opened)
        if (WaitForSingleObject(entry.handle.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(entry.handle.get(), 1);
    waitAll(endWaitMs);
    for (const Opened& entry : opened)
        if (WaitForSingleObject(entry.handle.get(), 0) == WAIT_TIMEOUT)
            left.push_back(Described(*entry.program));
    return left;
}
