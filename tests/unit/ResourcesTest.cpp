#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RunStart.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/Resources.h"

TEST(WriteResourceToFile, WritesTheBytesByNameInAnyCase) {
    TempFolder folder;
    const std::wstring target = folder / L"Config.ini";
    WriteBytes(target, "an older file that is replaced");
    WriteResourceToFile(L"iniFile", L"FILE", target);
    EXPECT_EQ(ReadBytes(target), ReadBytes(SourcePath(L"resources\\Config.ini")));
}

TEST(WriteResourceToFile, MissingResourceOrUnwritableFileRaises) {
    TempFolder folder;
    try {
        WriteResourceToFile(L"NoSuchThing", L"FILE", folder / L"x");
        FAIL() << "no error";
    } catch (const SetupError& e) {
        EXPECT_EQ(&e.Key(), &SharedFailureBuiltIn::errResourceNotFound);
        EXPECT_EQ(e.Parts(), std::vector<std::wstring>{L"NoSuchThing"});
    }
    EXPECT_FALSE(FileExists(folder / L"x"));
    EXPECT_THROW(WriteResourceToFile(L"Lang", L"FILE", folder / L"missing\\folder\\Lang.ini"), SetupError);
}
