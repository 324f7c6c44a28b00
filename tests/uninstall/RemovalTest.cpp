// The removal of what a record lists, on real files, links and registry keys in a temporary
// folder and test keys: what the user made stays, a file in use waits for the restart, and
// nothing outside the recorded places is touched whatever the record says.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "Removal.h"
#include "TestSupport.h"
#include "UninstallSession.h"
#include "base/ComPtr.h"
#include "engine/EngineTestSupport.h"
#include "record/RecordTrust.h"

namespace {

// One installation in a temporary folder, with a Programs folder beside it. Placing and recording
// are separate steps: a file placed but not added stands for the user's own, and an item added but
// not placed for one that is already gone. The root is declared first because the two paths after
// it are built from it.
struct Fixture {
    TempFolder root;
    std::wstring dir = root / L"Product\\";
    std::wstring links = root / L"Programs\\";
    InstallRecord record;

    Fixture() {
        CreateDirectoryW(dir.c_str(), nullptr);
        CreateDirectoryW(links.c_str(), nullptr);
        // The folder ends with a backslash, as the record's format demands and as the joined paths
        // in the tests need.
        record.InstallDir = dir;
    }
    // Makes the folders on the way too, and leaves the record as it is.
    void File(const std::wstring& relative, const std::string& bytes = "x") {
        ForceDirectories(ExtractFilePath(dir + relative));
        WriteBytes(dir + relative, bytes);
    }
    // A real shell link at `path` that starts `target`.
    void Link(const std::wstring& path, const std::wstring& target) {
        // Declared before the two pointers, so that it is destroyed after them and COM is still
        // running when they let go of the link.
        const ScopedComInit com;
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        // A failed assertion leaves this helper only; the test that called it is marked as failed
        // but goes on.
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkW, link.put_void())));
        link->SetPath(target.c_str());
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())));
        ASSERT_TRUE(SUCCEEDED(file->Save(path.c_str(), TRUE)));
    }
    void Add(RecordItemKind kind, const std::wstring& path, const std::wstring& root = {},
             const std::wstring& value = {}) {
        record.Add({kind, path, root, value});
    }
    // Writes the record to disk first, as an installation leaves it, and then removes in two
    // steps. The folders come second because they can go only once their contents have, and that
    // step continues with the outcome of the first. Only the fixture's own links folder counts as
    // a Programs folder. A kept file is given by its full path.
    RemovalOutcome Run(const std::wstring& keptFile = {}) {
        WriteInstallRecord(dir + InstallRecordFileName, record);
        RecordRemoval removal(record, RemovalBounds{{links}}, keptFile);
        RemovalOutcome outcome = removal.Run();
        removal.RemoveInstallFolders(outcome);
        return outcome;
    }
};

// The process id keeps test runs at the same time apart and the keys clear of real ones.
std::wstring TestKey(const wchar_t* name) {
    return L"Software\\UninstallTest_" + std::to_wstring(GetCurrentProcessId()) + L"\\" + name;
}

// Makes the key as well if it is not there. The size is in bytes and counts the closing zero: the
// text "0" takes two characters, so four bytes.
void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool KeyThere(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

} // namespace

TEST(Removal, RemovesTheRecordedFilesAndKeepsWhatTheUserMade) {
    Fixture f;
    for (const wchar_t* name :
         {L"Tonvia.exe", L"Docs\\readme.txt", L"Skin\\Default\\skin.ini", L"Lang\\a.ini"})
        f.File(name);
    // Lists one file more than was placed. A file that is already gone must count as removed, not
    // as something left.
    for (const wchar_t* name : {L"Tonvia.exe", L"Docs\\readme.txt", L"Skin\\Default\\skin.ini",
                                L"Lang\\a.ini", L"Gone already.txt"})
        f.Add(RecordItemKind::File, name);
    // "Skin\" is listed before the folder inside it, and both must go, so the removal cannot
    // simply delete folders in the order of the record.
    for (const wchar_t* name : {L"Docs\\", L"Skin\\", L"Skin\\Default\\", L"Lang\\"})
        f.Add(RecordItemKind::Folder, name);
    // Neither of these two is recorded, and nor is the folder "Extra". Each must keep the folders
    // above it, even the recorded ones.
    f.File(L"Docs\\mine.txt", "the user's");
    f.File(L"Lang\\Extra\\mine.ini", "the product's");
    // Windows refuses to delete a read-only file, so the removal has to clear the attribute first.
    SetFileAttributesW((f.dir + L"Tonvia.exe").c_str(), FILE_ATTRIBUTE_READONLY);

    const RemovalOutcome outcome = f.Run();
    // Folders that stay because of somebody's files do not make a removal incomplete.
    EXPECT_TRUE(outcome.Complete());
    EXPECT_FALSE(outcome.RestartNeeded);
    EXPECT_EQ(Tree(f.dir), (std::vector<std::pair<std::wstring, std::string>>{
                               {L"Docs\\", ""},
                               {L"Docs\\mine.txt", "the user's"},
                               {L"Lang\\", ""},
                               {L"Lang\\Extra\\", ""},
                               {L"Lang\\Extra\\mine.ini", "the product's"},
                           }))
        << "the read-only file, the empty folders and the record are gone";
}

