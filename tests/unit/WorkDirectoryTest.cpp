#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "TestSupport.h"
#include "app/WorkDirectory.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

TEST(WorkFolder, DriveChoiceFollowsTheFreeSpace) {
    const std::wstring temp = L"C:\\Temp\\";
    const struct {
        const char* name;
        std::map<std::wstring, int32_t> free;
        std::wstring expected;
    } cases[] = {
        {"temp 299, D 300, E 301: E wins", {{temp, 299}, {L"C:", 299}, {L"D:", 300}, {L"E:", 301}}, L"E:\\"},
        {"temp exactly 300 stays", {{temp, 300}, {L"D:", 5000}}, temp},
        {"no drive qualifies", {{temp, 10}, {L"C:", 10}}, temp},
        {"C is tried first", {{temp, 10}, {L"C:", 301}, {L"D:", 9000}}, L"C:\\"},
        {"A and B are never tried", {{temp, 10}, {L"A:", 9000}, {L"B:", 9000}}, temp},
    };
    for (const auto& c : cases) {
        auto query = [&](const std::wstring& path) {
            auto it = c.free.find(path);
            return it == c.free.end() ? 0 : it->second;
        };
        EXPECT_EQ(ChooseWorkFolder(temp, query), c.expected) << c.name;
    }
}

TEST(WorkFolder, FreshDirectoryNamedLikeATempFileWithNothingBesideIt) {
    TempFolder folder;
    const WorkDirectory created = CreateWorkDirectoryIn(folder.Path());
    const std::wstring& work = created.Path;
    ASSERT_TRUE(DirectoryExists(work));
    EXPECT_EQ(work.back(), L'\\');
    const std::wstring leaf = ExtractFileName(work.substr(0, work.size() - 1));
    EXPECT_EQ(leaf.rfind(L"zv_", 0), 0u) << ToUtf8(leaf);
    EXPECT_TRUE(EndsWith(ToLower(leaf), L".tmp")) << ToUtf8(leaf);
    EXPECT_FALSE(FileExists(work.substr(0, work.size() - 1)));

    EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u) << "only the work directory itself";
    EXPECT_NE(CreateWorkDirectoryIn(folder.Path()).Path, work) << "every run gets its own";
}

TEST(WorkFolder, WithoutASystemNameStillANewDirectoryNeverTheFolderItself) {
    TempFolder folder;
    auto noName = [](const std::wstring&) { return std::optional<std::wstring>(); };
    const WorkDirectory first = CreateWorkDirectoryIn(folder.Path(), noName);
    const WorkDirectory second = CreateWorkDirectoryIn(folder.Path(), noName);
    EXPECT_NE(first.Path, folder.Path());
    EXPECT_TRUE(DirectoryExists(first.Path));
    EXPECT_NE(first.Path, second.Path);
    EXPECT_EQ(ExtractFileName(first.Path.substr(0, first.Path.size() - 1)).rfind(L"zv_", 0), 0u);
}

TEST(WorkFolder, NoDirectoryAtAllIsAnError) {
    auto noName = [](const std::wstring&) { return std::optional<std::wstring>(); };
    EXPECT_THROW(CreateWorkDirectoryIn(L"Q:\\no drive\\", noName), SetupError);
}

// A directory that someone made under the name first (here with a file in it) is never adopted.
TEST(WorkFolder, ANameTakenInAdvanceIsNotUsed) {
    TempFolder folder;
    const std::wstring taken = folder / L"zv_1.tmp";
    ForceDirectories(taken + L"\\ExtractFile");
    WriteBytes(taken + L"\\planted.txt", "mine");
    auto takenName = [&](const std::wstring&) { return std::optional<std::wstring>(taken); };
    const WorkDirectory work = CreateWorkDirectoryIn(folder.Path(), takenName);
    EXPECT_NE(ToLower(work.Path), ToLower(taken + L"\\"));
    EXPECT_TRUE(DirectoryExists(work.Path));
    EXPECT_TRUE(Tree(work.Path).empty());
    EXPECT_EQ(ReadBytes(taken + L"\\planted.txt"), "mine");
}

