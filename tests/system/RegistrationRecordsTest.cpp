#include <gtest/gtest.h>

#include <vector>

#include "RecordFile.h"
#include "RegistryRead.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "config/SetupConfig.h"
#include "system/RegistrationRecords.h"

namespace {

const std::wstring Unique = std::to_wstring(GetCurrentProcessId());

// The 64-bit view's path of a key that a 32-bit process writes below HKLM\Software.
std::wstring Wow64Path(const std::wstring& softwarePath) {
    return L"Software\\Wow6432Node" + softwarePath.substr(softwarePath.find(L'\\'));
}

// Where a key under HKLM\Software landed: read in the 32-bit view; on 64-bit Windows it sits
// under Wow6432Node and the 64-bit view lacks it.
void ExpectIn32BitViewOnly(const std::wstring& path) {
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY));
    if (WineKind() == L"win64") {
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Wow64Path(path), KEY_WOW64_64KEY))
            << ToUtf8(Wow64Path(path));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
    }
}

// ---- Legacy installation ----

class LegacyInstallationTest : public ::testing::Test {
protected:
    LegacyInstallationTest() : record(temp / L"record.log") {
        CreateDirectoryW((temp / L"Old Product").c_str(), nullptr);
        uninstaller = temp / L"Old Product\\unins000.exe";
        CopyFileW(BinaryPath(L"tests\\system\\legacyuninstall.exe").c_str(), uninstaller.c_str(), FALSE);
    }

    TempFolder temp;
    RecordFile record;
    ScopedKeyDelete legacyKey{HKEY_LOCAL_MACHINE, LegacyUninstallKey};
    std::wstring uninstaller;
};

TEST_F(LegacyInstallationTest, RunsAnExistingUninstallerSilentlyAndWaitsForIt) {
    struct Case {
        const char* name;
        std::wstring command;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"quoted path", L"\"" + uninstaller + L"\"", true},
        {"bare path", uninstaller, true},
        {"quoted path with an argument", L"\"" + uninstaller + L"\" /LOG", false},
        {"missing file", L"\"" + temp.Path() + L"gone.exe\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(record.Path().c_str());
        SetTextValue(HKEY_LOCAL_MACHINE, LegacyUninstallKey, L"DisplayName", L"Old Tonvia");
        SetTextValue(HKEY_LOCAL_MACHINE, LegacyUninstallKey, L"UninstallString", c.command);
        const DWORD started = ProcessesStarted();
        EXPECT_EQ(RemoveLegacyInstallation(), L"Old Tonvia");
        EXPECT_EQ(ProcessesStarted() - started, c.runs ? 1u : 0u);
        if (c.runs) {
            // Waited for: the uninstaller's line is there as soon as the call returns.
            EXPECT_EQ(record.Lines(), std::vector<std::wstring>{L"legacyuninstall\t/VERYSILENT"});
        } else {
            EXPECT_TRUE(record.Lines().empty());
        }
    }
    // The key is only read.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, LegacyUninstallKey));
}

// A product of its own names its legacy key, or none: the built-in product's legacy uninstaller
// is then never run, even where it is installed.
TEST_F(LegacyInstallationTest, AnotherProductsKeyOrNoneLeavesTheBuiltInLegacyAlone) {
    SetTextValue(HKEY_LOCAL_MACHINE, LegacyUninstallKey, L"DisplayName", L"Old Tonvia");
    SetTextValue(HKEY_LOCAL_MACHINE, LegacyUninstallKey, L"UninstallString", uninstaller);
    const std::wstring own =
        L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SysTest Pebble " + Unique;
    ScopedKeyDelete ownKey(HKEY_LOCAL_MACHINE, own);
    const DWORD started = ProcessesStarted();
    EXPECT_EQ(RemoveLegacyInstallation(L""), L"");
    EXPECT_EQ(RemoveLegacyInstallation(own), L"") << "not installed";
    EXPECT_EQ(ProcessesStarted(), started);
    EXPECT_TRUE(record.Lines().empty());

    SetTextValue(HKEY_LOCAL_MACHINE, own, L"DisplayName", L"Pebble Clock 1.2");
    SetTextValue(HKEY_LOCAL_MACHINE, own, L"UninstallString", L"\"" + uninstaller + L"\"");
    EXPECT_EQ(RemoveLegacyInstallation(own), L"Pebble Clock 1.2");
    EXPECT_EQ(record.Lines(), std::vector<std::wstring>{L"legacyuninstall\t/VERYSILENT"});
}

