// The second sample product, packaged by tools/make-setup as a vendor would, installed silently
// in a fresh Windows: its own names for the main program, the start program, the processes to
// stop and the vendor key are the ones acted on, its uninstaller removes it again, and the
// built programs carry their version resource and icon.
#include <gtest/gtest.h>

#include "LogLines.h"
#include "Record.h"
#include "TestSupport.h"
#include "UninstallLogTexts.h"
#include "app/LogTexts.h"
#include "config/LangTexts.h"

#include <shlobj.h>

namespace {

// The language file the second sample is packaged with: its logs speak its words.
const std::wstring kLang = L"sample\\second\\Lang.ini";

const std::wstring kEntry =
    L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\HarrowWorks.LumenNotes";

std::wstring PackagedSetup() {
    return BinaryPath(L"tests\\packager\\lumen-setup.exe");
}

struct Version {
    std::wstring Fixed; // "a.b.c.d" of the fixed part
    std::wstring FileVersion, ProductVersion, CompanyName, ProductName, FileDescription;
};

Version ReadVersion(const std::wstring& file) {
    Version version;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return version;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
        version.Fixed = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                        std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                        std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                        std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars) && value)
            return std::wstring(value);
        return std::wstring(L"<missing>");
    };
    version.FileVersion = text(L"FileVersion");
    version.ProductVersion = text(L"ProductVersion");
    version.CompanyName = text(L"CompanyName");
    version.ProductName = text(L"ProductName");
    version.FileDescription = text(L"FileDescription");
    return version;
}

int IconCount(const std::wstring& file) {
    return static_cast<int>(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0));
}

int RunAndWait(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return -1;
    UniqueHandle process(info.hProcess);
    CloseHandle(info.hThread);
    if (WaitForSingleObject(info.hProcess, 180000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 99);
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<int>(code);
}

// A program that keeps running until the test ends it.
class Running {
public:
    explicit Running(const std::wstring& exe) {
        std::wstring line = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            process_.reset(info.hProcess);
            CloseHandle(info.hThread);
        }
        const std::string started = ToUtf8(ExtractFileName(exe) + L"\tstarted");
        for (int i = 0;
             i < 250 && Alive() && ReadBytes(SampleRecordPath()).find(started) == std::string::npos; ++i)
            Sleep(20);
    }
    ~Running() {
        if (Alive())
            TerminateProcess(process_.get(), 0);
    }
    bool Alive() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

private:
    UniqueHandle process_;
};

