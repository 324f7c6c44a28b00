// The uninstaller's texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "SelfRemoval.h"
#include "TestSupport.h"
#include "UninstallTexts.h"
#include "base/WideString.h"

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