TEST_F(LegacyInstallationTest, WithoutTheKeyNothingRunsAndTheNameStaysEmpty) {
    EXPECT_EQ(RemoveLegacyInstallation(), L"");
    EXPECT_TRUE(record.Lines().empty());
}

TEST_F(LegacyInstallationTest, AKeyWithoutValuesGivesAnEmptyName) {
    SetTextValue(HKEY_LOCAL_MACHINE, LegacyUninstallKey, L"Other", L"x");
    EXPECT_EQ(RemoveLegacyInstallation(), L"");
}

TEST_F(LegacyInstallationTest, IsLookedUpInThe32BitView) {
    if (WineKind() != L"win64")
        GTEST_SKIP() << "one registry view only";
    const std::wstring path64 = LegacyUninstallKey;
    SetTextValue(HKEY_LOCAL_MACHINE, path64, L"DisplayName", L"Old Tonvia 64", KEY_WOW64_64KEY);
    SetTextValue(HKEY_LOCAL_MACHINE, path64, L"UninstallString", uninstaller, KEY_WOW64_64KEY);
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path64, KEY_WOW64_64KEY));
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path64, KEY_WOW64_32KEY));
    const DWORD started = ProcessesStarted();
    const std::wstring name = RemoveLegacyInstallation();
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path64.c_str(), KEY_WOW64_64KEY, 0);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(ProcessesStarted(), started);
    EXPECT_TRUE(record.Lines().empty());
}

// ---- Uninstall entry ----

class UninstallEntryTest : public ::testing::Test {
protected:
    void WriteConfig(const std::wstring& extraLines) {
        WriteUtf16(config, L"[Setup]\r\nAppID = " + appId + L"\r\n" + extraLines);
        settings.Config = SetupConfig(config);
    }

    TempFolder temp;
    const std::wstring config = temp / L"Config.ini";
    const std::wstring appId = L"SysTest Entry " + Unique;
    const std::wstring keyPath = UninstallKeyPath(appId);
    ScopedKeyDelete entry{HKEY_LOCAL_MACHINE, keyPath};
    RunSettings settings;
};

TEST_F(UninstallEntryTest, ReplacesAnExistingEntryWithExactlyTheElevenValues) {
    SetTextValue(HKEY_LOCAL_MACHINE, keyPath, L"Comments", L"left by someone");
    SetTextValue(HKEY_LOCAL_MACHINE, keyPath + L"\\Sub\\Deeper", L"Old", L"value");
    WriteConfig(L"DisplayIcon = Startup.exe\r\nDisplayName = Sonexa Tonvia 7.0\r\nDisplayVersion = 7.0\r\n"
                L"Publisher =  www.sonexa.com\r\n");
    settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Product\\");
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    WriteUninstallEntry(settings, nullptr);
    GetLocalTime(&after);

    DWORD subKeys = 99;
    std::vector<RegValue> values = ReadValues(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY, &subKeys);
    EXPECT_EQ(subKeys, 0u);
    ASSERT_EQ(values.size(), 11u);
    ASSERT_NE(FindValue(values, L"InstallDate"), nullptr);
    const std::wstring date = FindValue(values, L"InstallDate")->text;
    EXPECT_TRUE(date == FormatInstallDate(before) || date == FormatInstallDate(after)) << ToUtf8(date);
    const std::vector<RegValue> expected = {
        Text(L"DisplayIcon", L"C:\\Apps\\Product\\Startup.exe"),
        Text(L"DisplayName", L"Sonexa Tonvia 7.0"),
        Text(L"DisplayVersion", L"7.0"),
        Text(L"Publisher", L"www.sonexa.com"),
        Text(L"UninstallString", L"\"C:\\Apps\\Product\\Uninstaller.exe\""),
        Text(L"InstallLocation", L"C:\\Apps\\Product\\"),
        Text(L"InstallDate", date),
        Number(L"VersionMajor", 8),
        Number(L"VersionMinor", 6),
        Number(L"NoModify", 1),
        Number(L"NoRepair", 1),
    };
    EXPECT_EQ(values, SortedByName(expected));
    ExpectIn32BitViewOnly(keyPath);
}

