// A Windows program that the fault suite uses to stand in the setup's way.
//   fault_helper.exe hold FILE MARKER   opens FILE without sharing, creates MARKER, and keeps the
//                                       file open until MARKER is deleted (at most 3 minutes).
//   fault_helper.exe use FILE MARKER    the same, sharing it for reading and deleting, as a
//                                       running program holds its file.
//   fault_helper.exe kill NAME          ends every process of that file name with
//                                       TerminateProcess (exit code 1).
//   fault_helper.exe kill-at-workdir NAME MARKER
//                                       creates MARKER once it has seen the temporary folder,
//                                       waits until a new work directory ("zv_*" in it)
//                                       appears, then ends NAME's processes as
//                                       "kill" does: a setup ended right after it made its work
//                                       directory, before its journal began.
//   fault_helper.exe kill-at-value KEY VALUE DATA NAME
//                                       waits until the string VALUE of the key KEY below
//                                       HKEY_LOCAL_MACHINE (the 32-bit view) reads DATA, then ends
//                                       NAME's processes as "kill" does.
//   fault_helper.exe [anything else]    a slow legacy uninstaller: creates "<itself>.started"
//                                       and waits until "<itself>.release" exists (at most 3
//                                       minutes); started by the setup with "/VERYSILENT".
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <set>
#include <string>

namespace {

constexpr int kPolls = 3 * 60 * 50; // 20 ms each

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

// Ends every process of that file name with TerminateProcess: 0 when one was ended, else 3.
int EndProcesses(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int ended = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0)
            continue;
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process != nullptr && TerminateProcess(process, 1))
            ++ended;
        if (process != nullptr)
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return ended > 0 ? 0 : 3;
}

std::set<std::wstring> WorkDirectories() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((std::wstring(temp) + L"zv_*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(entry.cFileName);
    while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::wstring MachineString(const wchar_t* key, const wchar_t* value) {
    wchar_t data[256] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return {};
    return data;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments != nullptr && count == 3 && std::wstring(arguments[1]) == L"kill")
        return EndProcesses(arguments[2]);
    // As tight as it goes: each look comes right after the last one.
    constexpr DWORD kWait = 3 * 60 * 1000;
    if (arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"kill-at-workdir") {
        const std::set<std::wstring> before = WorkDirectories();
        Touch(arguments[3]);
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kWait;) {
            for (const std::wstring& name : WorkDirectories())
                if (!before.count(name))
                    return EndProcesses(arguments[2]);
            Sleep(0);
        }
        return 4;
    }
    if (arguments != nullptr && count == 6 && std::wstring(arguments[1]) == L"kill-at-value") {
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kWait;) {
            if (MachineString(arguments[2], arguments[3]) == arguments[4])
                return EndProcesses(arguments[5]);
            Sleep(0);
        }
        return 4;
    }
    const bool sharing = arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"use";
    if (arguments != nullptr && count == 4 && (sharing || std::wstring(arguments[1]) == L"hold")) {
        const DWORD share = sharing ? FILE_SHARE_READ | FILE_SHARE_DELETE : 0;
        const HANDLE file =
            CreateFileW(arguments[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 2;
        const std::wstring marker = arguments[3];
        Touch(marker);
        for (int i = 0; i < kPolls && Exists(marker); ++i)
            Sleep(20);
        CloseHandle(file);
        return 0;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring base = self;
    Touch(base + L".started");
    for (int i = 0; i < kPolls && !Exists(base + L".release"); ++i)
        Sleep(20);
    return 0;
}
