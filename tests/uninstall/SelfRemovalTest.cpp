// The uninstaller's switches and the second phase's command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "SelfRemoval.h"
#include "TestSupport.h"
#include "UninstallTexts.h"
#include "base/WideString.h"

TEST(UninstallSwitches, SilentModeAnywhereOnTheCommandLineInAnyCase) {
    const struct {
        std::vector<std::wstring> arguments;
        bool silent;
    } cases[] = {
        {{L"/VERYSILENT"}, true},
        {{L"-verysilent"}, true},
        {{L"/x", L"/VerySilent"}, true},
        {{L"/SUPPRESSMSGBOXES-verysilent"}, true},
        {{}, false},
        {{L"/SILENT"}, false},
        {{L"verysilent"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRunArguments(c.arguments).Silent, c.silent)
            << ToUtf8(c.arguments.empty() ? L"" : c.arguments[0]);
    EXPECT_FALSE(ParseRunArguments({L"/VERYSILENT"}).SecondPhase);
}

TEST(UninstallSwitches, TheSecondPhaseReadsBackWhatTheFirstWrites) {
    RunArguments first;
    first.Silent = true;
    first.SecondPhase = true;
    first.InstallDir = L"C:\\Program Files (x86)\\Sonexa\\Tonvia\\";
    first.Origin = L"C:\\Program Files (x86)\\Sonexa\\Tonvia\\Uninstaller.exe";
    first.Pipe = reinterpret_cast<HANDLE>(0x1a4);
    first.First = reinterpret_cast<HANDLE>(0x2b8);
    first.Lock = reinterpret_cast<HANDLE>(0x2c4);
    const std::wstring line = SecondPhaseCommandLine(L"C:\\users\\u\\Temp\\un_1.tmp\\Uninstaller.exe", first);

    int count = 0;
    LPWSTR* list = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(list, nullptr);
    std::vector<std::wstring> arguments(list + 1, list + count);
    LocalFree(list);
    const RunArguments second = ParseRunArguments(arguments);
    EXPECT_TRUE(second.SecondPhase);
    EXPECT_TRUE(second.Silent);
    EXPECT_EQ(second.InstallDir, first.InstallDir) << "the trailing backslash survives the quotes";
    EXPECT_EQ(second.Origin, first.Origin);
    EXPECT_EQ(second.Pipe, first.Pipe);
    EXPECT_EQ(second.First, first.First);
    EXPECT_EQ(second.Lock, first.Lock);
    EXPECT_FALSE(second.Log);

    first.Log = true;
    first.LogPath = L"C:\\Logs\\un install.log";
    const std::wstring logged = SecondPhaseCommandLine(L"C:\\t\\Uninstaller.exe", first);
    list = CommandLineToArgvW(logged.c_str(), &count);
    ASSERT_NE(list, nullptr);
    arguments.assign(list + 1, list + count);
    LocalFree(list);
    EXPECT_TRUE(ParseRunArguments(arguments).Log);
    EXPECT_EQ(ParseRunArguments(arguments).LogPath, first.LogPath);
}

TEST(UninstallSwitches, LogAsTheSetupTakesIt) {
    const struct {
        std::vector<std::wstring> arguments;
        bool log;
        const wchar_t* path;
    } cases[] = {
        {{L"/VERYSILENT"}, false, L""},
        {{L"/log"}, true, L""},
        {{L"/LOG=C:\\Logs\\u.log", L"/VERYSILENT"}, true, L"C:\\Logs\\u.log"},
        {{L"/Log=\"C:\\My Logs\\u.log\""}, true, L"C:\\My Logs\\u.log"}, // quotes kept by a caller
        {{L"/LOGS"}, false, L""},
    };
    for (const auto& c : cases) {
        const RunArguments parsed = ParseRunArguments(c.arguments);
        EXPECT_EQ(parsed.Log, c.log) << ToUtf8(c.arguments[0]);
        EXPECT_EQ(parsed.LogPath, c.path) << ToUtf8(c.arguments[0]);
    }
}