// What a later run may remove of the work directories in a temporary folder: only those of
// runs that are over and that changed nothing.
TEST(WorkFolder, OnlyTheWorkDirectoriesOfRunsThatEndedBeforeTheirJournalAreRemoved) {
    TempFolder folder;
    const auto make = [&](const std::wstring& name) {
        const std::wstring path = folder / name + L"\\";
        ForceDirectories(path + L"ExtractFile");
        WriteBytes(path + L"Config.ini", "staged");
        return path;
    };
    const std::wstring dead = make(L"zv_A1.tmp");
    const std::wstring deadOwner = make(L"zv_A2.tmp");
    WriteBytes(deadOwner + L"Owner", "4294967290 1"); // no such process
    const std::wstring marked = make(L"zv_B1.tmp");
    const std::wstring planned = make(L"zv_B2.tmp");
    WriteBytes(planned + L"Plan.dat", "a plan");
    const std::wstring backups = make(L"zv_B3.tmp");
    ForceDirectories(backups + L"Backup");
    WriteBytes(backups + L"Backup\\0", "the user's only copy");
    const std::wstring discarded = make(L"zv_A3.tmp"); // a completed run's, its backups gone
    ForceDirectories(discarded + L"Backup");
    const std::wstring owned = make(L"zv_B4.tmp");
    RecordWorkDirectoryOwner(owned); // this process, which runs
    EXPECT_TRUE(WorkDirectoryOwnerRuns(owned));
    EXPECT_FALSE(WorkDirectoryOwnerRuns(deadOwner));
    const std::wstring own = make(L"zv_B5.tmp");
    const std::wstring other = make(L"other.tmp");
    const WorkDirectory held = CreateWorkDirectoryIn(folder.Path()); // a run that goes on
    const std::wstring link = folder / L"zv_B6.tmp";
    const std::wstring target = make(L"target");
    CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);

    std::vector<std::wstring> removed =
        RemoveStaleWorkDirectories({folder / L"ZV_B1.TMP"}, own, folder.Path());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::wstring>{dead, deadOwner, discarded}));
    for (const std::wstring& gone : removed)
        EXPECT_FALSE(DirectoryExists(gone)) << ToUtf8(gone);
    for (const std::wstring& kept : {marked, planned, backups, owned, own, other, held.Path, target})
        EXPECT_TRUE(FileExists(kept + L"Config.ini") || DirectoryExists(kept)) << ToUtf8(kept);
    EXPECT_TRUE(FileExists(target + L"Config.ini")) << "never through a link";
}

namespace {

// The work directory's DACL: protected (top only), full access for SYSTEM and Administrators,
// inherited by files and folders below.
void ExpectProtectedDacl(PSECURITY_DESCRIPTOR descriptor, bool top, const std::string& what) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    if (top) {
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << what << ": nothing inherited from above";
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr) << what;
    std::vector<WELL_KNOWN_SID_TYPE> sids;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << what;
        EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS)) << what;
        EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << what;
        if (!top) {
            EXPECT_TRUE(ace->Header.AceFlags & INHERITED_ACE) << what << ": inherited below";
        }
        for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
            BYTE sid[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof(sid);
            CreateWellKnownSid(type, nullptr, sid, &size);
            if (EqualSid(sid, &ace->SidStart))
                sids.push_back(type);
        }
    }
    EXPECT_EQ(sids, (std::vector<WELL_KNOWN_SID_TYPE>{WinLocalSystemSid, WinBuiltinAdministratorsSid}))
        << what;
}

} // namespace

TEST(WorkFolder, TheDescriptorGivenAtCreation) {
    const ProtectedDescriptor descriptor;
    ExpectProtectedDacl(descriptor.get(), true, "the work directory's descriptor");
}

// Read back where the platform keeps descriptors; what Wine does enforce, the sharing of the
// held handle, keeps the directory from being renamed or removed until it is released.
TEST(WorkFolder, ProtectedFromCreationAndHeldAgainstRenaming) {
    TempFolder folder;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const bool readBack = KeepsDescriptors(folder.Path());
    if (!readBack)
        std::printf("this platform does not keep security descriptors: only the one given is checked\n");
    // The temporary folder and a drive root, the fallback when the temporary drive is short.
    for (const std::wstring& parent : {folder.Path(), std::wstring(temp, 3)}) {
        WorkDirectory work = CreateWorkDirectoryIn(parent);
        ForceDirectories(work.Path + L"ExtractFile");
        for (const std::wstring& path : {work.Path, work.Path + L"ExtractFile"}) {
            if (!readBack)
                break;
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, nullptr, nullptr, &descriptor),
                      static_cast<DWORD>(ERROR_SUCCESS));
            ExpectProtectedDacl(descriptor, path == work.Path, ToUtf8(path));
            LocalFree(descriptor);
        }
        const std::wstring moved = parent + L"moved.tmp";
        EXPECT_FALSE(MoveFileW(work.Path.c_str(), moved.c_str())) << "held: cannot be renamed";
        EXPECT_FALSE(RemoveDirectoryW((work.Path + L"ExtractFile").c_str()) &&
                     RemoveDirectoryW(work.Path.c_str()));
        work.Hold.reset();
        DeleteTree(work.Path);
        EXPECT_FALSE(DirectoryExists(work.Path)) << "deleted once released";
        RemoveDirectoryW(moved.c_str());
    }
}
