// The journal against the real file system and registry: each kind of change is undone exactly,
// the ordered entries show what the run changed, a placement that cannot be saved touches
// nothing, and a rollback that cannot restore keeps the backup outside the work directory.
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/InheritedAccess.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "journal/InstallJournal.h"

namespace {

// A test key of its own under HKEY_CURRENT_USER, deleted at the end.
struct TestKey {
    std::wstring Path = L"Software\\SetupJournalTest\\" + std::to_wstring(GetCurrentProcessId());
    ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SetupJournalTest"); }
};

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring GetText(const std::wstring& key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

} // namespace

// Every kind of change of a run, over a machine that held things before: the rollback gives
// back the folders, the files, the group folder's old content, the values and the whole key.
TEST(InstallJournal, EveryKindOfChangeIsUndoneInReverseOrder) {
    TempFolder folder;
    TestKey key;
    const std::wstring product = folder / L"Product\\";
    const std::wstring group = folder / L"Group";
    ForceDirectories(product);
    ForceDirectories(group + L"\\user's own");
    WriteBytes(product + L"setting.ini", "[setting]\r\nvolume=80\r\n");
    WriteBytes(group + L"\\old link.lnk", "old link");
    WriteBytes(group + L"\\user's own\\mine.lnk", "the user's link");
    SetText(key.Path + L"\\Vendor", L"UserSSI", L"old value");
    SetText(key.Path + L"\\Entry", L"DisplayName", L"old entry");
    SetText(key.Path + L"\\Entry\\Sub", L"Deep", L"old deep value");
    const auto filesBefore = Tree(folder / L"");
    ASSERT_EQ(filesBefore.size(), 6u);

    TempFolder work;
    InstallJournal journal(work / L"Backup\\", work / L"kept\\");
    journal.BeginInstall(TestInstallFolder(product));
    ASSERT_TRUE(journal.CreateFolders(product + L"Lang\\deeper"));
    journal.BeforeChange(product + L"Lang\\deeper\\install.ini");
    WriteBytes(product + L"Lang\\deeper\\install.ini", "new");
    journal.BeforeChange(product + L"setting.ini");
    WriteBytes(product + L"setting.ini", "rewritten");
    journal.BeforeChange(product + L"setting.ini"); // a second write keeps the first backup
    WriteBytes(product + L"setting.ini", "rewritten again");
    journal.BeforeFolderReplace(group);
    DeleteTree(group);
    ASSERT_TRUE(journal.CreateFolders(group));
    journal.BeforeChange(group + L"\\new link.lnk");
    WriteBytes(group + L"\\new link.lnk", "new link");
    journal.BeforeRegistryValue(HKEY_CURRENT_USER, key.Path + L"\\Vendor\\", L"UserSSI");
    SetText(key.Path + L"\\Vendor", L"UserSSI", L"new value");
    journal.BeforeRegistryValue(HKEY_CURRENT_USER, key.Path + L"\\Made\\Here", L"Path");
    SetText(key.Path + L"\\Made\\Here", L"Path", L"new");
    journal.BeforeRegistryKeyReplace(HKEY_CURRENT_USER, key.Path + L"\\Entry");
    RegDeleteTreeW(HKEY_CURRENT_USER, (key.Path + L"\\Entry").c_str());
    SetText(key.Path + L"\\Entry", L"DisplayName", L"new entry");

    // The public view: kind, path or key, value and whether it existed, in the order made.
    std::vector<std::wstring> shown;
    for (const JournalEntry& e : journal.Entries())
        shown.push_back(std::to_wstring(static_cast<int>(e.Kind)) + L" " + e.Path + L" " + e.ValueName +
                        L" " + (e.ExistedBefore ? L"old" : L"new"));
    const std::wstring k = key.Path;
    const std::vector<std::wstring> expected = {
        L"0 " + product + L"Lang  new",
        L"0 " + product + L"Lang\\deeper  new",
        L"1 " + product + L"Lang\\deeper\\install.ini  new",
        L"1 " + product + L"setting.ini  old",
        L"3 " + group + L"  old",
        L"0 " + group + L"  new",
        L"1 " + group + L"\\new link.lnk  new",
        L"4 " + k + L"\\Vendor UserSSI old",
        L"5 " + k + L"\\Made  new",
        L"5 " + k + L"\\Made\\Here  new",
        L"4 " + k + L"\\Made\\Here Path new",
        L"5 " + k + L"\\Entry  old",
    };
    EXPECT_EQ(shown, expected);

    const RollbackResult result = journal.RollBack();
    EXPECT_TRUE(result.Complete);
    EXPECT_TRUE(result.KeptFolder.empty());
    EXPECT_EQ(Tree(folder / L""), filesBefore) << "every file and folder as before";
    EXPECT_FALSE(DirectoryExists(work / L"Backup")) << "the backups are gone";
    EXPECT_EQ(GetText(k + L"\\Vendor", L"UserSSI"), L"old value");
    EXPECT_FALSE(KeyExists(k + L"\\Made"));
    EXPECT_EQ(GetText(k + L"\\Entry", L"DisplayName"), L"old entry");
    EXPECT_EQ(GetText(k + L"\\Entry\\Sub", L"Deep"), L"old deep value");
    EXPECT_TRUE(journal.Entries().empty());
}

// A run that ends abruptly (no rollback, the process gone) in the middle of its placement, with
// changes of every kind behind it: its plan alone gives the machine back, and a recovery that
// is itself cut short and run again does no harm.
TEST(InstallJournal, ARunThatEndedAbruptlyIsUndoneFromItsPlanEvenTwice) {
    TempFolder folder;
    TestKey key;
    const std::wstring product = folder / L"Product\\";
    const std::wstring group = folder / L"Group";
    ForceDirectories(product);
    ForceDirectories(group);
    WriteBytes(product + L"replaced.exe", "old program");
    WriteBytes(product + L"not reached.dll", "old library");
    WriteBytes(product + L"in use.exe", "old service");
    WriteBytes(product + L"setting.ini", "[setting]\r\nvolume=80\r\n");
    WriteBytes(group + L"\\old link.lnk", "old link");
    SetText(key.Path + L"\\Vendor", L"ReportIUN", L"old value");
    SetText(key.Path + L"\\Entry\\Sub", L"Deep", L"old deep\tvalue\r\nwith breaks \\ and tabs");
    const auto filesBefore = Tree(folder / L"");

    TempFolder work;
    const std::wstring plan = work / L"Plan.dat";
    {
        InstallJournal journal(work / L"Backup\\", work / L"kept\\");
        journal.BeginInstall(TestInstallFolder(product));
        journal.WriteAheadTo(plan);
        journal.PlanFiles(
            {product + L"replaced.exe", product + L"New\\Deeper\\added.txt", product + L"not reached.dll"});
        journal.BeforeReplace(product + L"replaced.exe");
        WriteBytes(product + L"replaced.exe", "new program");
        ASSERT_TRUE(journal.CreateFolders(product + L"New\\Deeper"));
        journal.BeforeReplace(product + L"New\\Deeper\\added.txt");
        WriteBytes(product + L"New\\Deeper\\added.txt", "added");
        // A file in use moved aside, the run ending right after the move, and a move noted
        // that never came.
        journal.BeforeChange(product + L"in use.exe");
        journal.MovedAside(product + L"in use.exe", product + L"in use.exe.~0");
        ASSERT_TRUE(MoveFileW((product + L"in use.exe").c_str(), (product + L"in use.exe.~0").c_str()));
        WriteBytes(product + L"in use.exe", "new service");
        journal.MovedAside(product + L"not reached.dll", product + L"not reached.dll.~0");
        journal.BeforeChange(product + L"setting.ini");
        WriteBytes(product + L"setting.ini", "rewritten");
        journal.BeforeFolderReplace(group);
        DeleteTree(group);
        ASSERT_TRUE(journal.CreateFolders(group));
        journal.BeforeChange(group + L"\\new link.lnk");
        WriteBytes(group + L"\\new link.lnk", "new link");
        journal.BeforeRegistryValue(HKEY_CURRENT_USER, key.Path + L"\\Vendor", L"ReportIUN");
        SetText(key.Path + L"\\Vendor", L"ReportIUN", L"new value");
        journal.BeforeRegistryValue(HKEY_CURRENT_USER, key.Path + L"\\Made\\Here", L"Path");
        SetText(key.Path + L"\\Made\\Here", L"Path", L"new");
        journal.BeforeRegistryKeyReplace(HKEY_CURRENT_USER, key.Path + L"\\Entry");
        RegDeleteTreeW(HKEY_CURRENT_USER, (key.Path + L"\\Entry").c_str());
        SetText(key.Path + L"\\Entry", L"DisplayName", L"new entry");
        journal.BeforeChange(product + L"setting.ini");
        WriteBytes(product + L"~setting.ini.0123abcd.tmp", "half written"); // a new file not renamed yet
        // The run ends here: nothing of it rolls back.
    }
    const std::wstring copy = work / L"plan copy";
    ASSERT_TRUE(CopyFileW(plan.c_str(), copy.c_str(), FALSE));

    for (const std::wstring& planFile : {plan, copy}) {
        SCOPED_TRACE(planFile == plan ? "recovered" : "recovered again");
        const RollbackResult result = InstallJournal::Recover(planFile, work / L"Backup\\", work / L"kept\\");
        EXPECT_TRUE(result.Complete) << ToUtf8(result.Failures.empty() ? L"" : result.Failures[0].In());
        EXPECT_FALSE(FileExists(planFile)) << "a recovered plan is gone";
        EXPECT_EQ(Tree(folder / L""), filesBefore) << "every file and folder as before";
        EXPECT_FALSE(DirectoryExists(work / L"Backup"));
        EXPECT_EQ(GetText(key.Path + L"\\Vendor", L"ReportIUN"), L"old value");
        EXPECT_FALSE(KeyExists(key.Path + L"\\Made"));
        EXPECT_EQ(GetText(key.Path + L"\\Entry", L"DisplayName"), L"<missing>");
        EXPECT_EQ(GetText(key.Path + L"\\Entry\\Sub", L"Deep"),
                  L"old deep\tvalue\r\nwith breaks \\ and tabs");
    }
}

// The journal makes the installation folder and its missing parents and notes them as its own
// changes: a rollback, a recovery from the plan, and a recovery from a plan of the earlier form
// (the folder's absence and its parents on lines of their own) take them away with everything
// the run left in them, and keep what was there before.
TEST(InstallJournal, TheInstallationFolderIsMadeAndUndoneByTheJournal) {
    enum class End { RolledBack, Recovered, RecoveredFromAnEarlierPlan };
    for (const End end : {End::RolledBack, End::Recovered, End::RecoveredFromAnEarlierPlan}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempFolder folder;
        ForceDirectories(folder / L"Vendor0");
        WriteBytes(folder / L"Vendor0\\kept.txt", "there before");
        const std::wstring vendor = folder / L"Vendor0\\Vendor";
        const std::wstring product = vendor + L"\\Product\\";
        const auto before = Tree(folder / L"");
        TempFolder work;
        const std::wstring plan = work / L"Plan.dat";
        {
            InstallJournal journal(work / L"Backup\\", work / L"kept\\");
            journal.BeginInstall(TestInstallFolder(product));
            journal.WriteAheadTo(plan);
            ASSERT_TRUE(journal.CreateInstallFolder());
            ASSERT_TRUE(DirectoryExists(product));
            journal.BeforeReplace(product + L"Tonvia.exe");
            WriteBytes(product + L"Tonvia.exe", "placed");
            ForceDirectories(product + L"Data");
            WriteBytes(product + L"Data\\made by the product.dat", "not journaled");
            ASSERT_TRUE(journal.CreateFolders(product));
            std::vector<std::wstring> shown;
            for (const JournalEntry& e : journal.Entries())
                shown.push_back(std::to_wstring(static_cast<int>(e.Kind)) + L" " + e.Path +
                                (e.ExistedBefore ? L" old" : L" new"));
            EXPECT_EQ(shown,
                      (std::vector<std::wstring>{L"0 " + vendor + L" new", L"0 " + vendor + L"\\Product new",
                                                 L"1 " + product + L"Tonvia.exe new"}))
                << "made once, and not noted again as in use";
            if (end == End::RolledBack) {
                EXPECT_TRUE(journal.RollBack().Complete);
            }
        }
        if (end == End::RecoveredFromAnEarlierPlan) {
            const auto escaped = [](std::wstring path) {
                for (size_t at = 0; (at = path.find(L'\\', at)) != std::wstring::npos; at += 2)
                    path.insert(at, 1, L'\\');
                return path;
            };
            WriteBytes(plan, ToUtf8(L"I\t" + escaped(product) + L"\t0\nP\t" + escaped(vendor) + L"\nF\t" +
                                    escaped(product + L"Tonvia.exe") + L"\t0\t\n"));
        }
        if (end != End::RolledBack) {
            EXPECT_TRUE(InstallJournal::Recover(plan, work / L"Backup\\", work / L"kept\\").Complete);
        }
        EXPECT_EQ(Tree(folder / L""), before) << "nothing of the run is left";
        EXPECT_FALSE(DirectoryExists(vendor));
    }
}

namespace {

// The words of a language file that names each key, for telling which text went where.
std::wstring KeyNamingWords(const TextKey& key) {
    return L"<" + std::wstring(key.Key) + L"> %s %s";
}

} // namespace

// A file that cannot be put back keeps its backup in a new private folder outside the work
// directory, with a note naming the original, in the words the journal was given (the built-in
// ones without); what could be restored is restored. Where that folder cannot be made, the
// folder holding the work directory takes it.
TEST(InstallJournal, RollbackThatCannotRestoreKeepsTheBackup) {
    for (const bool keepBaseBlocked : {false, true}) {
        SCOPED_TRACE(keepBaseBlocked ? "kept-folder base blocked by a file" : "kept-folder base free");
        TempFolder folder;
        const std::wstring product = folder / L"Product\\";
        ForceDirectories(product);
        WriteBytes(product + L"big user file.dat", "the user's fifty megabytes");
        WriteBytes(product + L"other.txt", "other");
        if (keepBaseBlocked)
            WriteBytes(folder / L"kept", "a file where the folder belongs");
        ForceDirectories(folder / L"temp\\work");
        const TextOfKey words = keepBaseBlocked ? nullptr : &KeyNamingWords;
        InstallJournal journal(folder / L"temp\\work\\Backup\\", folder / L"kept\\", words);
        journal.BeginInstall(TestInstallFolder(product));
        journal.BeforeChange(product + L"big user file.dat");
        WriteBytes(product + L"big user file.dat", "22 bytes of a new file");
        journal.BeforeChange(product + L"other.txt");
        WriteBytes(product + L"other.txt", "changed");

        RollbackResult result;
        {
            UniqueFile held(CreateFileW((product + L"big user file.dat").c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
            result = journal.RollBack();
        }
        EXPECT_FALSE(result.Complete);
        ASSERT_EQ(result.Failures.size(), 1u);
        EXPECT_EQ(result.Failures[0].Key, &SharedFailureBuiltIn::errNotRestored);
        EXPECT_EQ(result.Failures[0].Parts.at(0), product + L"big user file.dat");
        EXPECT_EQ(ReadBytes(product + L"other.txt"), "other");
        const std::wstring base = keepBaseBlocked ? folder / L"temp\\" : folder / L"kept\\";
        ASSERT_EQ(result.KeptFolder.rfind(base + L"Rollback ", 0), 0u) << ToUtf8(result.KeptFolder);
        bool backupKept = false;
        for (const auto& [name, bytes] : Tree(result.KeptFolder))
            backupKept = backupKept || bytes == "the user's fifty megabytes";
        EXPECT_TRUE(backupKept);
        const std::wstring report = FromUtf8(ReadBytes(result.KeptFolder + L"rollback.txt"));
        const std::wstring restored = result.Failures[0].In(words);
        EXPECT_NE(restored.find(product + L"big user file.dat"), std::wstring::npos) << ToUtf8(restored);
        EXPECT_NE(report.find(restored + L"\r\n\t"), std::wstring::npos) << ToUtf8(report);
        EXPECT_NE(report.find(Sentence{&SharedFailureBuiltIn::errReportTitle, {}}.In(words) + L"\r\n"),
                  std::wstring::npos)
            << ToUtf8(report);
        if (words != nullptr) {
            EXPECT_NE(report.find(L"<errReportKept> " + result.KeptFolder), std::wstring::npos)
                << ToUtf8(report);
        }
    }
}

// Outside Program Files the installation folder and the parents the run makes get the access
// of a folder below it from their creation: users may read and run, not write; what lies
// below inherits it.
TEST(InstallJournal, NewInstallationFoldersGetTheAccessOfAProgramFolder) {
    const ProtectedDescriptor given(kProgramFolderAccess);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(given.get(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing of the parent's access";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(given.get(), &present, &dacl, &defaulted) && dacl != nullptr);
    ASSERT_EQ(dacl->AceCount, 3u);
    ACCESS_ALLOWED_ACE* users = nullptr;
    ASSERT_TRUE(GetAce(dacl, 2, reinterpret_cast<void**>(&users)));
    EXPECT_EQ(users->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                             WRITE_DAC | WRITE_OWNER | FILE_WRITE_ATTRIBUTES),
              0u);
    EXPECT_EQ(users->Mask & (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE),
              FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);

    TempFolder folder;
    const std::wstring installDir = folder / L"Vendor\\Product\\";
    InstallJournal journal(folder / L"Backup\\");
    journal.BeginInstall(TestInstallFolder(installDir));
    journal.ProtectNewInstallFolders(kProgramFolderAccess);
    ASSERT_TRUE(journal.CreateFolders(installDir + L"Docs\\"));
    if (!KeepsDescriptors(folder.Path())) {
        std::printf("this platform does not keep security descriptors: only the one given is checked\n");
        return;
    }
    const auto access = [](const std::wstring& path) {
        PSECURITY_DESCRIPTOR read = nullptr;
        GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &read);
        LPWSTR text = nullptr;
        ConvertSecurityDescriptorToStringSecurityDescriptorW(read, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr);
        const std::wstring result = text != nullptr ? text : L"";
        LocalFree(text);
        LocalFree(read);
        return result;
    };
    for (const std::wstring& made : {folder / L"Vendor", installDir})
        EXPECT_EQ(access(made), L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)")
            << ToUtf8(made);
    EXPECT_EQ(access(installDir + L"Docs"),
              L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)");
}
