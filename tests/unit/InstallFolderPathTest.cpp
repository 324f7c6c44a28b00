/*
 * Checks that an InstallFolderPath gives its text with a closing backslash, so that a file name
 * can be appended directly, and that equality ignores case but still tells Tonvia from Tonvia2.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/InstallFolderPath.h"

TEST(InstallFolderPath, EndsWithItsBackslashAndComparesWithoutRegardToCase) {
    const InstallFolderPath folder = TestInstallFolder(L"C:\\Program Files\\Sonexa\\Tonvia");
    EXPECT_EQ(folder.Text(), L"C:\\Program Files\\Sonexa\\Tonvia\\");
    EXPECT_EQ(folder + L"Lang\\install.ini", L"C:\\Program Files\\Sonexa\\Tonvia\\Lang\\install.ini");
    EXPECT_TRUE(folder == TestInstallFolder(L"c:\\PROGRAM FILES\\sonexa\\tonvia\\"));
    EXPECT_FALSE(folder == TestInstallFolder(L"C:\\Program Files\\Sonexa\\Tonvia2\\"));
    EXPECT_FALSE(folder == InstallFolderPath());
    EXPECT_TRUE(InstallFolderPath().Empty());
}