// A recorded file goes whatever its content now is: the product rewrites its own files (its
// settings, its updates), and the digests are for what the uninstaller loads or registers.
// A file without a digest (a record of an earlier setup) goes too.
TEST(Removal, ARecordedFileGoesEvenWhenChangedSinceItWasInstalled) {
    const std::string placed = "as placed";
    // "as PLACED" has the nine characters of the placed text, so only its hash differs, while the
    // longer text differs in its size too. With both, neither way of noticing a change may keep a
    // file.
    const struct {
        const wchar_t* name;
        std::string now;
        bool digest;
        bool stays;
    } cases[] = {
        {L"same.txt", placed, true, false},
        {L"same size.txt", "as PLACED", true, false},
        {L"longer.txt", placed + " and more", true, false},
        {L"Docs\\no digest.txt", "anything", false, false},
    };
    Fixture f;
    for (const auto& c : cases) {
        f.File(c.name, c.now);
        // The digest is taken from the text as placed, not from what the file holds now, so it is
        // wrong on purpose for the changed files.
        f.record.Add({RecordItemKind::File,
                      c.name,
                      {},
                      {},
                      c.digest
                          ? std::optional(FileDigest{placed.size(), Sha256Of(placed.data(), placed.size())})
                          : std::nullopt});
    }
    f.Add(RecordItemKind::Folder, L"Docs\\");

    const RemovalOutcome outcome = f.Run();
    EXPECT_TRUE(outcome.Complete());
    std::vector<std::pair<std::wstring, std::string>> expected;
    for (const auto& c : cases)
        if (c.stays)
            expected.emplace_back(c.name, c.now);
    // Tree gives its entries sorted, and the vectors are compared entry by entry. As no case stays
    // at present, the expected list is empty and the folder "Docs" must be gone too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(f.dir), expected);
}

// Builds its own folders instead of using the fixture, because it needs a parent that belongs to
// the installation between the temporary root and the product's folder.
TEST(Removal, AnEmptiedInstallationLeavesNoFolderAndItsEmptyParentsGoToo) {
    TempFolder root;
    const std::wstring parent = root / L"Vendor\\";
    const std::wstring dir = parent + L"Product\\";
    ForceDirectories(dir);
    WriteBytes(dir + L"a.dll", "x");
    InstallRecord record;
    record.InstallDir = dir;
    record.Add({RecordItemKind::Parent, parent, {}, {}});
    record.Add({RecordItemKind::Parent, root.Path(), {}, {}}); // existed before: not empty, stays
    record.Add({RecordItemKind::File, L"a.dll", {}, {}});
    // Keeps the temporary root from being empty. It is recorded as a parent like the other one, so
    // only its content decides that it stays.
    WriteBytes(root / L"other.txt", "another program's");
    // Works from the record in memory; no record file is written here, and there is no Programs
    // folder in the bounds.
    RecordRemoval removal(record, {});
    RemovalOutcome outcome = removal.Run();
    removal.RemoveInstallFolders(outcome);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_FALSE(DirectoryExists(parent));
    EXPECT_TRUE(FileExists(root / L"other.txt"));
}

