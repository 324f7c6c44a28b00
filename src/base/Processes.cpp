/*
 * Starts programs by full path through the shell and tells whether a 32-bit process runs on 64-bit
 * Windows. RunHidden builds on StartHidden and owns the process handle while it waits.
 * Is64BitWindows gathers the system's answers and leaves the decision to Is64BitWindowsFrom.
 */
#include "base/Processes.h"

#include <shellapi.h>

#include "base/FileSystem.h"
#include "base/Module.h"
#include "base/Paths.h"

std::wstring SystemProgramPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero is a failure; a folder that does not fit gives the size needed, which is not a text
    // length.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return WithTrailingBackslash(std::wstring(folder, length)) + name;
}

UniqueHandle StartHidden(const std::wstring& path, const std::wstring& parameters) {
    if (!IsFullPath(path) || !FileExists(path))
        return {};
    SHELLEXECUTEINFOW info{};
    // SEE_MASK_NOCLOSEPROCESS makes the shell hand over the process handle, which the caller then
    // owns.
    info.cbSize = sizeof(info);
    // No message box of the shell's when the start fails: a silent run would wait on it forever.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info))
        return {};
    // The shell can succeed without starting a new process; hProcess is then null and the owner is
    // empty.
    return UniqueHandle(info.hProcess);
}

uint32_t RunHidden(const std::wstring& path, const std::wstring& parameters, bool wait) {
    const UniqueHandle process = StartHidden(path, parameters);
    // Without a wait, the handle closes on return and the program runs on.
    if (!wait || !process)
        return 0;
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

bool Is64BitWindowsFrom(bool hasIsWow64Process, bool isWow64, bool hasNativeSystemInfo, WORD architecture) {
    // A native 64-bit process is not under WOW64, so it gets false too.
    if (!hasIsWow64Process || !isWow64 || !hasNativeSystemInfo)
        return false;
    return architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool Is64BitWindows() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    UniqueModule loaded;
    HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
    if (kernel == nullptr) {
        loaded.reset(LoadLibraryW(L"KERNEL32.DLL"));
        kernel = loaded.get();
    }
    if (kernel == nullptr)
        return false;
    // Both functions are looked up at run time, so a system without them still loads this program.
    auto isWow64Process = ProcAddress<IsWow64ProcessFn>(kernel, "IsWow64Process");
    auto getNativeSystemInfo = ProcAddress<GetNativeSystemInfoFn>(kernel, "GetNativeSystemInfo");
    BOOL wow64 = FALSE;
    if (isWow64Process != nullptr && !isWow64Process(GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    SYSTEM_INFO info{};
    // When this is skipped, info stays zeroed, but the rule returns false before it looks at the
    // architecture.
    if (wow64 && getNativeSystemInfo != nullptr)
        getNativeSystemInfo(&info);
    return Is64BitWindowsFrom(isWow64Process != nullptr, wow64 != FALSE, getNativeSystemInfo != nullptr,
                              info.wProcessorArchitecture);
}
