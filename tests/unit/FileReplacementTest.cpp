#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileReplacement.h"
#include "record/InstallRecord.h"

namespace {

// Every name in `folder` but "." and "..".
std::vector<std::wstring> Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const auto& [name, content] : Tree(folder))
        names.push_back(name);
    return names;
}

} // namespace

// Whatever stands at the name, a hard link to a file elsewhere included, is replaced by a new
// file; the file the link named keeps its bytes, and nothing is left beside the target.
TEST(FileReplacement, ANewFileTakesTheNameAndALinkIsNeverWrittenThrough) {
    TempFolder outside, folder;
    const struct {
        const char* name;
        std::function<void(const std::wstring& target)> plant;
    } cases[] = {
        {"nothing there", [](const std::wstring&) {}},
        {"a plain file", [](const std::wstring& target) { WriteBytes(target, "old"); }},
        {"a read-only file",
         [](const std::wstring& target) {
             WriteBytes(target, "old");
             SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
         }},
        {"a hard link to a file elsewhere",
         [&](const std::wstring& target) {
             CreateHardLinkW(target.c_str(), (outside / L"victim").c_str(), nullptr);
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteBytes(outside / L"victim", "the victim's bytes"));
        const std::wstring target = folder / L"Setup.dat";
        row.plant(target);
        ReplaceFileBytes(target, "new", 3);
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(ReadBytes(outside / L"victim"), "the victim's bytes");
        EXPECT_EQ(Names(folder.Path()), std::vector<std::wstring>{L"Setup.dat"});
        // The install record is written the same way.
        const std::wstring record = folder / L"Uninstall.dat";
        row.plant(record);
        InstallRecord written;
        written.InstallDir = folder.Path();
        WriteInstallRecord(record, written);
        EXPECT_TRUE(ReadInstallRecord(record).Status == RecordReadStatus::Read);
        EXPECT_EQ(ReadBytes(outside / L"victim"), "the victim's bytes");
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(target.c_str());
        DeleteFileW(record.c_str());
    }
}

// A name that cannot be replaced (a folder there) or a write that fails leaves the name as it
// was and no new file behind.
TEST(FileReplacement, AFailedReplacementLeavesNothingBehind) {
    TempFolder folder;
    const std::wstring target = folder / L"Lang";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    EXPECT_THROW(ReplaceFileBytes(target, "new", 3), SetupError);
    const std::wstring file = folder / L"install.ini";
    WriteBytes(file, "old");
    EXPECT_EQ(ReplaceWithNewFile(file, [](HANDLE) -> DWORD { return ERROR_DISK_FULL; }),
              DWORD{ERROR_DISK_FULL});
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::wstring>{L"Lang\\", L"install.ini"}));
}

// A file with a second name is never read: it could be another program's file.
TEST(FileReplacement, OnlyAFileWithOneNameIsRead) {
    TempFolder folder;
    const std::wstring file = folder / L"setting.ini";
    WriteBytes(file, "[setting]\r\n");
    EXPECT_EQ(ReadSingleNamedFile(file), std::optional<std::string>("[setting]\r\n"));
    ASSERT_TRUE(CreateHardLinkW((folder / L"second").c_str(), file.c_str(), nullptr));
    EXPECT_EQ(ReadSingleNamedFile(file), std::nullopt);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_TOO_MANY_LINKS});
    EXPECT_EQ(ReadSingleNamedFile(folder / L"missing"), std::nullopt);
}