TEST(Removal, AFileInUseIsDeletedAtRestartAndKeepsItsFolderUntilThen) {
    Fixture f;
    f.File(L"Bin\\held.dll");
    f.Add(RecordItemKind::File, L"Bin\\held.dll");
    f.Add(RecordItemKind::Folder, L"Bin\\");
    const std::wstring held = f.dir + L"Bin\\held.dll";
    // Declared outside the block so that it outlives the handle: the file must be held during the
    // whole run and free again for the cleanup.
    RemovalOutcome outcome;
    {
        // Open without any sharing, as a running program holds its libraries.
        UniqueFile handle(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(handle);
        outcome = f.Run();
    }
    // A deletion put off to the restart counts as done, and the separate flag says that a restart
    // is needed.
    EXPECT_TRUE(outcome.Complete());
    EXPECT_TRUE(outcome.RestartNeeded);
    // Both ways of putting it off are accepted. Either the file could be renamed, and then it is
    // the new name with ".~del0" that is marked, or it could not, and its own name is.
    const bool asideMarked = !FileExists(held) && PendingDeletionOf(held + L".~del0");
    EXPECT_TRUE(asideMarked || PendingDeletionOf(held)) << "moved aside and marked, or marked where it is";
    // A folder can be deleted only when empty, and Windows works through the pending deletions in
    // the order they were asked for, so the folder's has to come after the file's.
    EXPECT_TRUE(PendingDeletionOf(f.dir + L"Bin")) << "its folder follows it at restart";
    EXPECT_TRUE(PendingDeletionOf(f.dir + InstallRecordFileName) ||
                !FileExists(f.dir + InstallRecordFileName));
    // The pending deletions are kept by Windows and would outlast the test, so those for the
    // temporary folder are taken back here.
    ForgetPendingRenamesBelow(f.root.Path());
}

TEST(Removal, ItemsOutsideTheRecordedPlacesAreRefusedAndKeptForALaterRun) {
    Fixture f;
    // The things the record wrongly lists really exist, so that their still being there afterwards
    // shows a refusal and not a mere absence.
    WriteBytes(f.root / L"outside.txt", "not ours");
    WriteBytes(f.root / L"outside.lnk", "not ours");
    WriteBytes(f.links + L"notalink.txt", "not ours");
    WriteBytes(f.root / L"other.exe", "another program");
    // Has to be a real shell link, since the program it starts is what decides about it.
    f.Link(f.links + L"others.lnk", f.root / L"other.exe");
    WriteBytes(f.links + L"others.url", "[InternetShortcut]\r\nURL=http://example.com/\r\n");
    f.File(L"ours.txt");
    // Nine items are listed. One is removed, one is a link that does not exist, and the other
    // seven must be refused.
    f.Add(RecordItemKind::File, L"..\\outside.txt");
    f.Add(RecordItemKind::File, L"ours.txt");
    f.Add(RecordItemKind::Link, f.root / L"outside.lnk");                    // not below a Programs folder
    f.Add(RecordItemKind::Link, f.links + L"notalink.txt");                  // not a link file
    f.Add(RecordItemKind::Link, f.links + L"others.lnk");                    // starts another program
    f.Add(RecordItemKind::Link, f.links + L"others.url");                    // not in the group folder
    f.Add(RecordItemKind::Link, f.root / L"Desktop of another user\\a.lnk"); // not there: nothing to refuse
    f.Add(RecordItemKind::Parent, L"C:\\");                                  // not above the folder's path
    f.Add(RecordItemKind::RegistryKey, L"Software\\Classes", L"HKLM");       // not an uninstall entry

    const RemovalOutcome outcome = f.Run();
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(outcome.Left.size(), 7u);
    EXPECT_TRUE(FileExists(f.links + L"others.lnk"));
    EXPECT_TRUE(FileExists(f.links + L"others.url"));
    EXPECT_EQ(ReadBytes(f.root / L"outside.txt"), "not ours");
    EXPECT_EQ(ReadBytes(f.root / L"outside.lnk"), "not ours");
    EXPECT_EQ(ReadBytes(f.links + L"notalink.txt"), "not ours");
    EXPECT_FALSE(FileExists(f.dir + L"ours.txt"));
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, L"Software\\Classes"));
    // The parser judges the form of a record, not where its items lie: "..\outside.txt" is read
    // back like any other path. The refusal therefore has to come from the removal itself, at
    // every run.
    const RecordRead left = ReadInstallRecord(f.dir + InstallRecordFileName);
    ASSERT_EQ(left.Status, RecordReadStatus::Read) << "the record now lists what is left";
    EXPECT_EQ(left.Record.Items.size(), 7u) << "all but the file removed and the link that is not there";
}

