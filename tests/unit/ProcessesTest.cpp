#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"

TEST(RunHidden, ExitCodeOnlyWhenWaiting) {
    const std::wstring program = BinaryPath(L"tests\\unit\\exitwith.exe");
    ASSERT_TRUE(FileExists(program)) << ToUtf8(program);
    EXPECT_EQ(RunHidden(program, L"3", true), 3u);
    EXPECT_EQ(RunHidden(program, L"3", false), 0u);
    EXPECT_EQ(RunHidden(program + L".missing", L"3", true), 0u);
}

// A bare or relative name would be searched for (current folder, the setup program's folder):
// never started, even where a program of that name is found.
TEST(RunHidden, OnlyByFullPath) {
    const std::wstring folder = BinaryPath(L"tests\\unit\\");
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.c_str());
    for (const wchar_t* name : {L"exitwith.exe", L".\\exitwith.exe", L"..\\unit\\exitwith.exe"}) {
        ASSERT_TRUE(FileExists(name));
        EXPECT_EQ(RunHidden(name, L"3", true), 0u) << ToUtf8(name);
    }
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(IsFullPath(L"\\\\server\\share\\x.exe"));
    EXPECT_FALSE(IsFullPath(L"\\\\?\\C:\\x.exe"));
    EXPECT_FALSE(IsFullPath(L"C:x.exe"));
    EXPECT_FALSE(IsFullPath(L"\\x.exe"));
}

TEST(SystemProgramPath, InTheSystemFolder) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(ToLower(SystemProgramPath(L"regsvr32.exe")), ToLower(std::wstring(system) + L"\\regsvr32.exe"));
}

TEST(Is64BitWindows, MatchesThePrefixKind) {
    EXPECT_EQ(Is64BitWindows(), WineKind() == L"win64");
}

TEST(Is64BitWindows, RuleForEachArchitecture) {
    const struct {
        bool hasIsWow64, wow64, hasNative;
        WORD arch;
        bool expected;
    } cases[] = {
        {true, true, true, PROCESSOR_ARCHITECTURE_AMD64, true},
        {true, true, true, PROCESSOR_ARCHITECTURE_IA64, true},
        {true, true, true, 12 /* ARM64 */, false},
        {true, false, true, PROCESSOR_ARCHITECTURE_AMD64, false},
        {false, true, true, PROCESSOR_ARCHITECTURE_AMD64, false},
        {true, true, false, PROCESSOR_ARCHITECTURE_AMD64, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Is64BitWindowsFrom(c.hasIsWow64, c.wow64, c.hasNative, c.arch), c.expected) << c.arch;
}
