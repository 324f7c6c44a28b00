#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "RecordFile.h"
#include "TestSupport.h"
#include "base/ComPtr.h"
#include "base/FileSystem.h"
#include "system/Shortcuts.h"

namespace {

const std::wstring Unique = std::to_wstring(GetCurrentProcessId());

struct LinkProperties {
    std::wstring target, workingDirectory, description, iconPath;
    int iconIndex = -1;
};

LinkProperties ReadLink(const std::wstring& path) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    LinkProperties p;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.put_void())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
        FAILED(file->Load(path.c_str(), STGM_READ)))
        return p;
    wchar_t text[1024] = {};
    link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
    p.target = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, 1024);
    p.workingDirectory = text;
    text[0] = 0;
    link->GetDescription(text, 1024);
    p.description = text;
    text[0] = 0;
    link->GetIconLocation(text, 1024, &p.iconIndex);
    p.iconPath = text;
    return p;
}

std::vector<std::wstring> FolderContent(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const WIN32_FIND_DATAW& entry : FolderEntries(folder + L"\\"))
        names.push_back(entry.cFileName);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// A product folder with its start program, a configuration file, and the real desktop and
// common Programs folder; whatever the test makes there is removed at the end.
class ShortcutsTest : public ::testing::Test {
protected:
    ShortcutsTest() {
        CreateDirectoryW(install.c_str(), nullptr);
        WriteBytes(install + L"Startup.exe", "stands in for the start program");
        settings.InstallDir = TestInstallFolder(install);
    }
    ~ShortcutsTest() override {
        for (const std::wstring& path : made)
            DeleteFileW(path.c_str());
        DeleteTree(programs + L"\\" + vendor);
    }

    void WriteConfig(const std::wstring& displayName, const std::wstring& groupName,
                     const std::wstring& extra = L"") {
        WriteUtf16(config, L"[Setup]\r\nDisplayIcon = Startup.exe\r\nDisplayName = " + displayName +
                               L"\r\nDefaultGroupName = " + groupName + L"\r\n" + extra);
        settings.Config = SetupConfig(config);
    }
    // Removed at the end: links made outside the test's own group folder.
    std::wstring Made(const std::wstring& path) {
        made.push_back(path);
        return path;
    }

    const ScopedComInit com;
    TempFolder temp;
    const std::wstring install = temp / L"Product Folder\\";
    const std::wstring config = temp / L"Config.ini";
    const std::wstring desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY).value_or(L"");
    const std::wstring programs = SpecialFolder(CSIDL_COMMON_PROGRAMS).value_or(L"");
    const std::wstring vendor = L"SysTest" + Unique; // the group's upper level
    const std::wstring group = programs + L"\\" + vendor + L"\\Tonvia";
    std::vector<std::wstring> made;
    RunSettings settings;
};

TEST_F(ShortcutsTest, MakesTheLinksOfTheShippedProductAndEmptiesOnlyTheLastGroupLevel) {
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(programs.empty());
    WriteConfig(L"Sonexa Tonvia 7.0", vendor + L"\\Tonvia", L"UninstallDisplayIcon = Uninstaller.exe\r\n");
    CopyFileW(SourcePath(L"sample\\files\\sonexa.url").c_str(), (install + L"sonexa.url").c_str(), FALSE);
    ForceDirectories(group + L"\\Added by the user");
    WriteBytes(group + L"\\user link.lnk", "a link the user added");
    ForceDirectories(programs + L"\\" + vendor + L"\\Other");
    WriteBytes(programs + L"\\" + vendor + L"\\Other\\keep.txt", "a sibling group's file");
    const std::wstring desktopLink = Made(desktop + L"\\Sonexa Tonvia 7.0.lnk");

    CreateShortcuts(settings, nullptr);

    const std::wstring startTarget = install + L"Startup.exe";
    for (const std::wstring& path : {desktopLink, group + L"\\Sonexa Tonvia 7.0.lnk"}) {
        SCOPED_TRACE(ToUtf8(path));
        const LinkProperties link = ReadLink(path);
        EXPECT_EQ(link.target, startTarget);
        EXPECT_EQ(link.workingDirectory, install);
        EXPECT_EQ(link.description, L"Sonexa Tonvia 7.0");
        EXPECT_EQ(link.iconPath, startTarget);
        EXPECT_EQ(link.iconIndex, 0);
    }
    EXPECT_EQ(FolderContent(group),
              (std::vector<std::wstring>{L"Sonexa Tonvia 7.0.lnk", L"Uninstall Sonexa Tonvia 7.0.lnk",
                                         L"Visit our website.url"}));
    EXPECT_EQ(ReadBytes(group + L"\\Visit our website.url"), ReadBytes(install + L"sonexa.url"));
    EXPECT_TRUE(FileExists(programs + L"\\" + vendor + L"\\Other\\keep.txt"));

    // The uninstaller is not there yet when the links are made; the link points to it all the same.
    const LinkProperties uninstall = ReadLink(group + L"\\Uninstall Sonexa Tonvia 7.0.lnk");
    EXPECT_EQ(uninstall.target, install + L"Uninstaller.exe");
    EXPECT_EQ(uninstall.workingDirectory, install);
    EXPECT_EQ(uninstall.description, L"Uninstall Sonexa Tonvia 7.0");
    EXPECT_EQ(uninstall.iconPath, install + L"Uninstaller.exe");
    EXPECT_EQ(uninstall.iconIndex, 0);
}