// The uninstaller's own file is removed by its caller at the end, and only after a complete
// removal: a record rewritten with what is left lists it for the later run.
TEST(Removal, TheKeptUninstallerStaysListedWhenItemsAreLeftAndIsNotTouched) {
    Fixture f;
    f.File(L"Uninstaller.exe", "the uninstaller");
    f.File(L"ours.txt");
    f.Add(RecordItemKind::File, L"Uninstaller.exe");
    f.Add(RecordItemKind::File, L"ours.txt");
    // This refused item is what makes the removal incomplete, and only then is a record written
    // again that could list the uninstaller.
    f.Add(RecordItemKind::File, L"..\\outside.txt"); // refused: left for the later run
    f.File(L"Sub\\user.txt");                        // the user's: keeps its folder
    f.Add(RecordItemKind::Folder, L"Sub\\");
    f.Add(RecordItemKind::Folder, L"Gone\\"); // not there: nothing to list

    // The kept file is named by its full path, while the record lists it relative to the folder,
    // so the removal has to match the two.
    const RemovalOutcome outcome = f.Run(f.dir + L"Uninstaller.exe");
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(ReadBytes(f.dir + L"Uninstaller.exe"), "the uninstaller");
    EXPECT_FALSE(FileExists(f.dir + L"ours.txt"));
    const RecordRead left = ReadInstallRecord(f.dir + InstallRecordFileName);
    ASSERT_EQ(left.Status, RecordReadStatus::Read);
    EXPECT_TRUE(left.Record.Contains({RecordItemKind::File, L"Uninstaller.exe", {}, {}}));
    EXPECT_TRUE(left.Record.Contains({RecordItemKind::File, L"..\\outside.txt", {}, {}}));
    // A folder held by a user's file does not make a removal incomplete by itself, as the first
    // test shows, but it is listed when the record is written again for another reason.
    EXPECT_TRUE(left.Record.Contains({RecordItemKind::Folder, L"Sub\\", {}, {}})) << "to go once empty";
    EXPECT_FALSE(left.Record.Contains({RecordItemKind::Folder, L"Gone\\", {}, {}}));
    EXPECT_FALSE(left.Record.Contains({RecordItemKind::File, L"ours.txt", {}, {}}));
}

TEST(Removal, LinksAndTheirGroupFolderGoWhileTheFoldersAreEmpty) {
    Fixture f;
    // Only this inner folder is recorded, not "Sonexa" above it, which has to go all the same once
    // it is empty.
    const std::wstring group = f.links + L"Sonexa\\Tonvia";
    ForceDirectories(group);
    ForceDirectories(f.links + L"Kept\\Group");
    f.File(L"Tonvia.exe");
    f.Link(group + L"\\Sonexa Tonvia 7.0.lnk", f.dir + L"Tonvia.exe");
    // Not a real shortcut, so there is no target to judge it by. It lies in a recorded group
    // folder, unlike the .url file that is refused in the test of outside items.
    WriteBytes(group + L"\\Visit our website.url", "u");
    f.Link(f.links + L"Kept\\Group\\a.lnk", f.dir + L"Tonvia.exe");
    // Not recorded. It stops the climb at "Kept", after the group folder below it has gone.
    WriteBytes(f.links + L"Kept\\users.lnk", "the user's");
    f.Add(RecordItemKind::Link, group + L"\\Sonexa Tonvia 7.0.lnk");
    f.Add(RecordItemKind::Link, group + L"\\Visit our website.url");
    f.Add(RecordItemKind::LinkFolder, group);
    f.Add(RecordItemKind::Link, f.links + L"Kept\\Group\\a.lnk");
    f.Add(RecordItemKind::LinkFolder, f.links + L"Kept\\Group");

    EXPECT_TRUE(f.Run().Complete());
    EXPECT_FALSE(DirectoryExists(f.links + L"Sonexa")) << "the emptied parent goes too";
    EXPECT_FALSE(DirectoryExists(f.links + L"Kept\\Group"));
    EXPECT_TRUE(FileExists(f.links + L"Kept\\users.lnk"));
    EXPECT_TRUE(DirectoryExists(f.links)) << "the Programs folder itself always stays";
}

