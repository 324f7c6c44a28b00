// The deployment switches, the run's log and the product's names as configuration keys.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/RunLog.h"
#include "app/RunSwitches.h"
#include "config/ProductNames.h"
#include "processes/ProcessStopper.h"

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

TEST(ProductNameKeys, DefaultsAreTheBuiltInProductsNames) {
    TempFolder folder;
    // The shipped configuration names MainExe (as Tonvia.exe) and none of the other keys.
    const ProductNames shipped = ReadProductNames(SourcePath(L"resources\\Config.ini"));
    const ProductNames none = ReadProductNames(folder / L"missing.ini");
    for (const ProductNames* names : {&shipped, &none}) {
        EXPECT_EQ(names->MainExe, L"Tonvia.exe");
        EXPECT_EQ(names->PostInstallSwitch, L"-serinstall-schinstall");
        EXPECT_EQ(names->StartProgram, L"Startup.exe");
        EXPECT_EQ(names->StopProcesses,
                  (std::vector<std::wstring>{L"notice.exe", L"Tonvia.exe", L"Sub.exe", L"Sub2.exe"}));
        EXPECT_EQ(names->ProcessPlugin, L"ISTask.DLL");
        EXPECT_EQ(names->VendorKey, L"SoftWare\\Brightmoor");
    }
}

TEST(ProductNameKeys, AnotherProductsNamesAndRefusedValues) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    WriteUtf16(path, L"[Setup]\r\nMainExe = Quill.exe\r\nStartProgram=bin\\QuillStart.exe\r\n"
                     L"PostInstallSwitch=\r\nVendorKey=Software\\Inkwell\\\r\n");
    ProductNames names = ReadProductNames(path);
    EXPECT_EQ(names.MainExe, L"Quill.exe");
    EXPECT_EQ(names.StartProgram, L"bin\\QuillStart.exe");
    EXPECT_EQ(names.PostInstallSwitch, L"") << "empty: no post-install run";
    EXPECT_EQ(names.StopProcesses, std::vector<std::wstring>{L"Quill.exe"})
        << "not the built-in product's helpers";
    EXPECT_EQ(names.VendorKey, L"Software\\Inkwell");

    WriteUtf16(path, L"[Setup]\r\nMainExe=..\\Windows\\x.exe\r\nStartProgram=..\\..\\cmd.exe\r\n"
                     L"ProcessPlugin=C:\\evil.dll\r\nStopProcesses= a.exe ;; bin\\b.exe, c.exe\r\n");
    names = ReadProductNames(path);
    EXPECT_EQ(names.MainExe, L"");
    EXPECT_EQ(names.StartProgram, L"");
    EXPECT_EQ(names.ProcessPlugin, L"");
    EXPECT_EQ(names.StopProcesses, (std::vector<std::wstring>{L"a.exe", L"c.exe"}));
}

// The sample product's other names: its legacy installer's key, the channel rule and the entry's
// version numbers, each a key with the built-in value as its default.
TEST(ProductNameKeys, LegacyKeyChannelAndVersionNumbers) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    const ProductNames shipped = ReadProductNames(SourcePath(L"resources\\Config.ini"));
    EXPECT_EQ(shipped.LegacyUninstallKey, L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                          L"{5E1C7A20-94B3-4F6D-8A2E-C03D71B96F48}_is1");
    EXPECT_EQ(shipped.ChannelMarker, L"_q");
    EXPECT_EQ(shipped.MarkedChannel, L"qq");
    EXPECT_EQ(shipped.DefaultChannel, L"360");
    EXPECT_EQ(shipped.VersionMajor, 8u);
    EXPECT_EQ(shipped.VersionMinor, 6u);

    const struct {
        const wchar_t* lines;
        const wchar_t* legacyKey;
        unsigned long major, minor;
    } cases[] = {
        {L"LegacyUninstallKey=\r\n", L"", 8, 6}, // empty: no legacy removal
        {L"LegacyUninstallKey=software\\microsoft\\windows\\currentversion\\uninstall\\Pebble_is1\r\n"
         L"VersionMajor=1\r\nVersionMinor= 3 \r\n",
         L"software\\microsoft\\windows\\currentversion\\uninstall\\Pebble_is1", 1, 3},
        {L"LegacyUninstallKey=SoftWare\\Microsoft\\Windows\\CurrentVersion\\Run\r\nVersionMajor=-1\r\n", L"",
         8, 6},
        {L"LegacyUninstallKey=SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\\r\nVersionMinor="
         L"x\r\n",
         L"", 8, 6},
        {L"LegacyUninstallKey=SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A\\B\r\n"
         L"VersionMajor=4294967296\r\nVersionMinor=4294967295\r\n",
         L"", 8, 4294967295u},
    };
    for (const auto& c : cases) {
        WriteUtf16(path, std::wstring(L"[Setup]\r\n") + c.lines);
        const ProductNames names = ReadProductNames(path);
        EXPECT_EQ(names.LegacyUninstallKey, c.legacyKey) << ToUtf8(c.lines);
        EXPECT_EQ(names.VersionMajor, c.major) << ToUtf8(c.lines);
        EXPECT_EQ(names.VersionMinor, c.minor) << ToUtf8(c.lines);
    }

    EXPECT_TRUE(IsMarkedChannelPath(L"C:\\Downloads\\pebble_BETA.exe", L"_beta"));
    EXPECT_FALSE(IsMarkedChannelPath(L"C:\\Downloads\\setup_q.exe", L""));
    EXPECT_TRUE(IsMarkedChannelPath(L"C:\\Downloads\\setup_q.exe", L"_q"));
}

TEST(ProductNameKeys, StoppingFollowsTheConfiguredNames) {
    ProductNames names;
    names.MainExe = L"Quill.exe";
    names.StopProcesses = {L"helper.exe", L"Tonvia.exe"};
    std::vector<std::string> calls;
    int quillKills = 0;
    const ProcessControl control{
        [&](const char* name) {
            calls.push_back(std::string("running? ") + name);
            return std::string(name) != "helper.exe" && (std::string(name) != "Quill.exe" || quillKills < 2);
        },
        [&](const char* name) {
            calls.push_back(std::string("kill ") + name);
            quillKills += std::string(name) == "Quill.exe";
        },
        [&](DWORD) { calls.push_back("pause"); },
    };
    StopProductProcesses(control, names);
    // The main program, not listed, first with its retries; the others once each, the old main
    // program's name now an ordinary one.
    const std::vector<std::string> expected = {
        "running? Quill.exe", "kill Quill.exe",      "pause",
        "running? Quill.exe", "kill Quill.exe",      "pause",
        "running? Quill.exe", "running? helper.exe", "running? Tonvia.exe",
        "kill Tonvia.exe",
    };
    EXPECT_EQ(calls, expected);
}