TEST_F(ShortcutsTest, WithoutTheStartTargetNothingHappens) {
    const std::wstring name = L"SysTest Missing " + Unique;
    WriteConfig(name, vendor + L"\\Tonvia");
    DeleteFileW((install + L"Startup.exe").c_str());
    ForceDirectories(group);
    WriteBytes(group + L"\\user link.lnk", "a link the user added");
    settings.LegacyDisplayName = L"SysTest Legacy " + Unique;
    const std::wstring legacyDesktopLink = Made(desktop + L"\\" + settings.LegacyDisplayName + L".lnk");
    WriteBytes(legacyDesktopLink, "legacy");

    CreateShortcuts(settings, nullptr);

    EXPECT_FALSE(FileExists(Made(desktop + L"\\" + name + L".lnk")));
    EXPECT_TRUE(FileExists(legacyDesktopLink));
    EXPECT_EQ(FolderContent(group), std::vector<std::wstring>{L"user link.lnk"});
}

TEST_F(ShortcutsTest, WithoutTheWebsiteSourceOrUninstallerNameTheOtherLinksAreMade) {
    const std::wstring name = L"SysTest Plain " + Unique;
    WriteConfig(name, vendor + L"\\Tonvia");
    Made(desktop + L"\\" + name + L".lnk");

    CreateShortcuts(settings, nullptr);

    EXPECT_EQ(FolderContent(group),
              (std::vector<std::wstring>{name + L".lnk", L"Uninstall " + name + L".lnk"}));
    // No UninstallDisplayIcon: the uninstall link points to the installation folder itself.
    const LinkProperties uninstall = ReadLink(group + L"\\Uninstall " + name + L".lnk");
    EXPECT_EQ(WithoutTrailingBackslash(uninstall.target), WithoutTrailingBackslash(install));
    EXPECT_EQ(uninstall.description, L"Uninstall " + name);
}

