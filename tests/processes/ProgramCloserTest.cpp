// Closing the product's programs without a process plug-in, on real processes: a program that
// closes on the request, one that ignores it and is ended, one that may not be ended and is
// named, found by name or by its folder.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Unique.h"
#include "processes/ProgramCloser.h"

namespace {

struct Started {
    UniqueHandle process;
    DWORD id = 0;
};

Started Start(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    Started started;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        started.process.reset(info.hProcess);
        started.id = info.dwProcessId;
        CloseHandle(info.hThread);
        WaitForInputIdle(info.hProcess, 5000);
    }
    return started;
}

bool Lists(const std::vector<ProgramProcess>& programs, DWORD id) {
    for (const ProgramProcess& program : programs)
        if (program.Id == id)
            return true;
    return false;
}

// A request reaches only a program whose window exists: under load the window may come after
// WaitForInputIdle has returned.
struct WindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    search->found = owner == search->processId;
    return !search->found;
}

bool HasWindow(DWORD processId) {
    WindowSearch search{processId, false};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitForWindow(DWORD processId) {
    for (int tries = 0; tries < 200; ++tries) {
        if (HasWindow(processId))
            return true;
        Sleep(50);
    }
    return false;
}

DWORD ExitCodeOf(const Started& started) {
    DWORD code = 0;
    WaitForSingleObject(started.process.get(), 10000);
    GetExitCodeProcess(started.process.get(), &code);
    return code;
}

} // namespace

TEST(ProgramCloser, ClosesByRequestEndsWhatIgnoresItAndTellsWhatItCannotEnd) {
    TempFolder folder;
    const std::wstring exe = folder / L"PebbleClock.exe";
    ASSERT_TRUE(CopyFileW(BinaryPath(L"tests\\engine\\closeable.exe").c_str(), exe.c_str(), FALSE));

    const struct {
        const char* name;
        const wchar_t* arguments;
        bool ended;        // false: the closer may not end it and names it
        DWORD exitCode;    // 7: it closed itself on the request; 1: it was ended
        DWORD closeWaitMs; // long for the program that closes: a loaded machine takes its time
    } cases[] = {{"closes on request", L"", true, 7, 20000},
                 {"ignores the request", L"ignore", true, 1, 1000},
                 {"may not be ended", L"guarded", false, 0, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Started program = Start(exe, c.arguments);
        ASSERT_TRUE(program.process);
        ASSERT_TRUE(WaitForWindow(program.id));
        const std::vector<ProgramProcess> found = FindRunningPrograms({L"pebbleclock.EXE"});
        ASSERT_TRUE(Lists(found, program.id));
        const std::vector<std::wstring> left = ClosePrograms(found, c.closeWaitMs, 5000);
        if (!c.ended) {
            EXPECT_EQ(left,
                      std::vector<std::wstring>{L"PebbleClock.exe (" + std::to_wstring(program.id) + L")"});
            EXPECT_EQ(WaitForSingleObject(program.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
            TerminateProcess(program.process.get(), 1); // the handle from its start still may end it
            ExitCodeOf(program);
            continue;
        }
        EXPECT_EQ(left, std::vector<std::wstring>{});
        EXPECT_EQ(ExitCodeOf(program), c.exitCode);
        EXPECT_FALSE(Lists(FindRunningPrograms({L"PebbleClock.exe"}), program.id));
    }
}

TEST(ProgramCloser, FindsProgramsByTheirFolderButNeverItself) {
    TempFolder folder;
    const std::wstring exe = folder / L"notepad.exe";
    ASSERT_TRUE(CopyFileW(BinaryPath(L"tests\\engine\\closeable.exe").c_str(), exe.c_str(), FALSE));
    const Started program = Start(exe, L"");
    ASSERT_TRUE(program.process);

    EXPECT_TRUE(Lists(FindRunningPrograms({}, folder.Path()), program.id)) << "by its folder";
    EXPECT_FALSE(Lists(FindRunningPrograms({}, folder / L"other\\"), program.id));
    EXPECT_FALSE(Lists(FindRunningPrograms({L"PebbleClock.exe"}), program.id)) << "another name";

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring selfName = std::wstring(self).substr(std::wstring(self).find_last_of(L'\\') + 1);
    EXPECT_FALSE(Lists(FindRunningPrograms({selfName}), GetCurrentProcessId()));

    EXPECT_EQ(ClosePrograms(FindRunningPrograms({}, folder.Path())), std::vector<std::wstring>{});
    EXPECT_EQ(ExitCodeOf(program), 7u);
}
