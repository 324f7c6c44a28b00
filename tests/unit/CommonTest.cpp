#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

#include <map>
#include <vector>

#include "TestSupport.h"
#include "app/RunStart.h"
#include "app/RunSwitches.h"
#include "app/WorkDirectory.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"

TEST(RunSwitches, ChannelComesFromTheWholeProgramPath) {
    const struct {
        const wchar_t* path;
        bool qq;
    } cases[] = {
        {L"C:\\Downloads\\setup_Q.exe", true},
        {L"D:\\my_qfiles\\setup.exe", true}, // the folder counts too
        {L"C:\\Downloads\\setup.exe", false},
        {L"C:\\Downloads\\setupq.exe", false},
    };
    for (const auto& c : cases) {
        RunSettings settings;
        ReadRunSwitches(settings, c.path, {});
        EXPECT_EQ(settings.QqChannel, c.qq) << ToUtf8(c.path);
    }
}

TEST(RunSwitches, SilentOnlyFromTheFirstArgument) {
    const struct {
        std::optional<std::wstring> first;
        bool silent;
    } cases[] = {
        {L"-VERYSILENT", true},  {L"/x-verysilent", true}, {L"-verysilentlater", true},
        {L"/verysilent", false}, {L"-silent", false},      {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSilentArgument(c.first), c.silent) << (c.first ? ToUtf8(*c.first) : "no argument");
}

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

    WIN32_FIND_DATAW entry{};
    int count = 0;
    HANDLE find = FindFirstFileW((folder.Path() + L"*").c_str(), &entry);
    do {
        if (wcscmp(entry.cFileName, L".") && wcscmp(entry.cFileName, L".."))
            ++count;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_EQ(count, 1) << "only the work directory itself";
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

TEST(DeleteTree, MissingPathDoesNothing) {
    TempFolder folder;
    DeleteTree(folder / L"missing");
    EXPECT_TRUE(DirectoryExists(folder.Path()));
}

TEST(DeleteTree, DeletesEverythingWithOrWithoutTrailingBackslash) {
    for (bool trailing : {false, true}) {
        TempFolder folder;
        const std::wstring root = folder / L"tree";
        ForceDirectories(root + L"\\a\\b");
        WriteBytes(root + L"\\top.txt", "x");
        WriteBytes(root + L"\\a\\b\\deep.txt", "y");
        WriteBytes(root + L"\\a\\hidden.txt", "z");
        SetFileAttributesW((root + L"\\a\\hidden.txt").c_str(),
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        DeleteTree(trailing ? root + L"\\" : root);
        EXPECT_FALSE(DirectoryExists(root)) << "trailing backslash: " << trailing;
    }
}

TEST(DeleteTree, ReadOnlyFileStaysWithItsParents) {
    TempFolder folder;
    const std::wstring root = folder / L"tree";
    ForceDirectories(root + L"\\keep\\inner");
    ForceDirectories(root + L"\\gone");
    WriteBytes(root + L"\\keep\\inner\\locked.txt", "x");
    WriteBytes(root + L"\\gone\\free.txt", "y");
    WriteBytes(root + L"\\free.txt", "z");
    const std::wstring locked = root + L"\\keep\\inner\\locked.txt";
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    DeleteTree(root);
    EXPECT_TRUE(FileExists(locked));
    EXPECT_FALSE(DirectoryExists(root + L"\\gone"));
    EXPECT_FALSE(FileExists(root + L"\\free.txt"));
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeleteTree, LinkInsideIsRemovedAndItsTargetKept) {
    TempFolder folder;
    const std::wstring target = folder / L"target";
    ForceDirectories(target);
    WriteBytes(target + L"\\precious.txt", "keep me");
    const std::wstring root = folder / L"tree";
    ForceDirectories(root);
    const std::wstring link = root + L"\\link";
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "this Windows makes no directory links";
    ASSERT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    DeleteTree(root);
    EXPECT_FALSE(DirectoryExists(root));
    EXPECT_EQ(ReadBytes(target + L"\\precious.txt"), "keep me");
}

TEST(FreeSpace, DriveWithoutSpaceInfoCountsAsZero) {
    EXPECT_EQ(FreeMegabytes(L"Q:\\nothing"), 0);
    EXPECT_EQ(FreeMegabytes(L"relative\\path"), 0);
    EXPECT_GT(FreeMegabytes(L"C:\\"), 0);
    EXPECT_EQ(ExtractFileDrive(L"D:\\Apps\\Tonvia"), L"D:");
    EXPECT_EQ(ExtractFileDrive(L"\\\\server\\share\\dir"), L"\\\\server\\share");
}

TEST(Paths, TrailingBackslashAddedOnceAndStrippedExceptFromADriveRoot) {
    struct Case {
        const wchar_t* Path;
        const wchar_t* With;
        const wchar_t* Without;
    };
    const Case cases[] = {
        {L"C:\\Apps", L"C:\\Apps\\", L"C:\\Apps"},
        {L"C:\\Apps\\\\", L"C:\\Apps\\\\", L"C:\\Apps"},
        {L"C:\\", L"C:\\", L"C:\\"},     // a drive root keeps its backslash
        {L"C:\\\\", L"C:\\\\", L"C:\\"}, // down to the root, not below it
        {L"\\\\server\\share\\", L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"Software\\Sonexa\\", L"Software\\Sonexa\\", L"Software\\Sonexa"}, // a registry key
        {L"", L"\\", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithTrailingBackslash(c.Path), c.With) << ToUtf8(c.Path);
        EXPECT_EQ(WithoutTrailingBackslash(c.Path), c.Without) << ToUtf8(c.Path);
    }
}

TEST(ProgramFiles, EndsWithBackslash) {
    const std::wstring folder = ProgramFilesFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_TRUE(DirectoryExists(folder));
    if (WineKind() == L"win64") {
        EXPECT_TRUE(Contains(folder, L"(x86)")) << "a 32-bit process sees the 32-bit Program Files";
    }
}

TEST(RunHidden, ExitCodeOnlyWhenWaiting) {
    const std::wstring program = BinaryPath(L"tests\\unit\\exitwith.exe");
    ASSERT_TRUE(FileExists(program)) << ToUtf8(program);
    EXPECT_EQ(RunHidden(program, L"3", true), 3u);
    EXPECT_EQ(RunHidden(program, L"3", false), 0u);
    EXPECT_EQ(RunHidden(program + L".missing", L"3", true), 0u);
}

// A bare or relative name would be searched for (current folder, the setup program's folder):
// never started, even where a program of that name is found.
TEST(RunHidden, OnlyByFullPath) {
    const std::wstring folder = BinaryPath(L"tests\\unit\\");
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.c_str());
    for (const wchar_t* name : {L"exitwith.exe", L".\\exitwith.exe", L"..\\unit\\exitwith.exe"}) {
        ASSERT_TRUE(FileExists(name));
        EXPECT_EQ(RunHidden(name, L"3", true), 0u) << ToUtf8(name);
    }
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(IsFullPath(L"\\\\server\\share\\x.exe"));
    EXPECT_FALSE(IsFullPath(L"\\\\?\\C:\\x.exe"));
    EXPECT_FALSE(IsFullPath(L"C:x.exe"));
    EXPECT_FALSE(IsFullPath(L"\\x.exe"));
}

TEST(SystemProgramPath, InTheSystemFolder) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(ToLower(SystemProgramPath(L"regsvr32.exe")), ToLower(std::wstring(system) + L"\\regsvr32.exe"));
}

TEST(Is64BitWindows, MatchesThePrefixKind) {
    EXPECT_EQ(Is64BitWindows(), WineKind() == L"win64");
}

TEST(Is64BitWindows, RuleForEachArchitecture) {
    const struct {
        bool hasIsWow64, wow64, hasNative;
        WORD arch;
        bool expected;
    } cases[] = {
        {true, true, true, PROCESSOR_ARCHITECTURE_AMD64, true},
        {true, true, true, PROCESSOR_ARCHITECTURE_IA64, true},
        {true, true, true, 12 /* ARM64 */, false},
        {true, false, true, PROCESSOR_ARCHITECTURE_AMD64, false},
        {false, true, true, PROCESSOR_ARCHITECTURE_AMD64, false},
        {true, true, false, PROCESSOR_ARCHITECTURE_AMD64, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Is64BitWindowsFrom(c.hasIsWow64, c.wow64, c.hasNative, c.arch), c.expected) << c.arch;
}

TEST(Text, FormatOneReplacesOnlyTheFirstTextPlaceholder) {
    EXPECT_EQ(FormatOne(L"%s - Install program", L"Tonvia"), L"Tonvia - Install program");
    EXPECT_EQ(FormatOne(L"no placeholder", L"Tonvia"), L"no placeholder");
    EXPECT_EQ(FormatOne(L"%s and %s", L"A"), L"A and %s");
    EXPECT_EQ(FormatOne(L"%d%% of %s", L"A"), L"%d% of A");
    EXPECT_EQ(FormatOne(L"trailing %", L"A"), L"trailing %");
}