TEST(Removal, RegistryItemsGoOnlyWhileTheyNameThisInstallation) {
    Fixture f;
    const std::wstring user = TestKey(L"Vendor\\7.0");
    SetText(HKEY_CURRENT_USER, user, L"UserSSI", L"0");
    // Not recorded, so it must stay, and with it the "Vendor" key above both versions.
    SetText(HKEY_CURRENT_USER, TestKey(L"Vendor\\8.0"), L"UserSSI", L"0"); // another version's
    const std::wstring appPath = TestKey(L"AppPath");
    const std::wstring otherAppPath = TestKey(L"OtherAppPath");
    // The two keys differ only in the folder their value names: this installation's or another
    // one. The removal has to read the value before it decides, and the two uninstall entries
    // further down are set up in the same way.
    SetText(HKEY_LOCAL_MACHINE, appPath, L"Path", f.dir);
    SetText(HKEY_LOCAL_MACHINE, otherAppPath, L"Path", L"C:\\Another\\");
    const std::wstring uninstall =
        L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallTest_" +
        std::to_wstring(GetCurrentProcessId());
    const std::wstring otherEntry = uninstall + L"_other";
    SetText(HKEY_LOCAL_MACHINE, uninstall, L"InstallLocation", f.dir);
    // A key with sub-keys cannot be deleted by a plain RegDeleteKeyW, so this one makes the
    // removal take the whole branch.
    SetText(HKEY_LOCAL_MACHINE, uninstall + L"\\Sub", L"x", L"y");
    SetText(HKEY_LOCAL_MACHINE, otherEntry, L"InstallLocation", L"C:\\Another\\");

    f.Add(RecordItemKind::RegistryValue, user, L"HKCU", L"UserSSI");
    f.Add(RecordItemKind::RegistryValue, appPath, L"HKLM", L"Path");
    f.Add(RecordItemKind::RegistryValue, otherAppPath, L"HKLM", L"Path");
    f.Add(RecordItemKind::RegistryKey, uninstall, L"HKLM");
    f.Add(RecordItemKind::RegistryKey, otherEntry, L"HKLM");
    // Never made, so it must count as gone already, and the removal must not create it by looking
    // for it.
    f.Add(RecordItemKind::RegistryKey, uninstall + L"_never_made", L"HKLM");
    const RemovalOutcome outcome = f.Run();

    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, user));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, TestKey(L"Vendor\\8.0")));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, appPath));
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, otherAppPath)) << "names another folder";
    // Checks the sub-key and not the entry, because the entry itself is there again by now, for
    // the reason given below.
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, uninstall + L"\\Sub")) << "with its sub-keys";
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, otherEntry)) << "another installation's entry";
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, uninstall + L"_never_made"));
    // Of the six items only the two that name the other folder are left.
    EXPECT_EQ(outcome.Left.size(), 2u);
    // What was left is rewritten for a later run, which trusts it through the entry: made again
    // with the folder and the record's digest only, and listed to be removed then.
    const RecordRead rewritten = ReadInstallRecord(f.dir + InstallRecordFileName);
    EXPECT_TRUE(rewritten.Record.Contains({RecordItemKind::RegistryKey, uninstall, L"HKLM", {}}));
    // Accepts the record only if its digest is the one kept in the entry, so this shows that the
    // digest was stored for the rewritten file and not for the first one.
    EXPECT_TRUE(IsTrustedRecord(rewritten));
    // With no buffers given, the call only tells whether the value exists, whatever its type.
    EXPECT_NE(RegGetValueW(HKEY_LOCAL_MACHINE, otherEntry.c_str(), RecordDigestValueName, RRF_RT_ANY, nullptr,
                           nullptr, nullptr),
              ERROR_SUCCESS)
        << "not another folder's";
    // The registry outlives the temporary folder, so the test takes away its own keys. A plain
    // delete is enough here, as the entry was made again without sub-keys.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstall.c_str());

    RegDeleteTreeW(HKEY_LOCAL_MACHINE, otherEntry.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, otherEntry.c_str());
    const std::wstring testRoot = L"Software\\UninstallTest_" + std::to_wstring(GetCurrentProcessId());
    // The test made keys under both roots.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        RegDeleteTreeW(root, testRoot.c_str());
        RegDeleteKeyW(root, testRoot.c_str());
    }
}

