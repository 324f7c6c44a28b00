// The run's log file.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RunLog.h"
#include "app/RunSwitches.h"
#include "config/ProductNames.h"
#include "processes/ProcessStopper.h"

TEST(RunLogFile, WritesUtf8LinesAndAppendsOnlyToItsOwnLogs) {
    TempFolder folder;
    const std::wstring path = folder / L"run.log";
    ASSERT_EQ(RunLog::OpenFile(path, false, nullptr), path);
    RunLog::Line(L"Installation folder: C:\\Programme\\Größe 音乐");
    RunLog::Close();
    RunLog::Line(L"not written once closed");
    ASSERT_EQ(RunLog::OpenFile(path, false, nullptr), path) << "a log of ours is appended to";
    RunLog::Line(L"second run");
    RunLog::Close();

    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.rfind(RunLog::Signature, 0), 0u);
    EXPECT_NE(text.find(ToUtf8(L"Installation folder: C:\\Programme\\Größe 音乐\r\n")), std::string::npos);
    EXPECT_NE(text.find("second run\r\n"), std::string::npos);
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_EQ(text.find(RunLog::Signature, 1), std::string::npos) << "one signature, at the start";
}

TEST(RunLogFile, LeavesFilesThatAreNotItsLogsUntouched) {
    TempFolder folder;
    const std::wstring foreign = folder / L"system.ini";
    WriteBytes(foreign, "[boot]\r\nshell=explorer.exe\r\n");
    std::wstring reason;
    EXPECT_EQ(RunLog::OpenFile(foreign, false, &reason), L"");
    EXPECT_NE(reason.find(L"not a setup log"), std::wstring::npos) << ToUtf8(reason);
    RunLog::Line(L"must go nowhere");
    EXPECT_EQ(ReadBytes(foreign), "[boot]\r\nshell=explorer.exe\r\n");

    // A second name of an existing file (a hard link planted at the log's path), even of a log.
    const std::wstring log = folder / L"old.log";
    ASSERT_EQ(RunLog::OpenFile(log, false, nullptr), log);
    RunLog::Close();
    const std::wstring planted = folder / L"planted.log";
    ASSERT_TRUE(CreateHardLinkW(planted.c_str(), log.c_str(), nullptr));
    EXPECT_EQ(RunLog::OpenFile(planted, false, &reason), L"");
    EXPECT_NE(reason.find(L"more than one name"), std::wstring::npos) << ToUtf8(reason);

    // A folder's own log rule makes new files only.
    EXPECT_EQ(RunLog::OpenFile(log, true, &reason), L"");
    EXPECT_EQ(RunLog::OpenFile(folder / L"new.log", true, nullptr), folder / L"new.log");
    RunLog::Close();
}

TEST(RunLogFile, ALogInTheTemporaryFolderNeverReusesAName) {
    TempFolder folder;
    ScopedEnvironment tmp(L"TMP", folder.Path());
    ScopedEnvironment temp(L"TEMP", folder.Path());
    const std::wstring first = RunLog::Open(L"");
    RunLog::Close();
    const std::wstring second = RunLog::Open(L"");
    RunLog::Close();
    EXPECT_EQ(first.rfind(folder / L"Setup Log ", 0), 0u) << ToUtf8(first);
    EXPECT_NE(first, second);
    EXPECT_TRUE(FileExists(first) && FileExists(second));
}
