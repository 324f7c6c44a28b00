#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "engine/EngineTestSupport.h"
#include "journal/InstallJournal.h"
#include "system/SpecialFiles.h"

TEST(SpecialFiles, FirstApplyingRowIsChosen) {
    const struct {
        const wchar_t* item;
        bool exists;
        bool is64;
        const wchar_t* row; // null: none applies
    } cases[] = {
        {L"fernodat.dll", true, false, L"fernodat.dll"},
        {L"fernodat.dll", true, true, nullptr}, // the other word size is left alone
        {L"fernodat64.dll", true, true, L"fernodat64.dll"},
        {L"fernodat64.dll", true, false, nullptr},
        {L"fernovid.dll", true, false, L"fernovid.dll"},
        {L"fernovid64.dll", true, true, L"fernovid64.dll"},
        {L"fernovid64.dll", false, true, nullptr}, // a first installation has nothing to clear
        {L"service.exe", true, false, L"service.exe"},
        {L"service.exe", true, true, L"service.exe"},
        {L"service.exe", false, true, nullptr},
        {L"bin\\service.exe", true, true, nullptr}, // only root items match
        {L"Service.exe", true, true, nullptr},      // the caller lower-cases the path
        {L"tonvia.exe", true, true, nullptr},
    };
    for (const auto& c : cases) {
        const SpecialFileRule* rule = ChooseSpecialFileRule(c.item, c.exists, c.is64);
        if (c.row == nullptr)
            EXPECT_EQ(rule, nullptr) << ToUtf8(c.item);
        else
            EXPECT_TRUE(rule != nullptr && rule->ItemName == c.row) << ToUtf8(c.item);
    }
    EXPECT_EQ(ChooseSpecialFileRule(L"fernovid64.dll", true, true)->AsidePattern, L"Fernovid_%d.dll");
    EXPECT_EQ(ChooseSpecialFileRule(L"fernodat.dll", true, false)->AsidePattern, L"Fernodat_%d.dll");
    EXPECT_EQ(ChooseSpecialFileRule(L"service.exe", true, false)->AsidePattern, L"service_%d.exe");
    EXPECT_FALSE(ChooseSpecialFileRule(L"service.exe", true, false)->ShellExtension);
}

TEST(SpecialFiles, ShellExtensionsAreNeverCopied) {
    for (const wchar_t* name : {L"fernodat.dll", L"fernodat64.dll", L"fernovid.dll", L"fernovid64.dll"})
        EXPECT_TRUE(IsShellExtensionName(name)) << ToUtf8(name);
    for (const wchar_t* name : {L"service.exe", L"sub\\fernodat.dll", L"fernodat32.dll"})
        EXPECT_FALSE(IsShellExtensionName(name)) << ToUtf8(name);
    EXPECT_EQ(AsideName(L"Fernodat_%d.dll", 12), L"Fernodat_12.dll");
    EXPECT_EQ(UnregisterParameters(L"C:\\Program Files\\P\\fernodat.dll"),
              L"/s /u \"C:\\Program Files\\P\\fernodat.dll\"");
}

// The shell extension of this kind of Windows, loaded as the system holds one: it cannot be
// deleted but can be moved. The first move-aside name is taken.
TEST(SpecialFiles, LoadedShellExtensionIsUnregisteredMovedAsideAndMarkedForRestart) {
    TempFolder folder;
    SampleRecord record(folder);
    const std::wstring root = folder / L"Product\\";
    ForceDirectories(root);
    const bool is64 = Is64BitWindows();
    EXPECT_EQ(is64, WineKind() == L"win64");
    const std::wstring item = is64 ? L"fernodat64.dll" : L"fernodat.dll";
    const std::wstring target = root + item;
    ASSERT_TRUE(CopyFileW(SampleProgram(item).c_str(), target.c_str(), FALSE));
    const std::string oldContent = ReadBytes(target);
    WriteBytes(root + L"Fernodat_0.dll", "an earlier leftover");

    InstallJournal journal(folder / L"Backup\\");
    journal.BeginInstall(TestInstallFolder(root));
    const SpecialFileRule* rule = ChooseSpecialFileRule(item, FileExists(target), is64);
    ASSERT_NE(rule, nullptr);
    {
        UniqueModule held(LoadLibraryW(target.c_str()));
        ASSERT_TRUE(held);
        HandleSpecialFile(*rule, target, root, &journal);
        EXPECT_FALSE(FileExists(target));
        EXPECT_EQ(ReadBytes(root + L"Fernodat_0.dll"), "an earlier leftover");
        EXPECT_EQ(ReadBytes(root + L"Fernodat_1.dll"), oldContent);
        EXPECT_TRUE(PendingDeletionOf(root + L"Fernodat_1.dll"));
    }
    ForgetPendingRenamesBelow(folder.Path());
    // regsvr32 from the system folder ran the library's own unregistration for that path.
    EXPECT_EQ(record.Count(item + L"\tDllUnregisterServer " + target), 1u);

    journal.RollBack();
    EXPECT_EQ(ReadBytes(target), oldContent);
    EXPECT_FALSE(FileExists(root + L"Fernodat_1.dll"));
    EXPECT_EQ(ReadBytes(root + L"Fernodat_0.dll"), "an earlier leftover");
    EXPECT_FALSE(DirectoryExists(folder / L"Backup"));
}

TEST(SpecialFiles, ServiceHeldOpenWithoutSharingStaysAsItIs) {
    TempFolder folder;
    const std::wstring root = folder.Path();
    const std::wstring target = root + L"service.exe";
    WriteBytes(target, "old service");
    const SpecialFileRule* rule = ChooseSpecialFileRule(L"service.exe", true, Is64BitWindows());
    ASSERT_NE(rule, nullptr);
    {
        UniqueFile held(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        InstallJournal journal(folder / L"Backup\\");
        // No backup can be read from it, so nothing is tried: the placement fails instead.
        EXPECT_THROW(HandleSpecialFile(*rule, target, root, &journal), SetupError);
        EXPECT_FALSE(FileExists(root + L"service_0.exe"));
        EXPECT_TRUE(journal.Entries().empty());
        EXPECT_TRUE(journal.RollBack().Complete);
    }
    EXPECT_EQ(ReadBytes(target), "old service");
    EXPECT_FALSE(PendingDeletionOf(root + L"service_0.exe"));
}

TEST(SpecialFiles, FreeServiceIsDeletedAndComesBackOnRollBack) {
    TempFolder folder;
    const std::wstring root = folder / L"Product\\";
    ForceDirectories(root);
    const std::wstring target = root + L"service.exe";
    WriteBytes(target, "old service");
    InstallJournal journal(folder / L"Backup\\");
    journal.BeginInstall(TestInstallFolder(root));
    HandleSpecialFile(*ChooseSpecialFileRule(L"service.exe", true, false), target, root, &journal);
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(root + L"service_0.exe"));
    journal.BeforeChange(target);
    WriteBytes(target, "new service");
    journal.RollBack();
    EXPECT_EQ(ReadBytes(target), "old service");
    EXPECT_EQ(Tree(root).size(), 1u);
}