TEST_F(UninstallEntryTest, TakesTheUninstallerNameAndDefaultsFromTheConfiguration) {
    struct Case {
        const char* name;
        std::wstring lines;
        bool uninstallCommand;
        std::vector<RegValue> expected; // the values that depend on the case
    };
    const std::wstring folder = temp.Path();
    const std::vector<Case> cases = {
        {"defaults",
         L"",
         true,
         {Text(L"DisplayIcon", folder + L"Startup.exe"), Text(L"DisplayName", L"Tonvia"),
          Text(L"DisplayVersion", L""), Text(L"Publisher", L"VelmoraCo"),
          Text(L"UninstallString", L"\"" + folder + L"Uninstaller.exe\""), Text(L"InstallLocation", folder)}},
        {"uninstaller named",
         L"UninstallDisplayIcon = bin\\Remove.exe\r\nDisplayVersion = 9.1.2\r\n",
         true,
         {Text(L"DisplayIcon", folder + L"Startup.exe"), Text(L"DisplayName", L"Tonvia"),
          Text(L"DisplayVersion", L"9.1.2"), Text(L"Publisher", L"VelmoraCo"),
          Text(L"UninstallString", L"\"" + folder + L"bin\\Remove.exe\""), Text(L"InstallLocation", folder)}},
        {"uninstall command off",
         L"",
         false,
         {Text(L"DisplayIcon", folder + L"Startup.exe"), Text(L"DisplayName", L"Tonvia"),
          Text(L"DisplayVersion", L""), Text(L"Publisher", L"VelmoraCo"), Text(L"InstallLocation", folder)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.lines);
        settings.InstallDir = TestInstallFolder(folder);
        settings.Options.UninstallCommand = c.uninstallCommand;
        WriteUninstallEntry(settings, nullptr);
        std::vector<RegValue> values = ReadValues(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
        std::vector<RegValue> expected = c.expected;
        const RegValue* date = FindValue(values, L"InstallDate");
        ASSERT_NE(date, nullptr);
        expected.push_back(*date);
        for (const RegValue& fixed : {Number(L"VersionMajor", 8), Number(L"VersionMinor", 6),
                                      Number(L"NoModify", 1), Number(L"NoRepair", 1)})
            expected.push_back(fixed);
        EXPECT_EQ(values, SortedByName(expected));
    }
}

// EntryDetails = 1 adds the values that the system's list and deployment tools read; the eleven
// stay as they are. EstimatedSize is the placed bytes in kilobytes, asked for only then.
TEST_F(UninstallEntryTest, DetailsAddTheQuietCommandTheSizeAndTheAddress) {
    const struct {
        const char* name;
        std::wstring lines;
        bool uninstallCommand;
        std::vector<RegValue> added;
        bool sizeAsked;
    } cases[] = {
        {"details",
         L"EntryDetails = 1\r\nURLInfoAbout = https://pebble.example/clock\r\n",
         true,
         {Text(L"QuietUninstallString", L"\"C:\\Apps\\Pebble Clock\\Uninstaller.exe\" /VERYSILENT"),
          Number(L"EstimatedSize", 3), Text(L"URLInfoAbout", L"https://pebble.example/clock")},
         true},
        {"details without an uninstall command",
         L"EntryDetails = 1\r\n",
         false,
         {Number(L"EstimatedSize", 3)},
         true},
        {"only the address",
         L"URLInfoAbout = http://a.example/\r\n",
         true,
         {Text(L"URLInfoAbout", L"http://a.example/")},
         false},
        {"details off", L"EntryDetails = 0\r\nURLInfoAbout =\r\n", true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.lines);
        settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Pebble Clock\\");
        settings.Options.UninstallCommand = c.uninstallCommand;
        bool asked = false;
        WriteUninstallEntry(settings, nullptr, [&] {
            asked = true;
            return uint64_t{2049};
        });
        EXPECT_EQ(asked, c.sizeAsked);
        const std::vector<RegValue> values = ReadValues(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
        EXPECT_EQ(values.size(), (c.uninstallCommand ? 11u : 10u) + c.added.size());
        for (const RegValue& value : c.added) {
            const RegValue* found = FindValue(values, value.name.c_str());
            ASSERT_NE(found, nullptr) << ToUtf8(value.name);
            EXPECT_EQ(*found, value);
        }
        ASSERT_NE(FindValue(values, L"NoRepair"), nullptr);
        EXPECT_EQ(*FindValue(values, L"VersionMajor"), Number(L"VersionMajor", 8));
    }
}

TEST(EstimatedSize, IsKilobytesRoundedUp) {
    const struct {
        uint64_t bytes;
        DWORD kilobytes;
    } cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {0xFFFFFFFFull * 1024, 0xFFFFFFFFu}, {~0ull, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimatedKilobytes(c.bytes), c.kilobytes) << c.bytes;
}

// The shell and deployment tools run UninstallString as a command line: in a folder with blanks
// its program must still be the whole path, not "C:\Program" with the rest as arguments.
TEST_F(UninstallEntryTest, TheUninstallCommandNamesTheWholePathInAFolderWithBlanks) {
    WriteConfig(L"");
    settings.InstallDir = TestInstallFolder(L"C:\\Program Files\\Sonexa Apps\\Tonvia\\");
    WriteUninstallEntry(settings, nullptr);
    const std::vector<RegValue> values = ReadValues(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
    const RegValue* command = FindValue(values, L"UninstallString");
    ASSERT_NE(command, nullptr);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command->text.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    const UniqueLocalMemory owner(arguments);
    const std::wstring program = arguments[0];
    EXPECT_EQ(count, 1);
    EXPECT_EQ(program, L"C:\\Program Files\\Sonexa Apps\\Tonvia\\Uninstaller.exe");
}

TEST_F(UninstallEntryTest, AnAppIdWithoutANameOfItsOwnLeavesTheOtherEntriesAlone) {
    const std::wstring uninstallKey = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::wstring sibling = uninstallKey + L"\\SysTest Other Program " + Unique;
    ScopedKeyDelete siblingCleanup(HKEY_LOCAL_MACHINE, sibling);
    for (const wchar_t* value : {L"", L"\\", L"\\\\"}) {
        SCOPED_TRACE(ToUtf8(value));
        SetTextValue(HKEY_LOCAL_MACHINE, sibling, L"DisplayName", L"Other Program");
        WriteUtf16(config, std::wstring(L"[Setup]\r\nAppID = ") + value + L"\r\nDisplayName = Tonvia\r\n");
        settings.Config = SetupConfig(config);
        settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Product\\");
        WriteUninstallEntry(settings, nullptr);
        EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, sibling, KEY_WOW64_32KEY),
                  std::vector<RegValue>{Text(L"DisplayName", L"Other Program")});
        EXPECT_EQ(FindValue(ReadValues(HKEY_LOCAL_MACHINE, uninstallKey, KEY_WOW64_32KEY), L"DisplayName"),
                  nullptr);
    }
}

// The entry the setup writes is the one the next setup of the same AppID finds its folder in.
TEST_F(UninstallEntryTest, TheNextSetupFindsTheFolderAndVersionTheEntryNames) {
    WriteConfig(L"DisplayVersion = 1.3\r\n");
    settings.InstallDir = TestInstallFolder(temp.Path());
    WriteUninstallEntry(settings, nullptr);
    const std::optional<ExistingInstallation> found = FindExistingInstallation(appId);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Folder, temp.Path());
    EXPECT_EQ(found->DisplayVersion, L"1.3");

    const struct {
        const char* name;
        std::wstring location;
    } gone[] = {
        {"a folder that is not there", temp / L"removed\\"},
        {"a relative folder", L"Apps\\Pebble Clock\\"},
        {"no folder", L""},
        {"a file", config},
    };
    for (const auto& c : gone) {
        SetTextValue(HKEY_LOCAL_MACHINE, keyPath, L"InstallLocation", c.location);
        EXPECT_FALSE(FindExistingInstallation(appId).has_value()) << c.name;
    }
    SetTextValue(HKEY_LOCAL_MACHINE, keyPath, L"InstallLocation", WithoutTrailingBackslash(temp.Path()));
    ASSERT_TRUE(FindExistingInstallation(appId).has_value());
    EXPECT_EQ(FindExistingInstallation(appId)->Folder, temp.Path()) << "with its trailing backslash";
    EXPECT_FALSE(FindExistingInstallation(appId + L" other").has_value());
    EXPECT_FALSE(FindExistingInstallation(L"").has_value()) << "the Uninstall key itself is no entry";
}

TEST(VersionOrder, ComparesNumberByNumber) {
    const struct {
        const wchar_t* offered;
        const wchar_t* installed;
        bool older;
    } cases[] = {
        {L"1.2", L"1.3", true},        {L"1.3", L"1.3", false},  {L"1.3", L"1.2", false},
        {L"2.9", L"2.10", true},       {L"2.10", L"2.9", false}, {L"1.3", L"1.3.0.0", false},
        {L"1.3", L"1.3.1", true},      {L"7", L"6.99", false},   {L"1.2-beta", L"1.3", true},
        {L"", L"1.3", false},          {L"1.3", L"", false},     {L"beta", L"1.3", false},
        {L"1.3", L"version 2", false}, {L" 1.2", L"1.3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOlderVersion(c.offered, c.installed), c.older)
            << ToUtf8(c.offered) << " over " << ToUtf8(c.installed);
}

TEST_F(UninstallEntryTest, VersionNumbersComeFromTheProductsKeys) {
    WriteConfig(L"VersionMajor = 1\r\nVersionMinor = 3\r\n");
    settings.InstallDir = TestInstallFolder(temp.Path());
    settings.Names = ReadProductNames(settings.Config);
    WriteUninstallEntry(settings, nullptr);
    const std::vector<RegValue> values = ReadValues(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
    ASSERT_NE(FindValue(values, L"VersionMajor"), nullptr);
    EXPECT_EQ(*FindValue(values, L"VersionMajor"), Number(L"VersionMajor", 1));
    EXPECT_EQ(*FindValue(values, L"VersionMinor"), Number(L"VersionMinor", 3));
}

TEST(InstallDate, IsYearMonthDayInEightDigits) {
    SYSTEMTIME date{};
    date.wYear = 2024;
    date.wMonth = 3;
    date.wDay = 5;
    EXPECT_EQ(FormatInstallDate(date), L"20240305");
    date = {};
    date.wYear = 1999;
    date.wMonth = 12;
    date.wDay = 31;
    EXPECT_EQ(FormatInstallDate(date), L"19991231");
}

// ---- Application-path key ----

TEST(AppPathKey, WritesPathAndKeepsOtherValues) {
    const std::wstring vendor = L"SysTestVendor" + Unique;
    const std::wstring path = L"Software\\" + vendor + L"\\Tonvia";
    ScopedKeyDelete cleanup(HKEY_LOCAL_MACHINE, L"Software\\" + vendor);
    SetTextValue(HKEY_LOCAL_MACHINE, path, L"Keep", L"mine");
    RunSettings settings;
    settings.OtherKeyPath = vendor + L"\\Tonvia";
    settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Product\\");
    WriteAppPathKey(settings, nullptr);
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY),
              (std::vector<RegValue>{Text(L"Keep", L"mine"), Text(L"Path", L"C:\\Apps\\Product\\")}));
    ExpectIn32BitViewOnly(path);
}

TEST(AppPathKey, IsCreatedWithItsMissingLevels) {
    const std::wstring vendor = L"SysTestVendor" + Unique + L"b";
    const std::wstring path = L"Software\\" + vendor + L"\\Deep\\Tonvia";
    ScopedKeyDelete cleanup(HKEY_LOCAL_MACHINE, L"Software\\" + vendor);
    RunSettings settings;
    settings.OtherKeyPath = vendor + L"\\Deep\\Tonvia";
    settings.InstallDir = TestInstallFolder(L"D:\\Product\\");
    WriteAppPathKey(settings, nullptr);
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY),
              std::vector<RegValue>{Text(L"Path", L"D:\\Product\\")});
}

