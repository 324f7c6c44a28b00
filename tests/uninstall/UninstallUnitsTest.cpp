// The uninstaller's switches, the second phase's command line and the texts.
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

TEST(UninstallTexts, ShippedTextsBuiltInTextsAndTheMissingKeys) {
    const UninstallTexts shipped =
        ReadUninstallTexts(SourcePath(L"resources\\Lang.ini"), L"Sonexa Tonvia 7.0");
    EXPECT_EQ(shipped.ConfirmTip, L"Are you sure to uninstall Sonexa Tonvia 7.0?");
    EXPECT_EQ(shipped.ProgressTip, L"Sonexa Tonvia 7.0 is uninstalling, please wait...");
    EXPECT_EQ(shipped.OkButton, L"OK");
    EXPECT_EQ(shipped.Finished, L"Uninstall complete");
    EXPECT_EQ(shipped.Caption, L"Sonexa Tonvia 7.0 - Uninstall program");
    EXPECT_EQ(shipped.BadRecord,
              L"The install record of Sonexa Tonvia 7.0 cannot be read; nothing was removed.");

    TempFolder dir;
    const UninstallTexts builtIn = ReadUninstallTexts(dir / L"none.ini", L"Sonexa");
    EXPECT_EQ(builtIn.ConfirmTip, L"确定要卸载 Sonexa 吗？");
    EXPECT_EQ(builtIn.Caption, L"Sonexa - 卸载程序");

    WriteBytes(dir / L"few.ini", "[Unistall]\r\nlblTip=Remove %s?\r\n");
    const UninstallTexts few = ReadUninstallTexts(dir / L"few.ini", L"Sonexa");
    EXPECT_EQ(few.ConfirmTip, L"Remove Sonexa?");
    EXPECT_EQ(few.FinishButton, L"完成") << "a key the file lacks keeps its built-in text";
}

// The two text sets shipped for vendors: every text of the English one is English, and the
// Chinese one gives the built-in texts.
TEST(UninstallTexts, TheEnglishAndTheChineseTextSets) {
    TempFolder dir;
    const UninstallTexts builtIn = ReadUninstallTexts(dir / L"none.ini", L"Lumen");
    const UninstallTexts chinese = ReadUninstallTexts(SourcePath(L"resources\\Lang-zh.ini"), L"Lumen");
    const UninstallTexts english = ReadUninstallTexts(SourcePath(L"resources\\Lang-en.ini"), L"Lumen");
    const UninstallTexts shipped = ReadUninstallTexts(SourcePath(L"resources\\Lang.ini"), L"Lumen");
    const auto all = [](const UninstallTexts& t) {
        return std::vector<std::wstring>{
            t.Caption,      t.Title,      t.ConfirmTip,       t.OkButton,  t.CancelButton, t.ProgressTip,
            t.FinishButton, t.Finished,   t.RunningProduct,   t.AtRestart, t.Left,         t.Nothing,
            t.BadRecord,    t.AnotherRun, t.ProgramStillRuns, t.Undone,    t.UndoneKept};
    };
    EXPECT_EQ(all(chinese), all(builtIn));
    EXPECT_EQ(chinese.ProgramStillRuns, builtIn.ProgramStillRuns);
    EXPECT_EQ(english.ProgramStillRuns, L"%s is still running and could not be closed");
    for (const UninstallTexts* texts : {&english, &shipped})
        for (const std::wstring& text : all(*texts))
            EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; }))
                << ToUtf8(text);
}

TEST(UninstallTexts, AChineseSectionReadsRightWhateverTheCodePage) {
    const UninstallTexts texts =
        ReadUninstallTexts(SourcePath(L"tests\\fixtures\\UninstallChinese.ini"), L"Sonexa Tonvia 7.0");
    EXPECT_EQ(texts.ConfirmTip, L"确定要卸载 Sonexa Tonvia 7.0 吗？");
    EXPECT_EQ(texts.OkButton, L"确定");
    EXPECT_EQ(texts.CancelButton, L"取消");
    EXPECT_EQ(texts.ProgressTip, L"正在卸载 Sonexa Tonvia 7.0，请稍候...");
    EXPECT_EQ(texts.FinishButton, L"完成");
    EXPECT_EQ(texts.Finished, L"卸载完成");
    EXPECT_EQ(texts.Caption, L"Sonexa Tonvia 7.0 - 卸载程序");
}
