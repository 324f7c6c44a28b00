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