TEST(AppPathKey, NothingIsWrittenForAnEmptyOtherKeyPath) {
    RunSettings settings;
    settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Product\\");
    WriteAppPathKey(settings, nullptr);
    for (const RegValue& value : ReadValues(HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_32KEY))
        EXPECT_NE(value.name, L"Path");
}

TEST(AppPathKey, AKeyThatCannotBeMadeRaisesTheError) {
    RunSettings settings;
    settings.OtherKeyPath =
        L"SysTestVendor" + Unique + L"\\" + std::wstring(300, L'k'); // beyond a key name's limit
    settings.InstallDir = TestInstallFolder(L"C:\\Apps\\Product\\");
    EXPECT_THROW(WriteAppPathKey(settings, nullptr), SetupError);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\SysTestVendor" + Unique).c_str());
}

// ---- Vendor values ----

TEST(VendorValues, GoBelowTheVersionKeyOfTheCurrentUser) {
    EXPECT_EQ(VendorKeyPath(L"7.0"), L"SoftWare\\Brightmoor\\7.0\\");
    const std::wstring version = L"7.0-systest" + Unique;
    const std::wstring path = L"SoftWare\\Brightmoor\\" + version;
    ScopedKeyDelete cleanup(HKEY_CURRENT_USER, path);
    RunSettings settings;
    settings.Version = version;
    WriteUserSSI(settings);
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, path), std::vector<RegValue>{Number(L"UserSSI", 0)});
    WriteReportIUN(settings, nullptr);
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, path),
              SortedByName({Number(L"UserSSI", 0), Number(L"ReportIUN", 0)}));
    RegDeleteKeyW(HKEY_CURRENT_USER, L"SoftWare\\Brightmoor"); // only when no other version is left
}

