// The uninstaller end to end in a fresh Windows: a silent installation, then the uninstall
// entry's command with "/VERYSILENT", waited for. The machine must be as it was before the
// installation except for what the user made. Each test starts from and leaves the machine as
// it was before the first one, so they run in any order.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <map>
#include <set>

#include "E2eRuns.h"
#include "TestSupport.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "engine/EngineTestSupport.h"
#include "record/InstallRecord.h"

namespace {

const std::wstring kEntry = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonexa Tonvia";

std::wstring InstallDir() {
    return ProgramFilesFolder() + L"Sonexa\\Tonvia\\";
}

int Install(const std::wstring& setup) {
    EXPECT_TRUE(WaitForUninstallerToEnd()) << "an uninstaller still runs after 30 s";
    return RunAndWait(L"\"" + BinaryPath(setup) + L"\" /VERYSILENT");
}

std::wstring UninstallString() {
    return MachineString(kEntry, L"UninstallString");
}

// The entry's command as a deployment tool runs it: the command as it stands, then the switch.
int Uninstall() {
    const std::wstring command = UninstallString();
    if (command.empty())
        return -3;
    const int code = RunAndWait(command + L" /VERYSILENT");
    // What is left is looked at once the second phase is done too: under Wine its last try at a
    // folder that is not empty leaves the folder unreadable to others for that moment.
    EXPECT_TRUE(WaitForUninstallerToEnd()) << "an uninstaller still runs after 30 s";
    return code;
}

// drive_c as "path" -> size, folders as "path\"; less Wine's own folder, the temporary folders
// and the sample product's own log of what it was asked to do.
using Snapshot = std::map<std::wstring, ULONGLONG>;
void List(const std::wstring& folder, const std::set<std::wstring>& skipped, Snapshot& out) {
    for (const WIN32_FIND_DATAW& entry : FolderEntries(folder)) {
        const std::wstring name = entry.cFileName;
        const bool isFolder = IsFolderEntry(entry);
        const std::wstring path = ToLower(folder + name + (isFolder ? L"\\" : L""));
        if (skipped.count(path))
            continue;
        out[path] = isFolder ? 0 : (ULONGLONG{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow);
        if (isFolder && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            List(folder + name + L"\\", skipped, out);
    }
}

Snapshot DriveC() {
    wchar_t buffer[MAX_PATH] = {};
    GetWindowsDirectoryW(buffer, MAX_PATH);
    std::set<std::wstring> skipped{ToLower(WithTrailingBackslash(buffer))};
    GetTempPathW(MAX_PATH, buffer);
    skipped.insert(ToLower(WithTrailingBackslash(buffer)));
    GetEnvironmentVariableW(L"ALLUSERSPROFILE", buffer, MAX_PATH);
    skipped.insert(ToLower(std::wstring(buffer) + L"\\SampleProductRecord.log"));
    Snapshot out;
    List(L"C:\\", skipped, out);
    return out;
}

// A key with its values and sub-keys as text lines, in the 32-bit view the setup writes.
void DumpKey(HKEY root, const std::wstring& path, std::vector<std::wstring>& out) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return;
    out.push_back(L"[" + path + L"]");
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLength = 512, type = 0;
        BYTE data[4096];
        DWORD size = sizeof(data);
        if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        out.push_back(std::wstring(name) + L"=" + std::to_wstring(type) + L":" +
                      std::wstring(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t)));
    }
    std::vector<std::wstring> subKeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLength = 512;
        if (RegEnumKeyExW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name);
    }
    for (const std::wstring& sub : subKeys)
        DumpKey(root, path + L"\\" + sub, out);
}

