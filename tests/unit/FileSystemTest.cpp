#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/WideString.h"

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

TEST(ProgramFiles, EndsWithBackslash) {
    const std::wstring folder = ProgramFilesFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_TRUE(DirectoryExists(folder));
    if (WineKind() == L"win64") {
        EXPECT_TRUE(Contains(folder, L"(x86)")) << "a 32-bit process sees the 32-bit Program Files";
    }
}