// ---- Channel settings and installed copies ----

class InstallFolderTest : public ::testing::Test {
protected:
    InstallFolderTest() {
        settings.InstallDir = TestInstallFolder(temp.Path());
        settings.SoftID = L"108";
    }
    std::wstring Ini(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
        return ReadIniValue(temp / file, section, key, L"<missing>");
    }

    TempFolder temp;
    RunSettings settings;
};

TEST_F(InstallFolderTest, ChannelSettingsCreateNoFile) {
    settings.Channel = L"360";
    WriteChannelSettings(settings, nullptr);
    for (const wchar_t* name : {L"setting.ini", L"downsource.ini", L"Setup.dat"})
        EXPECT_FALSE(FileExists(temp / name)) << ToUtf8(name);
}

TEST_F(InstallFolderTest, ChannelSettingsUpdateTheFilesInPlace) {
    for (const wchar_t* channel : {L"qq", L"360"}) {
        SCOPED_TRACE(ToUtf8(channel));
        WriteBytes(temp / L"setting.ini",
                   "; the product's "
                   "settings\r\n[setting]\r\ncustomver=none\r\nvolume=80\r\n[other]\r\nkey=value\r\n");
        WriteBytes(temp / L"downsource.ini", "[infotip]\r\ndownsource=none\r\n");
        WriteUtf16(temp / L"Setup.dat", L"[Setup]\r\nDisplayName=Sonexa Tonvia 7.0\r\ndownfrom=360\r\n");
        settings.Channel = channel;
        WriteChannelSettings(settings, nullptr);

        EXPECT_EQ(Ini(L"setting.ini", L"setting", L"customver"), channel);
        EXPECT_EQ(Ini(L"setting.ini", L"setting", L"downfrom"), channel);
        EXPECT_EQ(Ini(L"setting.ini", L"setting", L"sid"), L"108");
        EXPECT_EQ(Ini(L"setting.ini", L"setting", L"setupexename"), L"system_records_tests.exe");
        EXPECT_EQ(Ini(L"setting.ini", L"setting", L"volume"), L"80");
        EXPECT_EQ(Ini(L"setting.ini", L"other", L"key"), L"value");
        EXPECT_NE(ReadBytes(temp / L"setting.ini").find("; the product's settings"), std::string::npos);
        EXPECT_EQ(Ini(L"downsource.ini", L"infotip", L"downsource"), channel);
        EXPECT_EQ(Ini(L"Setup.dat", L"Setup", L"downfrom"), channel);
        EXPECT_EQ(Ini(L"Setup.dat", L"Setup", L"DisplayName"), L"Sonexa Tonvia 7.0");
    }
}