TEST(Removal, TheEmptiedKeyLevelsGoUpToBelowSoftware) {
    Fixture f;
    const std::wstring testRoot = L"Software\\UninstallTest_" + std::to_wstring(GetCurrentProcessId());
    // The only value on this path, so each level above it is empty once the one below has gone:
    // first "B", then "A", then the test's own key. The climb must end there, below "Software".
    SetText(HKEY_CURRENT_USER, testRoot + L"\\A\\B", L"v", L"1");
    f.Add(RecordItemKind::RegistryValue, testRoot + L"\\A\\B", L"HKCU", L"v");
    EXPECT_TRUE(f.Run().Complete());
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, testRoot));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, L"Software"));
}

TEST(Removal, ProgramFilesAndTheDriveRootAreNeverParentsToRemove) {
    InstallRecord record;
    record.InstallDir = ProgramFilesFolder() + L"Vendor\\Product\\";
    const RemovalBounds bounds;
    // An empty text means that the item may be removed; otherwise it is the reason for refusing.
    // This accepted parent shows that the refusals below are not given to every parent. The
    // question is answered from the paths, with nothing created here.
    EXPECT_EQ(RefusalOf({RecordItemKind::Parent, ProgramFilesFolder() + L"Vendor\\", {}, {}}, record, bounds),
              L"");
    // The first three characters of the Program Files path are the root of its drive, such as
    // "C:\". Both lie above the installation folder, so being above it is not enough to be
    // removed.
    for (const std::wstring& parent : {ProgramFilesFolder(), ProgramFilesFolder().substr(0, 3)})
        EXPECT_NE(RefusalOf({RecordItemKind::Parent, parent, {}, {}}, record, bounds), L"") << ToUtf8(parent);
}

// A product without a process plug-in: a program that runs from the installation folder (here
// under a name the product does not give) is asked to close before anything is removed, and the
// removal then takes the whole folder.
TEST(UninstallSessionPrograms, AProgramRunningFromTheFolderIsClosedBeforeTheRemoval) {
    Fixture f;
    // A copy of a small test program under another name, so that it has to be recognised by the
    // folder it runs from.
    f.File(L"notepad.exe", ReadBytes(BinaryPath(L"tests\\engine\\closeable.exe")));
    f.File(L"readme.txt");
    f.Add(RecordItemKind::File, L"notepad.exe");
    f.Add(RecordItemKind::File, L"readme.txt");
    // Trusted as the setup's own: its digest kept in the uninstall entry it lists.
    const std::wstring entry =
        L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallSessionTest_" +
        std::to_wstring(GetCurrentProcessId());
    // Has to be added before the record is written: the digest is that of the file, and the entry
    // that keeps it must be listed in it.
    f.Add(RecordItemKind::RegistryKey, entry, L"HKLM");
    const std::wstring digest = WriteInstallRecord(f.dir + InstallRecordFileName, f.record);
    ASSERT_EQ(StoreRecordDigest(entry, f.dir, digest, true), ERROR_SUCCESS);
    // Lies beside the product's folder, not in it, so that it does not keep that folder from being
    // removed.
    const std::wstring privateDir = f.root / L"private\\";
    CreateDirectoryW(privateDir.c_str(), nullptr);

    const std::wstring exe = f.dir + L"notepad.exe";
    // CreateProcessW may write into the command line, so it needs a buffer of its own. The quotes
    // keep a path with blanks together.
    std::wstring line = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info));
    // Kept open until the end, because the exit code can be read only through a handle once the
    // process has ended.
    const UniqueHandle process(info.hProcess);
    CloseHandle(info.hThread);

    UninstallSession session(f.dir, privateDir, L"");
    // No value means that the session may go on. This time the session reads the record from the
    // disk itself, which is why the digest had to be stored first.
    ASSERT_EQ(session.Prepare(), std::nullopt) << ToUtf8(session.RefusalNote());
    EXPECT_TRUE(session.ProductRunning()) << "a program of the folder counts as the product running";
    // Has to come before the removal: Windows does not delete the file of a running program, and
    // the folder would then have to wait for a restart.
    session.StopProduct();
    EXPECT_EQ(session.Remove(), UninstallExit::Removed);
    // The exit code is final only after the process has ended, so the test waits for that, for 5 s
    // at most.
    ASSERT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // The program ends with 7 when it is closed through its window, so another code would mean
    // that it ended in some other way.
    EXPECT_EQ(code, 7u) << "closed by its window's close request";
    EXPECT_FALSE(DirectoryExists(f.dir));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, entry));
}