std::vector<std::wstring> Registry() {
    std::vector<std::wstring> out;
    DumpKey(HKEY_LOCAL_MACHINE, L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall", out);
    DumpKey(HKEY_LOCAL_MACHINE, L"Software\\Kelvane", out);
    DumpKey(HKEY_CURRENT_USER, L"SoftWare\\Brightmoor", out);
    // The top levels, so that a key left anywhere below Software shows.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        UniqueRegKey key;
        RegOpenKeyExW(root, L"Software", 0, KEY_READ, key.put());
        for (DWORD i = 0; key; ++i) {
            wchar_t name[512];
            DWORD nameLength = 512;
            if (RegEnumKeyExW(key.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            out.push_back(L"Software\\" + std::wstring(name));
        }
    }
    return out;
}

std::string Differences(const Snapshot& before, const Snapshot& after) {
    std::string text;
    for (const auto& [path, size] : before)
        if (!after.count(path))
            text += "gone: " + ToUtf8(path) + "\n";
    for (const auto& [path, size] : after)
        if (!before.count(path))
            text += "added: " + ToUtf8(path) + "\n";
        else if (before.at(path) != size)
            text += "changed: " + ToUtf8(path) + "\n";
    return text;
}

// The machine before anything was installed, taken before the first test.
Snapshot g_before;
std::vector<std::wstring> g_registryBefore;

class MachineBefore : public ::testing::Environment {
public:
    void SetUp() override {
        g_before = DriveC();
        g_registryBefore = Registry();
    }
};
[[maybe_unused]] ::testing::Environment* const g_machineBefore =
    ::testing::AddGlobalTestEnvironment(new MachineBefore);

} // namespace

TEST(Uninstall, SilentRemovalLeavesTheMachineAsItWasExceptTheUsersFiles) {
    ASSERT_FALSE(DirectoryExists(InstallDir()));

    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    const RecordRead record = ReadInstallRecord(InstallDir() + InstallRecordFileName);
    ASSERT_EQ(record.Status, RecordReadStatus::Read);
    size_t files = 0;
    for (const RecordItem& item : record.Record.Items) {
        if (item.Kind != RecordItemKind::File)
            continue;
        ++files;
        const UniqueFile file(CreateFileW((InstallDir() + item.Path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(item.Digest && file) << ToUtf8(item.Path);
        EXPECT_EQ(DigestOf(file.get()).value_or(FileDigest{}).Sha256, item.Digest->Sha256)
            << ToUtf8(item.Path) << ": every file with what was placed";
    }
    EXPECT_GE(files, 10u);
    ASSERT_TRUE(WriteBytes(InstallDir() + L"user notes.txt", "mine")) << GetLastError();
    ASSERT_TRUE(WriteBytes(InstallDir() + L"Docs\\mine.txt", "mine too")) << GetLastError();
    // A product file changed since goes as recorded: the product rewrites its own files.
    ASSERT_TRUE(WriteBytes(InstallDir() + L"Docs\\readme.txt", "edited")) << GetLastError();

    EXPECT_EQ(Uninstall(), 0);

    Snapshot expected = g_before;
    const std::wstring dir = ToLower(InstallDir());
    for (const std::wstring& kept : {dir.substr(0, dir.size() - 7), dir, dir + L"docs\\"})
        expected[kept] = 0;
    expected[dir + L"user notes.txt"] = 4;
    expected[dir + L"docs\\mine.txt"] = 8;
    EXPECT_EQ(Differences(expected, DriveC()), "")
        << "only the user's files and the folders that hold them stay";
    EXPECT_EQ(Registry(), g_registryBefore);

    // What is left of the private copy lies in the temporary folder and goes at restart.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    bool privateFolderPending = false;
    for (const std::wstring& entry : PendingRenames())
        if (Contains(ToLower(entry), ToLower(L"\\??\\" + std::wstring(temp) + L"un_")) &&
            EndsWith(entry, L".tmp|"))
            privateFolderPending = true;
    EXPECT_TRUE(privateFolderPending);

    DeleteTree(ProgramFilesFolder() + L"Sonexa\\");
}

// The uninstaller left in a folder whose installation is gone, as after a removal that kept
// the user's files.
TEST(Uninstall, ASecondRunFindsNothingToRemoveAndChangesNothing) {
    ASSERT_TRUE(ForceDirectories(InstallDir()));
    const std::wstring copy = InstallDir() + L"Uninstaller.exe";
    ASSERT_TRUE(CopyFileW(BinaryPath(L"uninstaller\\Uninstaller.exe").c_str(), copy.c_str(), FALSE));
    const Snapshot before = DriveC();
    EXPECT_EQ(RunAndWait(L"\"" + copy + L"\" /VERYSILENT"), 2);
    EXPECT_EQ(Differences(before, DriveC()), "");
    EXPECT_EQ(Registry(), g_registryBefore);

    DeleteTree(ProgramFilesFolder() + L"Sonexa\\");
    EXPECT_EQ(Differences(g_before, DriveC()), "");
}

TEST(Uninstall, ARunningProductIsStoppedAndRemoved) {
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    const std::wstring product = InstallDir() + L"Tonvia.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + product + L"\"";
    ASSERT_TRUE(CreateProcessW(product.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    const UniqueHandle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "it keeps running";

    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 5000), WAIT_OBJECT_0) << "stopped";
    EXPECT_FALSE(ProcessRuns(L"Tonvia.exe"));
    EXPECT_EQ(Differences(g_before, DriveC()), "") << "nothing is left, not even the installation folder";
    EXPECT_EQ(Registry(), g_registryBefore);
}

TEST(Uninstall, AnUpgradeIsRemovedWithTheFilesOnlyTheOlderVersionHad) {
    ASSERT_EQ(Install(L"tests\\e2e\\setup_old.exe"), 0);
    ASSERT_TRUE(FileExists(InstallDir() + L"OldOnly.txt"));
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    ASSERT_TRUE(FileExists(InstallDir() + L"OldOnly.txt"))
        << "the newer payload lacks it; nothing removes it";
    const RecordRead record = ReadInstallRecord(InstallDir() + InstallRecordFileName);
    ASSERT_EQ(record.Status, RecordReadStatus::Read);
    EXPECT_TRUE(record.Record.Contains({RecordItemKind::File, L"OldOnly.txt", {}, {}})) << "merged";

    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(Differences(g_before, DriveC()), "");
    EXPECT_EQ(Registry(), g_registryBefore);
}

// The record lists what the run wrote, not what lies where the product's links would be: with
// its links straight in the Programs folder the product makes no website link, and another
// program's link of that name there is neither listed nor touched (a record that listed it
// would end the removal with 3, the link refused).
TEST(Uninstall, AnotherProgramsLinkWhereTheProductsWouldLieIsNotInTheRecord) {
    wchar_t programs[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs), S_OK);
    const std::wstring foreign = std::wstring(programs) + L"\\Visit our website.url";
    const std::string bytes = "[InternetShortcut]\r\nURL=http://another.example/\r\n";
    ASSERT_TRUE(WriteBytes(foreign, bytes));

    ASSERT_EQ(Install(L"tests\\e2e\\setup_root_group.exe"), 0);
    const RecordRead record = ReadInstallRecord(InstallDir() + InstallRecordFileName);
    ASSERT_EQ(record.Status, RecordReadStatus::Read);
    EXPECT_FALSE(record.Record.Contains({RecordItemKind::Link, foreign}));
    EXPECT_TRUE(
        record.Record.Contains({RecordItemKind::Link, std::wstring(programs) + L"\\Sonexa Tonvia 7.0.lnk"}));

    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(ReadBytes(foreign), bytes);
    DeleteFileW(foreign.c_str());
    EXPECT_EQ(Differences(g_before, DriveC()), "");
    EXPECT_EQ(Registry(), g_registryBefore);
}

TEST(Uninstall, AnUnreadableRecordRemovesNothing) {
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    const std::wstring recordFile = InstallDir() + InstallRecordFileName;
    const std::string good = ReadBytes(recordFile);
    WriteBytes(recordFile, good.substr(0, good.size() / 2));
    const Snapshot installed = DriveC();
    const std::vector<std::wstring> registry = Registry();

    EXPECT_EQ(Uninstall(), 5);
    EXPECT_EQ(Differences(installed, DriveC()), "");
    EXPECT_EQ(Registry(), registry);

    WriteBytes(recordFile, good);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(Differences(g_before, DriveC()), "");
}

// A removal that has to leave an item ends with 3 and keeps its uninstaller, listed in the
// rewritten record, so that the user can run it again once the obstacle is gone.
TEST(Uninstall, ARemovalThatLeavesAnItemKeepsItsUninstallerForTheNextRun) {
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    // A folder of the user's where a recorded file was: never removed as that file.
    const std::wstring blocked = InstallDir() + L"Docs\\readme.txt";
    ASSERT_TRUE(DeleteFileW(blocked.c_str()));
    ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(blocked + L"\\mine.txt", "mine"));

    EXPECT_EQ(Uninstall(), 3);
    const std::wstring uninstaller = InstallDir() + L"Uninstaller.exe";
    ASSERT_TRUE(FileExists(uninstaller)) << "the program for the later run stays";
    const RecordRead left = ReadInstallRecord(InstallDir() + InstallRecordFileName);
    ASSERT_EQ(left.Status, RecordReadStatus::Read);
    EXPECT_TRUE(left.Record.Contains({RecordItemKind::File, L"Docs\\readme.txt", {}, {}}));
    EXPECT_TRUE(left.Record.Contains({RecordItemKind::File, L"Uninstaller.exe", {}, {}}));

    DeleteTree(blocked + L"\\");
    ASSERT_FALSE(DirectoryExists(blocked));
    EXPECT_EQ(RunAndWait(L"\"" + uninstaller + L"\" /VERYSILENT"), 0) << "the later run removes the rest";
    EXPECT_TRUE(WaitForUninstallerToEnd()) << "an uninstaller still runs after 30 s";
    EXPECT_EQ(Differences(g_before, DriveC()), "");
    EXPECT_EQ(Registry(), g_registryBefore);
}

namespace {

const std::wstring kLegacyEntry =
    L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1C7A20-94B3-4F6D-8A2E-C03D71B96F48}_is1";

// The started process's handle, owned by the WaitForCode that reads its end.
HANDLE Start(const std::wstring& commandLine) {
    return StartProcess(commandLine).release();
}

int WaitForCode(HANDLE process) {
    const UniqueHandle owned(process);
    return WaitForExitCode(process);
}

// "installed" (the record's files, the uninstaller and the entry), "removed" (the machine as
// before the first test), or what lies between.
std::string InstallationState() {
    const std::string removed = Differences(g_before, DriveC());
    if (removed.empty() && Registry() == g_registryBefore)
        return "removed";
    const RecordRead record = ReadInstallRecord(InstallDir() + InstallRecordFileName);
    if (record.Status != RecordReadStatus::Read)
        return "half: no readable record; differences from the machine before:\n" + removed;
    std::string missing;
    for (const RecordItem& item : record.Record.Items)
        if (item.Kind == RecordItemKind::File && !FileExists(InstallDir() + item.Path))
            missing += "missing: " + ToUtf8(item.Path) + "\n";
    if (UninstallString().empty())
        missing += "missing: the uninstall entry\n";
    return missing.empty() ? "installed" : "half:\n" + missing;
}

void RemoveEverything() {
    WaitForUninstallerToEnd();
    if (!UninstallString().empty())
        Uninstall();
    DeleteTree(ProgramFilesFolder() + L"Sonexa\\");
}

// A legacy installation whose uninstaller (the fault helper) waits until it is released: a
// setup that runs it holds the product's lock meanwhile, its work directory made.
class HeldSetup {
public:
    HeldSetup() {
        ForceDirectories(L"C:\\legacy\\");
        CopyFileW(BinaryPath(L"tests\\e2e\\fault_helper.exe").c_str(), kProgram, FALSE);
        DeleteFileW(Started().c_str());
        DeleteFileW(Released().c_str());
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kLegacyEntry.c_str(), L"UninstallString", REG_SZ, kProgram,
                        static_cast<DWORD>((wcslen(kProgram) + 1) * sizeof(wchar_t)));
        setup_ = Start(L"\"" + BinaryPath(L"resources\\setup.exe") + L"\" /VERYSILENT");
        for (int i = 0; i < 3000 && !FileExists(Started()); ++i)
            Sleep(20);
    }
    ~HeldSetup() {
        Release();
        if (setup_)
            WaitForCode(setup_);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kLegacyEntry.c_str());
        DeleteTree(L"C:\\legacy\\");
    }
    bool Reached() const { return FileExists(Started()); }
    void Release() { WriteBytes(Released(), ""); }
    int Code() {
        Release();
        const int code = WaitForCode(setup_);
        setup_ = nullptr;
        return code;
    }

private:
    static constexpr const wchar_t* kProgram = L"C:\\legacy\\unins000.exe";
    static std::wstring Started() { return std::wstring(kProgram) + L".started"; }
    static std::wstring Released() { return std::wstring(kProgram) + L".release"; }
    HANDLE setup_ = nullptr;
};

} // namespace

