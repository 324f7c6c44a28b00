/*
 * Runs CheckInstallFolder over tables of folder texts with invented protected folders and a lookup
 * that answers for the file system, so those results do not depend on the machine. A text comes
 * back either as a normalized folder with a closing backslash or as a refusal with an empty
 * folder. The same check then runs against the real Windows folders and a temporary folder. The
 * last tests cover CheckInstalledFolder, which takes a text that differs from its checked form in
 * case alone, and BelowProgramFiles, which tells folders inside Program Files from those beside
 * it.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "app/InstallFolder.h"
#include "base/Paths.h"
#include "base/WideString.h"

namespace {

using R = InstallFolderRefusal;

// A machine of 64-bit Windows as the 32-bit setup sees it, with a few folders and one file.
const ProtectedFolders kFolders{{L"C:\\Program Files (x86)\\", L"C:\\Program Files\\"},
                                {L"C:\\windows\\"},
                                {L"C:\\windows\\system32\\", L"C:\\windows\\syswow64\\"}};

// Gives nullopt for a path that does not exist, else whether it is a folder and its long name in
// the case on disk. C:\PROGRA~2 and the full name give the same result, which is how a short name
// gets expanded and recognized as protected.
std::optional<ExistingPath> FakeLookup(const std::wstring& path) {
    static const std::map<std::wstring, ExistingPath> kExisting = {
        {L"c:\\", {true, L"C:\\"}},
        {L"d:\\", {true, L"D:\\"}},
        {L"c:\\program files (x86)", {true, L"C:\\Program Files (x86)"}},
        {L"c:\\progra~2", {true, L"C:\\Program Files (x86)"}},
        {L"c:\\program files", {true, L"C:\\Program Files"}},
        {L"c:\\windows", {true, L"C:\\windows"}},
        {L"c:\\windows\\system32", {true, L"C:\\windows\\system32"}},
        {L"c:\\program files (x86)\\velmora", {true, L"C:\\Program Files (x86)\\Velmora"}},
        {L"c:\\program files (x86)\\notes.txt", {false, L"C:\\Program Files (x86)\\notes.txt"}},
    };
    // The keys are in lower case and, apart from the drive roots, have no closing backslash. A new
    // entry written in another form would not be found.
    const auto it = kExisting.find(ToLowerAscii(path));
    if (it == kExisting.end())
        return std::nullopt;
    return it->second;
}

} // namespace

TEST(InstallFolder, TableOfFolderTexts) {
    const struct {
        const wchar_t* text;
        R refusal;
        const wchar_t* folder; // the accepted, normalized folder
    } cases[] = {
        {L"C:\\Program Files (x86)\\Velmora\\Tonvia", R::None, L"C:\\Program Files (x86)\\Velmora\\Tonvia\\"},
        {L"c:/Program Files (x86)//Velmora\\\\Tonvia\\", R::None,
         L"C:\\Program Files (x86)\\Velmora\\Tonvia\\"},
        {L"  D:\\Apps\\Tonvia  ", R::None, L"D:\\Apps\\Tonvia\\"},
        {L"C:\\Program Files (x86)\\.\\Velmora\\x\\..\\Tonvia", R::None,
         L"C:\\Program Files (x86)\\Velmora\\Tonvia\\"},
        {L"C:\\PROGRA~2\\Tonvia", R::None, L"C:\\Program Files (x86)\\Tonvia\\"},
        {L"C:\\New\\Deep\\Tonvia", R::None, L"C:\\New\\Deep\\Tonvia\\"}, // missing parents are made
        {L"C:\\windowsapps\\Tonvia", R::None, L"C:\\windowsapps\\Tonvia\\"},
        // An empty DefaultDirName, or "..", after the Program Files folder.
        {L"C:\\Program Files (x86)\\", R::ProtectedFolder, nullptr},
        {L"C:\\Program Files (x86)\\..\\", R::DriveRoot, nullptr},
        {L"C:\\Program Files (x86)\\..\\..", R::AboveDriveRoot, nullptr},
        {L"C:\\PROGRA~2\\", R::ProtectedFolder, nullptr},
        {L"c:\\program files", R::ProtectedFolder, nullptr},
        {L"C:\\Program Files (x86)\\Velmora\\..", R::ProtectedFolder, nullptr},
        {L"C:\\", R::DriveRoot, nullptr},
        {L"D:", R::NotAbsolute, nullptr},
        {L"D:Tonvia", R::NotAbsolute, nullptr},
        {L"", R::NotAbsolute, nullptr},
        {L"Velmora\\Tonvia", R::NotAbsolute, nullptr},
        {L"\\Velmora\\Tonvia", R::NotAbsolute, nullptr},
        {L"\\\\server\\share\\Tonvia", R::NotAbsolute, nullptr},
        {L"\\\\?\\C:\\Program Files (x86)\\Tonvia", R::NotAbsolute, nullptr},
        {L"\\\\.\\C:\\Tonvia", R::NotAbsolute, nullptr},
        {L"C:\\Windows", R::ProtectedFolder, nullptr},
        {L"C:\\WINDOWS\\System32\\", R::ProtectedFolder, nullptr},
        {L"C:\\Windows\\Tonvia", R::ProtectedFolder, nullptr},
        {L"C:\\Program Files (x86)\\Tonvia.", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\Tonvia \\x", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\...", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\Tonvia:stream", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\T?nvia", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\Ton\x0001via", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\NUL", R::InvalidName, nullptr},
        {L"C:\\Program Files (x86)\\com1.log\\x", R::InvalidName, nullptr},
        {L"Q:\\Tonvia", R::NoExistingFolder, nullptr},
        {L"C:\\Program Files (x86)\\notes.txt\\Tonvia", R::FileInTheWay, nullptr},
        {L"C:\\Program Files (x86)\\notes.txt", R::FileInTheWay, nullptr},
    };
    // The length rule: 243 characters with the backslash leave room for "Lang\install.ini"
    // within MAX_PATH; one more does not. Judged on the normalized folder, short names expanded.
    const std::wstring fits = L"D:\\" + std::wstring(239, L'f') + L"\\";
    // These are 243 characters as written, but the closing backslash makes 244. With the 16 of
    // Lang\install.ini and the terminating null that is 261, one more than MAX_PATH.
    const std::wstring tooLong = L"D:\\" + std::wstring(240, L'f');
    // The short name is 11 characters shorter than Program Files (x86), so a check of the text as
    // typed would let this one through.
    const std::wstring expanded = L"C:\\PROGRA~2\\" + std::wstring(220, L'e'); // 233 as written, 244 long
    // The third case is 248 characters as typed, yet its 240-letter name is cancelled by the ..
    // and leaves D:\x\, so the length must be judged after the dots are resolved.
    const struct {
        const std::wstring text;
        R refusal;
    } lengths[] = {
        {fits, R::None}, {tooLong, R::TooLong}, {tooLong + L"\\..\\x", R::None}, {expanded, R::TooLong}};
    for (const auto& c : lengths) {
        // The refusals are cast to int so that a failure prints them as plain numbers.
        EXPECT_EQ(static_cast<int>(CheckInstallFolder(c.text, kFolders, FakeLookup).Refusal),
                  static_cast<int>(c.refusal))
            << c.text.size();
    }
    EXPECT_EQ(CheckInstallFolder(fits, kFolders, FakeLookup).Folder.Text().size(), 243u);

    for (const auto& c : cases) {
        const InstallFolderCheck check = CheckInstallFolder(c.text, kFolders, FakeLookup);
        EXPECT_EQ(static_cast<int>(check.Refusal), static_cast<int>(c.refusal)) << ToUtf8(c.text);
        // A refused case has a null folder in the table, which stands for an empty Folder in the
        // result. The null must be replaced before the comparison, since a wide string cannot be
        // compared with a null pointer.
        EXPECT_EQ(check.Folder.Text(), c.folder ? c.folder : L"") << ToUtf8(c.text);
        if (!check.Accepted()) {
            // The message has to quote the text exactly as the user gave it, not a normalized
            // form.
            EXPECT_NE(InstallFolderRefusalMessage(L"", c.text, check.Refusal).find(c.text),
                      std::wstring::npos);
        }
    }
}

// The same rules against this machine's own folders and file system.
TEST(InstallFolder, ThisMachinesFolders) {
    wchar_t windows[MAX_PATH] = {}, system[MAX_PATH] = {}, shortName[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring programFiles = ProgramFilesFolder();
    EXPECT_FALSE(CheckInstallFolder(programFiles).Accepted());
    EXPECT_FALSE(CheckInstallFolder(windows).Accepted());
    EXPECT_FALSE(CheckInstallFolder(system).Accepted());
    // This relies on ProgramFilesFolder ending in a backslash, so that the two dots name its
    // parent. The next line takes the first three characters, the drive root such as C:\.
    EXPECT_FALSE(CheckInstallFolder(programFiles + L"..").Accepted());
    EXPECT_FALSE(CheckInstallFolder(programFiles.substr(0, 3)).Accepted());
    // GetShortPathNameW gives 0 when it fails and the same path where no short name exists. In
    // both cases there is no second spelling to test.
    if (GetShortPathNameW(programFiles.c_str(), shortName, MAX_PATH) != 0 && programFiles != shortName) {
        EXPECT_FALSE(CheckInstallFolder(shortName).Accepted()) << ToUtf8(shortName);
    }

    TempFolder folder;
    const InstallFolderCheck below = CheckInstallFolder(folder / L"Velmora\\Tonvia");
    ASSERT_TRUE(below.Accepted());
    // The check gives existing folders in their case on disk, which may differ from the case in
    // the temporary path.
    EXPECT_EQ(ToLower(below.Folder.Text()), ToLower(folder.Path() + L"Velmora\\Tonvia\\"));
    EXPECT_TRUE(CheckInstallFolder(programFiles + L"Velmora\\Tonvia").Accepted());
    WriteBytes(folder / L"file", "x");
    EXPECT_EQ(CheckInstallFolder(folder / L"file\\Tonvia").Refusal, InstallFolderRefusal::FileInTheWay);
}

// The uninstaller's own folder: taken as it is written when the check gives the same folder but
// for case, refused otherwise.
TEST(InstallFolder, AnInstalledFolderKeepsItsTextWhenTheCheckGivesTheSameFolder) {
    TempFolder temp;
    const InstallFolderCheck checked = CheckInstallFolder(temp / L"Velmora\\Tonvia");
    ASSERT_TRUE(checked.Accepted());
    const std::wstring folder = checked.Folder.Text();
    std::wstring lowerDrive = folder;
    lowerDrive[0] = static_cast<wchar_t>(towlower(lowerDrive[0]));
    // Without a real difference in the drive letter the comparisons below would pass without
    // testing anything.
    ASSERT_NE(lowerDrive, folder);
    const std::optional<InstallFolderPath> installed = CheckInstalledFolder(lowerDrive);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->Text(), lowerDrive) << "as the record and the uninstall entry name it";
    EXPECT_TRUE(*installed == checked.Folder);

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    for (const std::wstring& refused :
         {WithoutTrailingBackslash(folder), folder + L".\\", folder + L"..\\Tonvia\\",
          WithTrailingBackslash(windows) + L"Tonvia\\", std::wstring()})
        EXPECT_FALSE(CheckInstalledFolder(refused)) << ToUtf8(refused);
}

// A new installation folder outside them gets the access of one below them.
TEST(InstallFolder, BelowProgramFilesIsStrictlyBelowEitherView) {
    ProtectedFolders folders;
    folders.ProgramFiles = {L"C:\\Program Files\\", L"C:\\Program Files (x86)\\", L""};
    for (const wchar_t* folder : {L"C:\\Program Files\\Sonexa\\Tonvia\\", L"c:\\program files (x86)\\T"})
        EXPECT_TRUE(BelowProgramFiles(folder, folders)) << ToUtf8(folder);
    for (const wchar_t* folder : {L"C:\\Program Files\\", L"C:\\Program Files2\\T\\",
                                  L"C:\\Users\\Public\\Tools\\App\\", L"D:\\Program Files\\T\\"})
        EXPECT_FALSE(BelowProgramFiles(folder, folders)) << ToUtf8(folder);
}
