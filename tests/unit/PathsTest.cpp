#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Paths.h"
#include "base/WideString.h"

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

TEST(Paths, SameFolderWithoutRegardToCaseOrTrailingBackslash) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"C:\\Apps\\Tonvia", L"c:\\apps\\tonvia\\", true},
        {L"C:\\Apps\\Tonvia\\", L"C:\\Apps\\Tonvia\\", true},
        {L"C:\\Apps\\\u00C4rger", L"c:\\apps\\\u00E4rger", true}, // beyond ASCII as the system folds it
        {L"C:\\Apps\\Tonvia", L"C:\\Apps\\Tonvia2", false},
        {L"C:\\Apps", L"C:\\Apps\\Tonvia", false},
        {L"C:\\Apps\\\\", L"C:\\Apps", false}, // a doubled separator is another text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFolder(c.a, c.b), c.same) << ToUtf8(c.a) << " ~ " << ToUtf8(c.b);
        EXPECT_EQ(SameFolder(c.b, c.a), c.same) << ToUtf8(c.b) << " ~ " << ToUtf8(c.a);
    }
}

TEST(Paths, AtOrBelowAFolderWithoutRegardToCase) {
    EXPECT_TRUE(IsAtOrBelow(L"C:\\Apps\\Tonvia\\bin\\a.exe", L"c:\\apps\\tonvia\\"));
    EXPECT_TRUE(IsAtOrBelow(L"C:\\Apps\\Tonvia\\", L"C:\\APPS\\TONVIA\\")) << "the folder itself";
    EXPECT_FALSE(IsAtOrBelow(L"C:\\Apps\\Tonvia2\\a.exe", L"C:\\Apps\\Tonvia\\"));
    EXPECT_FALSE(IsAtOrBelow(L"C:\\Apps", L"C:\\Apps\\")) << "shorter than the folder";
}
