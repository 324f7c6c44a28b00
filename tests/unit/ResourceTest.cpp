#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RunStart.h"
#include "base/Error.h"
#include "base/Resources.h"

TEST(WriteResourceToFile, WritesTheBytesByNameInAnyCase) {
    TempFolder folder;
    const std::wstring target = folder / L"Config.ini";
    WriteBytes(target, "an older file that is replaced");
    WriteResourceToFile(L"iniFile", L"FILE", target);
    EXPECT_EQ(ReadBytes(target), ReadBytes(SourcePath(L"resources\\Config.ini")));
}

TEST(WriteResourceToFile, MissingResourceOrUnwritableFileRaises) {
    TempFolder folder;
    try {
        WriteResourceToFile(L"NoSuchThing", L"FILE", folder / L"x");
        FAIL() << "no error";
    } catch (const SetupError& e) {
        EXPECT_EQ(e.Message(), L"Resource NoSuchThing not found");
    }
    EXPECT_FALSE(FileExists(folder / L"x"));
    EXPECT_THROW(WriteResourceToFile(L"Lang", L"FILE", folder / L"missing\\folder\\Lang.ini"), SetupError);
}

// The first showing's state steps with the shipped configuration and language file.
TEST(PrepareRun, FillsTheRunStateFromTheResources) {
    TempFolder temp;
    ScopedEnvironment tmp(L"TMP", temp.Path());
    ScopedEnvironment tempVariable(L"TEMP", temp.Path());
    SetupState state;
    state.Shared.Cancelled = true;
    state.LegacyDisplayName = L"left over";
    ReadRunSwitches(state, L"C:\\Downloads\\setup_q.exe", {L"-verysilent"});
    const PreparedRun run = PrepareRun(state, [](const std::wstring&) { return 100000; });

    EXPECT_EQ(state.WorkDir.rfind(temp.Path() + L"zv_", 0), 0u) << ToUtf8(state.WorkDir);
    EXPECT_EQ(state.ArchivePath, state.WorkDir + L"Tmp.rar");
    EXPECT_EQ(state.DecoderPath, state.WorkDir + L"7z.dll");
    EXPECT_EQ(ReadBytes(state.ConfigPath), ReadBytes(SourcePath(L"resources\\Config.ini")));
    EXPECT_EQ(ReadBytes(state.LangPath), ReadBytes(SourcePath(L"resources\\Lang.ini")));
    EXPECT_TRUE(ReadBytes(run.WelcomePicturePath) == ReadBytes(SourcePath(L"resources\\pictures\\imgWelcome.png")));
    EXPECT_EQ(run.FinishPicturePath, state.WorkDir + L"imgInstallOK.png");
    EXPECT_FALSE(state.Shared.Cancelled);
    EXPECT_TRUE(state.LegacyDisplayName.empty());
    EXPECT_TRUE(state.Silent);
    EXPECT_EQ(state.Channel, L"qq");
    EXPECT_EQ(state.Size, L"70");
    EXPECT_EQ(state.Version, L"7.0");
    EXPECT_EQ(state.OtherKeyPath, L"Kelvane\\Tonvia");
    EXPECT_EQ(state.SoftID, L"108");
    EXPECT_EQ(run.FolderText, ProgramFilesFolder() + L"Sonexa\\Tonvia");
    EXPECT_EQ(run.Texts.Caption, L"Sonexa Tonvia 7.0 - Install program");
    EXPECT_TRUE(state.Options.DesktopShortcut && state.Options.StartMenuGroup && state.Options.UninstallCommand);
    EXPECT_FALSE(state.Options.InstallReport);
    DeleteTree(state.WorkDir);
}
