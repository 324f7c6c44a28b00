// The product's names as configuration keys.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RunLog.h"
#include "app/RunSwitches.h"
#include "config/ProductNames.h"
#include "config/SetupConfig.h"
#include "processes/ProcessStopper.h"

TEST(ProductNameKeys, DefaultsAreTheBuiltInProductsNames) {
    TempFolder folder;
    // The shipped configuration names MainExe (as Tonvia.exe) and none of the other keys.
    const ProductNames shipped = ReadProductNames(SetupConfig(SourcePath(L"resources\\Config.ini")));
    const ProductNames none = ReadProductNames(SetupConfig(folder / L"missing.ini"));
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
    ProductNames names = ReadProductNames(SetupConfig(path));
    EXPECT_EQ(names.MainExe, L"Quill.exe");
    EXPECT_EQ(names.StartProgram, L"bin\\QuillStart.exe");
    EXPECT_EQ(names.PostInstallSwitch, L"") << "empty: no post-install run";
    EXPECT_EQ(names.StopProcesses, std::vector<std::wstring>{L"Quill.exe"})
        << "not the built-in product's helpers";
    EXPECT_EQ(names.VendorKey, L"Software\\Inkwell");

    WriteUtf16(path, L"[Setup]\r\nMainExe=..\\Windows\\x.exe\r\nStartProgram=..\\..\\cmd.exe\r\n"
                     L"ProcessPlugin=C:\\evil.dll\r\nStopProcesses= a.exe ;; bin\\b.exe, c.exe\r\n");
    names = ReadProductNames(SetupConfig(path));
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
    const ProductNames shipped = ReadProductNames(SetupConfig(SourcePath(L"resources\\Config.ini")));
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
        const ProductNames names = ReadProductNames(SetupConfig(path));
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
