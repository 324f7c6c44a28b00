#include <gtest/gtest.h>

#include <optional>

#include "TestSupport.h"
#include "app/RunLog.h"
#include "app/RunStart.h"
#include "app/RunSwitches.h"
#include "base/WideString.h"
#include "config/ProductNames.h"
#include "processes/ProcessStopper.h"

TEST(RunSwitches, ChannelComesFromTheWholeProgramPath) {
    const struct {
        const wchar_t* path;
        bool qq;
    } cases[] = {
        {L"C:\\Downloads\\setup_Q.exe", true},
        {L"D:\\my_qfiles\\setup.exe", true}, // the folder counts too
        {L"C:\\Downloads\\setup.exe", false},
        {L"C:\\Downloads\\setupq.exe", false},
    };
    for (const auto& c : cases) {
        RunSettings settings;
        ReadRunSwitches(settings, c.path, {});
        EXPECT_EQ(settings.QqChannel, c.qq) << ToUtf8(c.path);
    }
}

TEST(RunSwitches, SilentOnlyFromTheFirstArgument) {
    const struct {
        std::optional<std::wstring> first;
        bool silent;
    } cases[] = {
        {L"-VERYSILENT", true},  {L"/x-verysilent", true}, {L"-verysilentlater", true},
        {L"/verysilent", false}, {L"-silent", false},      {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSilentArgument(c.first), c.silent) << (c.first ? ToUtf8(*c.first) : "no argument");
}

TEST(DeploymentSwitches, CommandLinesSelectModeFolderAndLog) {
    const struct {
        const wchar_t* commandLine;
        bool silent;
        const wchar_t* dir; // nullptr: no /DIR=
        bool log;
        const wchar_t* logPath;
    } cases[] = {
        {L"", false, nullptr, false, L""},
        {L"-verysilent", true, nullptr, false, L""},
        {L"/VERYSILENT", true, nullptr, false, L""},
        {L"/x /VerySilent", true, nullptr, false, L""},  // any position, any case
        {L"/x -verysilent", false, nullptr, false, L""}, // the old switch counts only first
        {L"/VERYSILENTX", false, nullptr, false, L""},   // the whole argument, not a prefix
        {L"/SILENT", false, nullptr, false, L""},
        {L"/DIR=C:\\Apps\\Tool", false, L"C:\\Apps\\Tool", false, L""}, // the wizard gets the folder too
        {L"/VERYSILENT /DIR=\"C:\\Program Files\\My Tool\"", true, L"C:\\Program Files\\My Tool", false, L""},
        {L"\"/dir=D:\\With Blank\\\" /verysilent", true, L"D:\\With Blank\\", false, L""},
        {L"/DIR=\"C:\\My Tool\\\"\t/VERYSILENT", true, L"C:\\My Tool\\", false, L""}, // \" ends the quote
        {L"/DIR=C:\\a /DIR=C:\\b", false, L"C:\\b", false, L""},                      // the last one wins
        {L"/DIR=", false, L"", false, L""}, // given but empty: the folder check refuses it
        {L"/LOG", false, nullptr, true, L""},
        {L"/log=\"C:\\Logs\\setup run.txt\" -verysilent", false, nullptr, true, L"C:\\Logs\\setup run.txt"},
        {L"-verysilent /LOG=C:\\l.txt /DIR=C:\\x", true, L"C:\\x", true, L"C:\\l.txt"},
    };
    for (const auto& c : cases) {
        const RunSwitches s = ParseRunSwitches(
            SplitCommandLine(L"\"C:\\Downloads\\set up.exe\" " + std::wstring(c.commandLine)));
        const std::string name = ToUtf8(c.commandLine);
        EXPECT_EQ(s.Silent, c.silent) << name;
        EXPECT_EQ(s.InstallDir.has_value(), c.dir != nullptr) << name;
        if (c.dir != nullptr && s.InstallDir) {
            EXPECT_EQ(*s.InstallDir, c.dir) << name;
        }
        EXPECT_EQ(s.Log, c.log) << name;
        EXPECT_EQ(s.LogPath, c.logPath) << name;
    }
}

// A deployment tool that passes /DIR="..." as one argument through an argument-quoting library
// (Python's subprocess, .NET's ArgumentList) escapes its quotes by the rules of CommandLineToArgvW;
// each row gives the switch as written by hand and as such a library puts it on the command line.
TEST(DeploymentSwitches, ToolQuotedSwitchesGiveTheSameFolderAndLogAsThePlainForm) {
    const struct {
        const wchar_t* plain;
        const wchar_t* toolQuoted;
        const wchar_t* dir; // nullptr: no /DIR=
        const wchar_t* logPath;
    } cases[] = {
        {L"/DIR=\"C:\\Apps\\Pebble Clock\"", L"\"/DIR=\\\"C:\\Apps\\Pebble Clock\\\"\"",
         L"C:\\Apps\\Pebble Clock", nullptr},
        {L"/DIR=\"C:\\Apps\\Pebble\"", L"/DIR=\\\"C:\\Apps\\Pebble\\\"", L"C:\\Apps\\Pebble", nullptr},
        {L"/DIR=\"C:\\Apps\\Pebble Clock\\\"", L"\"/DIR=\\\"C:\\Apps\\Pebble Clock\\\\\\\"\"",
         L"C:\\Apps\\Pebble Clock\\", nullptr}, // a trailing backslash
        {L"/dir=\"D:\\a\\\\b c\"", L"\"/dir=\\\"D:\\a\\\\b c\\\"\"", L"D:\\a\\\\b c", nullptr},
        {L"/LOG=\"C:\\Logs\\pebble run.log\"", L"\"/LOG=\\\"C:\\Logs\\pebble run.log\\\"\"", nullptr,
         L"C:\\Logs\\pebble run.log"},
        {L"/Log=\"C:\\Logs\\p.log\" /DIR=\"C:\\Apps\\P C\"",
         L"/Log=\\\"C:\\Logs\\p.log\\\" \"/DIR=\\\"C:\\Apps\\P C\\\"\"", L"C:\\Apps\\P C",
         L"C:\\Logs\\p.log"},
    };
    for (const auto& c : cases) {
        for (const wchar_t* form : {c.plain, c.toolQuoted}) {
            const std::string name = ToUtf8(form);
            const RunSwitches s = ParseRunSwitches(SplitCommandLine(
                L"\"C:\\Downloads\\set up.exe\" /VERYSILENT " + std::wstring(form) + L" /x"));
            EXPECT_TRUE(s.Silent) << name;
            EXPECT_EQ(s.InstallDir.value_or(L"(none)"), c.dir ? c.dir : L"(none)") << name;
            EXPECT_EQ(s.Log, c.logPath != nullptr) << name;
            EXPECT_EQ(s.LogPath, c.logPath ? c.logPath : L"") << name;
        }
    }
}