TEST_F(ShortcutsTest, RemovesTheLegacyDesktopLinkOnlyWhenItsNameDiffers) {
    struct Case {
        const char* name;
        std::wstring legacyName;
        bool legacyLinkRemains;
    };
    const std::wstring name = L"SysTest Tonvia " + Unique;
    const std::vector<Case> cases = {
        {"different name", L"SysTest Old Tonvia " + Unique, false},
        {"same name apart from case", L"SYSTEST tonvia " + Unique, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(name, vendor + L"\\Tonvia");
        const std::wstring desktopLink = Made(desktop + L"\\" + name + L".lnk");
        const std::wstring legacyDesktopLink = Made(desktop + L"\\" + c.legacyName + L".lnk");
        DeleteFileW(desktopLink.c_str());
        WriteBytes(legacyDesktopLink, "legacy");
        ForceDirectories(group);
        WriteBytes(group + L"\\" + c.legacyName + L".lnk", "legacy");
        settings.LegacyDisplayName = c.legacyName;

        CreateShortcuts(settings, nullptr);

        // The same file when the names differ only in case: the new link stays either way.
        EXPECT_EQ(ReadLink(desktopLink).description, name);
        EXPECT_EQ(FileExists(legacyDesktopLink), c.legacyLinkRemains);
        EXPECT_EQ(ReadLink(group + L"\\" + name + L".lnk").description, name);
        EXPECT_EQ(FolderContent(group).size(), 2u); // the product link and the uninstall link
    }
}

TEST_F(ShortcutsTest, WithoutAGroupOfItsOwnTheLinksGoIntoTheProgramsFolderAndNothingThereIsDeleted) {
    const std::wstring keep = Made(programs + L"\\SysTest Keep " + Unique + L".txt");
    WriteBytes(keep, "another program's entry");
    CopyFileW(SourcePath(L"sample\\files\\sonexa.url").c_str(), (install + L"sonexa.url").c_str(), FALSE);
    for (const std::wstring& groupName :
         {std::wstring(), std::wstring(L"\\"), L"..\\SysTest Out " + Unique}) {
        SCOPED_TRACE(ToUtf8(groupName));
        const std::wstring name = L"SysTest Ungrouped " + Unique;
        WriteConfig(name, groupName);
        Made(desktop + L"\\" + name + L".lnk");
        const std::wstring link = Made(programs + L"\\" + name + L".lnk");
        const std::wstring uninstallLink = Made(programs + L"\\Uninstall " + name + L".lnk");

        CreateShortcuts(settings, nullptr);

        EXPECT_TRUE(FileExists(keep));
        EXPECT_EQ(ReadLink(link).description, name);
        EXPECT_EQ(ReadLink(uninstallLink).description, L"Uninstall " + name);
        // A link of a name that is not the product's own is made only in the product's folder.
        EXPECT_FALSE(FileExists(programs + L"\\Visit our website.url"));
        EXPECT_FALSE(DirectoryExists(ExtractFilePath(programs) + L"SysTest Out " + Unique));
    }
}

// The install record and the path checks read the folders by path; the links are made in the
// folders of the shell's item lists: both must name the same folder.
TEST(ShellFolderPath, NamesTheFolderOfTheShellsItemList) {
    for (int csidl :
         {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY}) {
        const std::optional<std::wstring> byPath = ShellFolderPath(csidl);
        ASSERT_TRUE(byPath) << csidl;
        EXPECT_EQ(*byPath, SpecialFolder(csidl).value_or(L"")) << csidl;
    }
}

TEST(GroupLocation, IsAFolderOfTheProductBelowThePrograms) {
    const std::wstring programs = L"C:\\ProgramData\\Start Menu\\Programs";
    struct Case {
        std::wstring name;
        std::wstring folder;
    };
    const std::vector<Case> cases = {
        {L"Sonexa\\Tonvia", programs + L"\\Sonexa\\Tonvia"},
        {L"\\Sonexa\\", programs + L"\\Sonexa"},
        {L"", L""},
        {L"\\\\", L""},
        {L".", L""},
        {L"..", L""},
        {L"Sonexa\\..\\..\\Other", L""},
        {L"Sonexa\\..", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const GroupLocation location = LocateGroup(programs, c.name);
        EXPECT_EQ(location.Folder, c.folder);
        EXPECT_EQ(location.LinkFolder, c.folder.empty() ? programs : c.folder);
    }
}

TEST(SameLinkPath, FoldsOnlyTheLettersAToZ) {
    EXPECT_TRUE(SameLinkPath(L"C:\\Desktop\\Sonexa Tonvia.lnk", L"c:\\desktop\\SONEXA tonvia.lnk"));
    EXPECT_FALSE(SameLinkPath(L"C:\\Desktop\\Ärger.lnk", L"C:\\Desktop\\ärger.lnk"));
    EXPECT_FALSE(SameLinkPath(L"C:\\Desktop\\Tonvia.lnk", L"C:\\Desktop\\Tonvia 2.lnk"));
}

} // namespace

namespace {

// The taskbar verbs as the shell runs them: a stand-in registered as the command of each verb
// of link files records the verb and the link it reached; removed again at the end.
class TaskbarVerbStandIn {
public:
    explicit TaskbarVerbStandIn(const std::wstring& recordPath) : record_(recordPath) {
        const std::wstring recorder = BinaryPath(L"tests\\system\\verbrecorder.exe");
        for (const wchar_t* verb : {L"taskbarpin", L"taskbarunpin"}) {
            const std::wstring command = L"\"" + recorder + L"\" " + verb + L" \"%1\"";
            RegSetKeyValueW(HKEY_CLASSES_ROOT, (Key(verb) + L"\\command").c_str(), nullptr, REG_SZ,
                            command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~TaskbarVerbStandIn() {
        for (const wchar_t* verb : {L"taskbarpin", L"taskbarunpin"})
            RegDeleteTreeW(HKEY_CLASSES_ROOT, Key(verb).c_str());
    }

    // The verbs applied since the last call, "verb path" in the order they were started. A last
    // verb of the test's own ends the wait: the shell started every earlier one before it.
    std::vector<std::wstring> Applied(const std::wstring& endMark) {
        ShellExecuteW(nullptr, L"taskbarpin", endMark.c_str(), nullptr, nullptr, SW_HIDE);
        std::vector<std::pair<unsigned long long, std::wstring>> seen;
        for (int wait = 0; wait < 750; ++wait, Sleep(20)) {
            seen.clear();
            bool ended = false;
            for (const std::wstring& line : record_.Lines()) {
                const size_t first = line.find(L'\t'), second = line.find(L'\t', first + 1);
                if (line.rfind(L"verb\t", 0) != 0 || second == std::wstring::npos)
                    continue;
                const std::wstring verbAndPath = line.substr(second + 1);
                if (verbAndPath == L"taskbarpin\t" + endMark) {
                    ended = true;
                    continue;
                }
                seen.emplace_back(std::stoull(line.substr(first + 1, second - first - 1)), verbAndPath);
            }
            if (ended)
                break;
        }
        DeleteWhenFree(record_.Path());
        std::stable_sort(seen.begin(), seen.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::wstring> verbs;
        for (auto& [start, verbAndPath] : seen) {
            verbAndPath[verbAndPath.find(L'\t')] = L' ';
            verbs.push_back(verbAndPath);
        }
        return verbs;
    }

private:
    static std::wstring Key(const wchar_t* verb) { return std::wstring(L"lnkfile\\shell\\") + verb; }
    RecordFile record_;
};

} // namespace

// The legacy group link is unpinned where it still exists (a name that differs only in case is
// the new group link itself), and the new group link is pinned when the desktop link is made.
TEST_F(ShortcutsTest, TaskbarVerbsReachTheLegacyAndTheNewGroupLink) {
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    TaskbarVerbStandIn verbs(temp / L"verbs.log");
    const std::wstring endMark = temp / L"end mark.lnk";
    WriteBytes(endMark, "a link for the last verb");
    const std::wstring name = L"SysTest Tonvia " + id;
    const std::wstring groupLink = group + L"\\" + name + L".lnk";
    struct Case {
        const char* name;
        std::wstring legacyName;
        bool desktopShortcut;
        std::vector<std::wstring> applied;
    };
    const std::wstring sameApartFromCase = L"SYSTEST tonvia " + id;
    const std::vector<Case> cases = {
        {"no legacy installation", L"", true, {L"taskbarpin " + groupLink}},
        {"legacy name the same apart from case",
         sameApartFromCase,
         true,
         {L"taskbarunpin " + group + L"\\" + sameApartFromCase + L".lnk", L"taskbarpin " + groupLink}},
        // Its link was in the group folder, which is made anew: nothing is left to unpin.
        {"another legacy name", L"SysTest Old Tonvia " + id, true, {L"taskbarpin " + groupLink}},
        {"no desktop link",
         sameApartFromCase,
         false,
         {L"taskbarunpin " + group + L"\\" + sameApartFromCase + L".lnk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(name, vendor + L"\\Tonvia");
        Made(desktop + L"\\" + name + L".lnk");
        ForceDirectories(group);
        if (!c.legacyName.empty())
            WriteBytes(group + L"\\" + c.legacyName + L".lnk", "the legacy group link");
        settings.LegacyDisplayName = c.legacyName;
        settings.Options.DesktopShortcut = c.desktopShortcut;

        CreateShortcuts(settings, nullptr);

        EXPECT_EQ(verbs.Applied(endMark), c.applied);
        EXPECT_EQ(ReadLink(groupLink).description, name);
    }
}