// The run writes the channel settings twice; the second write finds them in place and leaves
// the files as they are (the same file, not a new one with the same bytes).
TEST_F(InstallFolderTest, ChannelSettingsLeaveAFileThatHoldsThemAlready) {
    const auto identity = [&](const wchar_t* name) {
        const UniqueFile file(CreateFileW((temp / name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        EXPECT_TRUE(file && GetFileInformationByHandle(file.get(), &information)) << ToUtf8(name);
        return (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    };
    WriteBytes(temp / L"setting.ini", "[setting]\r\ncustomver=none\r\n");
    WriteBytes(temp / L"downsource.ini", "[infotip]\r\ndownsource=none\r\n");
    settings.Channel = L"qq";
    const uint64_t before = identity(L"setting.ini");
    WriteChannelSettings(settings, nullptr);
    EXPECT_NE(identity(L"setting.ini"), before) << "a changed file is replaced";
    const uint64_t first[] = {identity(L"setting.ini"), identity(L"downsource.ini")};
    const std::string bytes = ReadBytes(temp / L"setting.ini");
    WriteChannelSettings(settings, nullptr);
    EXPECT_EQ(identity(L"setting.ini"), first[0]);
    EXPECT_EQ(identity(L"downsource.ini"), first[1]);
    EXPECT_EQ(ReadBytes(temp / L"setting.ini"), bytes);

    settings.Channel = L"360"; // another value: replaced again
    WriteChannelSettings(settings, nullptr);
    EXPECT_NE(identity(L"setting.ini"), first[0]);
    EXPECT_EQ(Ini(L"setting.ini", L"setting", L"customver"), L"360");
}

TEST_F(InstallFolderTest, ASettingsFileThatCannotBeWrittenRaisesTheError) {
    for (const wchar_t* name : {L"setting.ini", L"downsource.ini", L"Setup.dat"}) {
        SCOPED_TRACE(ToUtf8(name));
        WriteBytes(temp / name, "[setting]\r\ncustomver=none\r\n");
        // Held open without sharing, as a running program may hold it.
        const UniqueFile held(
            CreateFileW((temp / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        settings.Channel = L"qq";
        EXPECT_THROW(WriteChannelSettings(settings, nullptr), SetupError);
    }
}

TEST_F(InstallFolderTest, InstalledCopiesReplaceWhatWasThere) {
    CreateDirectoryW((temp / L"Lang").c_str(), nullptr);
    WriteBytes(temp / L"Setup.dat", "an older copy that is longer than nothing");
    PlaceInstalledCopies(settings, nullptr);
    EXPECT_EQ(ReadBytes(temp / L"Lang\\install.ini"), ReadBytes(SourcePath(L"resources\\Lang.ini")));
    EXPECT_EQ(ReadBytes(temp / L"Setup.dat"), ReadBytes(SourcePath(L"resources\\Config.ini")));
    EXPECT_EQ(ReadBytes(temp / L"Uninstaller.exe"),
              ReadBytes(SourcePath(L"tests\\system\\UninstallerStandIn.txt")));

    // The last channel write of a run finds the fresh copy.
    settings.Channel = L"qq";
    WriteChannelSettings(settings, nullptr);
    EXPECT_EQ(Ini(L"Setup.dat", L"Setup", L"downfrom"), L"qq");
}

TEST_F(InstallFolderTest, AMissingLangFolderIsMadeAndABlockedOneRaisesTheError) {
    PlaceInstalledCopies(settings, nullptr); // a payload without the folder "Lang"
    EXPECT_EQ(ReadBytes(temp / L"Lang\\install.ini"), ReadBytes(SourcePath(L"resources\\Lang.ini")));

    DeleteTree(temp / L"Lang");
    WriteBytes(temp / L"Lang", "a file where the folder belongs");
    EXPECT_THROW(PlaceInstalledCopies(settings, nullptr), SetupError);
    EXPECT_EQ(ReadBytes(temp / L"Lang"), "a file where the folder belongs");
}

} // namespace