// One setup or uninstaller of the product at a time: the second one touches nothing and says so
// with its exit code (7), and afterwards the product is wholly there or wholly gone.
TEST(UninstallLock, AnUninstallerDuringASetupTouchesNothing) {
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    {
        HeldSetup setup;
        ASSERT_TRUE(setup.Reached()) << "the setup did not reach its legacy removal";
        const Snapshot before = DriveC();
        EXPECT_EQ(Uninstall(), 7);
        EXPECT_EQ(Differences(before, DriveC()), "");
        EXPECT_EQ(setup.Code(), 0);
    }
    EXPECT_EQ(InstallationState(), "installed");
    RemoveEverything();
}

TEST(UninstallLock, OfTwoUninstallersAtOnceOneRemovesAndTheOtherTouchesNothing) {
    ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
    const std::wstring command = UninstallString() + L" /VERYSILENT";
    const HANDLE first = Start(command);
    const HANDLE second = Start(command);
    std::multiset<int> codes{WaitForCode(first), WaitForCode(second)};
    WaitForUninstallerToEnd();
    EXPECT_EQ(codes, (std::multiset<int>{0, 7}));
    EXPECT_EQ(InstallationState(), "removed");
    RemoveEverything();
}

// The setup is started as soon as the uninstaller's second phase runs, and again the moment the
// command returns (the second phase still deletes the last files and folders then).
TEST(UninstallLock, ASetupDuringTheUninstallersSecondPhaseFindsItLocked) {
    for (const bool whileRemoving : {true, false}) {
        SCOPED_TRACE(whileRemoving ? "during the removal" : "after the command returned");
        ASSERT_EQ(Install(L"resources\\setup.exe"), 0);
        const HANDLE uninstaller = Start(UninstallString() + L" /VERYSILENT");
        int uninstallCode = -1;
        if (whileRemoving) {
            for (int i = 0; i < 1000 && CountProcesses(L"Uninstaller.exe") < 2; ++i)
                Sleep(5);
        } else {
            uninstallCode = WaitForCode(uninstaller);
        }
        const int setupCode = RunAndWait(L"\"" + BinaryPath(L"resources\\setup.exe") + L"\" /VERYSILENT");
        if (whileRemoving)
            uninstallCode = WaitForCode(uninstaller);
        WaitForUninstallerToEnd();
        EXPECT_EQ(uninstallCode, 0);
        const std::string state = InstallationState();
        if (setupCode == 7)
            EXPECT_EQ(state, "removed");
        else
            EXPECT_TRUE(setupCode == 0 && state == "installed") << "setup " << setupCode << ", " << state;
        RemoveEverything();
    }
}
