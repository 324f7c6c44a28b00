#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RunStart.h"
#include "base/Error.h"
#include "base/Resources.h"

// The first showing's state steps with the shipped configuration and language file.
TEST(PrepareRun, FillsTheRunStateFromTheResources) {
    TempFolder temp;
    ScopedEnvironment tmp(L"TMP", temp.Path());
    ScopedEnvironment tempVariable(L"TEMP", temp.Path());
    SetupState state;
    state.Shared.Cancelled = true;
    state.Settings.LegacyDisplayName = L"left over";
    ReadRunSwitches(state.Settings, L"C:\\Downloads\\setup_q.exe", {L"-verysilent"});
    const PreparedRun run = PrepareRun(state, [](const std::wstring&) { return 100000; });
    const RunSettings& settings = state.Settings;

    EXPECT_EQ(settings.WorkDir.rfind(temp.Path() + L"zv_", 0), 0u) << ToUtf8(settings.WorkDir);
    EXPECT_EQ(settings.ArchivePath, settings.WorkDir + L"Tmp.rar");
    EXPECT_EQ(settings.DecoderPath, settings.WorkDir + L"7z.dll");
    EXPECT_EQ(ReadBytes(settings.ConfigPath), ReadBytes(SourcePath(L"resources\\Config.ini")));
    EXPECT_EQ(ReadBytes(settings.LangPath), ReadBytes(SourcePath(L"resources\\Lang.ini")));
    EXPECT_TRUE(ReadBytes(run.WelcomePicturePath) ==
                ReadBytes(SourcePath(L"resources\\pictures\\imgWelcome.png")));
    EXPECT_EQ(run.FinishPicturePath, settings.WorkDir + L"imgInstallOK.png");
    EXPECT_FALSE(state.Shared.Cancelled);
    EXPECT_TRUE(settings.LegacyDisplayName.empty());
    EXPECT_TRUE(settings.Silent);
    EXPECT_EQ(settings.Channel, L"qq");
    EXPECT_EQ(settings.Size, L"70");
    EXPECT_EQ(settings.Version, L"7.0");
    EXPECT_EQ(settings.OtherKeyPath, L"Kelvane\\Tonvia");
    EXPECT_EQ(settings.SoftID, L"108");
    EXPECT_EQ(run.FolderText, ProgramFilesFolder() + L"Sonexa\\Tonvia");
    EXPECT_EQ(run.Texts.Caption, L"Sonexa Tonvia 7.0 - Install program");
    EXPECT_TRUE(settings.Options.DesktopShortcut && settings.Options.StartMenuGroup &&
                settings.Options.UninstallCommand);
    EXPECT_FALSE(settings.Options.InstallReport);
    DeleteTree(settings.WorkDir);
}