std::wstring RegText(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

DWORD RegNumber(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

} // namespace

TEST(PackagedSetup, CarriesItsVersionResourceAndIcon) {
    const Version packaged = ReadVersion(PackagedSetup());
    EXPECT_EQ(packaged.Fixed, L"2.4.1.0");
    EXPECT_EQ(packaged.FileVersion, L"2.4.1");
    EXPECT_EQ(packaged.ProductVersion, L"2.4.1");
    EXPECT_EQ(packaged.CompanyName, L"Harrow Works");
    EXPECT_EQ(packaged.ProductName, L"Lumen Notes 2.4");
    EXPECT_EQ(packaged.FileDescription, L"Lumen Notes 2.4 Setup");
    EXPECT_GE(IconCount(PackagedSetup()), 1);

    const std::wstring shipped = BinaryPath(L"resources\\setup.exe");
    const Version built = ReadVersion(shipped);
    EXPECT_EQ(built.Fixed, L"7.0.0.0");
    EXPECT_EQ(built.CompanyName, L"www.sonexa.com");
    EXPECT_EQ(built.ProductName, L"Sonexa Tonvia 7.0");
    EXPECT_GE(IconCount(shipped), 1);
}

TEST(PackagedSetup, InstallsSilentlyWithItsOwnNames) {
    TempFolder temp; // the setup's work directory and the record go here, apart from other tests
    ScopedEnvironment tmp(L"TMP", temp.Path());
    ScopedEnvironment tempVariable(L"TEMP", temp.Path());
    ScopedEnvironment record(L"SAMPLE_RECORD", temp / L"record.log");
    const std::wstring dir = ProgramFilesFolder() + L"Harrow Works\\Lumen Notes\\";

    // The product's own helper runs and must be stopped; the built-in product's main program
    // runs too and is none of this product's business.
    Running sync(BinaryPath(L"sample\\second\\product\\LumenSync.exe"));
    Running unrelated(BinaryPath(L"sample\\payload\\Tonvia.exe"));
    ASSERT_TRUE(sync.Alive() && unrelated.Alive());

    // The built-in product's legacy installation is present; this product names no legacy key
    // of its own, so that uninstaller must not run.
    const std::wstring legacyKey = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1C7A20-94B3-"
                                   L"4F6D-8A2E-C03D71B96F48}_is1";
    struct LegacyKey {
        std::wstring path;
        ~LegacyKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()); }
    } legacy{legacyKey};
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, legacyKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring command = L"\"" + BinaryPath(L"tests\\system\\legacyuninstall.exe") + L"\"";
        RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    const std::wstring log = temp / L"lumen.log";
    ASSERT_EQ(RunAndWait(PackagedSetup(), L"/VERYSILENT \"/LOG=" + log + L"\""), 0) << ReadBytes(log);

    for (const wchar_t* name : {L"LumenNotes.exe", L"Lumen.exe", L"LumenSync.exe", L"readme.txt",
                                L"Templates\\blank.note", L"Setup.dat", L"Uninstaller.exe"})
        EXPECT_TRUE(FileExists(dir + name)) << ToUtf8(name);
    EXPECT_EQ(ReadBytes(dir + L"Lang\\install.ini"), ReadBytes(SourcePath(L"sample\\second\\Lang.ini")));

    // The uninstaller it carries is the product's: signed by the vendor's command, with the
    // product's icon and a version resource of its own.
    const std::string uninstallerBytes = ReadBytes(dir + L"Uninstaller.exe");
    const std::string mark = "signed by the stand-in\n";
    EXPECT_TRUE(uninstallerBytes.size() > mark.size() &&
                uninstallerBytes.compare(uninstallerBytes.size() - mark.size(), mark.size(), mark) == 0);
    // Read from a copy of another name: Wine answers for any file named "Uninstaller.exe" with
    // its own built-in program of that name, which has no version resource.
    const std::wstring copy = temp / L"vendor-uninstaller.exe";
    ASSERT_TRUE(CopyFileW((dir + L"Uninstaller.exe").c_str(), copy.c_str(), FALSE));
    const Version uninstallerVersion = ReadVersion(copy);
    EXPECT_EQ(uninstallerVersion.FileDescription, L"Lumen Notes 2.4 Uninstaller");
    EXPECT_EQ(uninstallerVersion.ProductName, L"Lumen Notes 2.4");
    EXPECT_EQ(uninstallerVersion.Fixed, L"2.4.1.0");
    EXPECT_GE(IconCount(copy), 1);

    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"DisplayName"), L"Lumen Notes 2.4");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"DisplayVersion"), L"2.4.1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"Publisher"), L"Harrow Works");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"DisplayIcon"), dir + L"Lumen.exe");
    const std::wstring uninstallCommand = RegText(HKEY_LOCAL_MACHINE, kEntry, L"UninstallString");
    ASSERT_EQ(uninstallCommand, L"\"" + dir + L"Uninstaller.exe\"");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"QuietUninstallString"),
              uninstallCommand + L" /VERYSILENT");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kEntry, L"URLInfoAbout"), L"http://www.example.com/lumen/");
    EXPECT_EQ(RegNumber(HKEY_LOCAL_MACHINE, kEntry, L"VersionMajor"), 2u) << "filled from DisplayVersion";
    EXPECT_EQ(RegNumber(HKEY_LOCAL_MACHINE, kEntry, L"VersionMinor"), 4u);
    // Everything in the folder but the install record, written after the entry, was placed.
    uint64_t placed = 0;
    for (const auto& [path, bytes] : Tree(dir))
        if (ToLower(path) != L"uninstall.dat")
            placed += bytes.size();
    EXPECT_EQ(RegNumber(HKEY_LOCAL_MACHINE, kEntry, L"EstimatedSize"), (placed + 1023) / 1024);
    EXPECT_GT(placed, 0u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Harrow Works\\2.4")) << "the configured vendor key";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"SoftWare\\Brightmoor\\2.4")) << "not the built-in vendor's";

    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop);
    EXPECT_TRUE(FileExists(std::wstring(desktop) + L"\\Lumen Notes 2.4.lnk"));

    const std::string lines = ReadBytes(temp / L"record.log");
    EXPECT_NE(lines.find("LumenNotes.exe\tpost-install --register-file-types"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ISTask.DLL\tKillTask LumenSync.exe"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("KillTask Tonvia.exe"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("legacyuninstall"), std::string::npos)
        << "the built-in product's legacy uninstaller ran";
    EXPECT_FALSE(sync.Alive());
    EXPECT_TRUE(unrelated.Alive()) << "another product's program was stopped";
    EXPECT_TRUE(
        Contains(FromUtf8(ReadBytes(log)),
                 LogLineIn(kLang, LangSection::Install, LogBuiltIn::logOutcome,
                           {LogTextIn(kLang, LangSection::Install, SetupLogBuiltIn::logExit0), L"0"})));

    // Its uninstaller, started as the uninstall entry says, takes it all away again.
    const std::wstring uninstallLog = temp / L"lumen uninstall.log";
    EXPECT_EQ(RunAndWait(uninstallCommand.substr(1, uninstallCommand.size() - 2),
                         L"/VERYSILENT \"/LOG=" + uninstallLog + L"\""),
              0);
    const std::string removalLog = ReadBytes(uninstallLog);
    const auto removalLine = [](const LogKey& key, std::initializer_list<std::wstring_view> parts) {
        return LogLineIn(kLang, LangSection::Uninstall, key, parts);
    };
    for (const std::wstring& line :
         {removalLine(UninstallLogBuiltIn::logFolder, {dir}),
          removalLine(UninstallLogBuiltIn::logRemoveItems, {}),
          removalLine(LogBuiltIn::logOutcome,
                      {LogTextIn(kLang, LangSection::Uninstall, UninstallLogBuiltIn::logExit0), L"0"})})
        EXPECT_NE(removalLog.find(ToUtf8(line)), std::string::npos) << ToUtf8(line) << "\n" << removalLog;
    EXPECT_FALSE(DirectoryExists(dir));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntry));
    EXPECT_FALSE(FileExists(std::wstring(desktop) + L"\\Lumen Notes 2.4.lnk"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Harrow Works\\2.4"));
}
