#include <gtest/gtest.h>

#include "TestSupport.h"
#include "config/SetupConfig.h"

TEST(SetupConfig, ProfileReadingConvention) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    WriteUtf16(path, L"[setup]\r\n"
                     L"displayname = Case Test\r\n"
                     L"   Size    =     70    \r\n"
                     L"DisplayVersion=\r\n"
                     L"Publisher = www.example.com");
    const SetupConfig config(path);
    EXPECT_EQ(config.Read(L"DisplayName", ConfigDefault::DisplayName), L"Case Test");
    EXPECT_EQ(config.Read(L"Size", ConfigDefault::Size), L"70");
    EXPECT_EQ(config.Read(L"DisplayVersion", L"default"), L"") << "present but empty is not the default";
    EXPECT_EQ(config.Read(L"Publisher", ConfigDefault::Publisher), L"www.example.com")
        << "last line without a line end";
    EXPECT_EQ(config.Read(L"AppID", ConfigDefault::AppID), L"Tonvia") << "absent gives the default";
}

TEST(SetupConfig, MissingFileGivesEveryDefault) {
    TempFolder folder;
    const SetupConfig config(folder / L"missing.ini");
    EXPECT_EQ(config.Read(L"DefaultDirName", ConfigDefault::DefaultDirName), L"Velmora\\Tonvia");
    EXPECT_EQ(NeededMegabytes(config.Read(L"Size", ConfigDefault::Size)), 200);
}

TEST(SetupConfig, LongValueIsSeenAsItsFirst2047Characters) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    WriteUtf16(path, L"[Setup]\r\nDisplayName=" + std::wstring(3000, L'x') + L"\r\n");
    EXPECT_EQ(SetupConfig(path).Read(L"DisplayName", L""), std::wstring(2047, L'x'));
}

// The run reads the file once at its start: what happens to the file afterwards changes no value.
TEST(SetupConfig, KeepsTheValuesItReadWhenTheFileChangesOrGoes) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    WriteUtf16(path, L"[Setup]\r\nDisplayName = First\r\n");
    const SetupConfig config(path);
    WriteUtf16(path, L"[Setup]\r\nDisplayName = Second\r\n");
    EXPECT_EQ(config.Read(L"DisplayName", L""), L"First");
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(config.Read(L"DisplayName", L""), L"First");
}

// Read as the profile functions read it, in each encoding: a file without a byte-order mark in the
// system's code page, whichever that is.
TEST(SetupConfig, ReadsEveryEncodingAsTheProfileFunctions) {
    TempFolder folder;
    const std::wstring path = folder / L"Config.ini";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no byte-order mark, bytes above 127", "[Setup]\r\nDisplayName = \xC4\xE3\xBA\xC3 7\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Setup]\r\nDisplayName = \xE4\xBD\xA0\xE5\xA5\xBD 7\r\n"},
        {"quotes and blanks", "[Setup]\r\n  DisplayName  =  \"  spaced  \"  \r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        EXPECT_EQ(SetupConfig(path).Read(L"DisplayName", L"default"),
                  ReadIniValue(path, L"Setup", L"DisplayName", L"default"))
            << c.name;
    }
    WriteUtf16(path, L"[Setup]\r\nDisplayName = \u4F60\u597D 7\r\n");
    EXPECT_EQ(SetupConfig(path).Read(L"DisplayName", L"default"), L"\u4F60\u597D 7") << "UTF-16";
    EXPECT_EQ(ReadIniValue(path, L"Setup", L"DisplayName", L"default"), L"\u4F60\u597D 7") << "UTF-16";
}

TEST(SetupConfig, NeededMegabytes) {
    const struct {
        const wchar_t* text;
        int64_t megabytes;
    } cases[] = {
        {L"70", 70}, {L"95 MB", 200}, {L"", 200}, {L"7O", 200}, {L"0", 0}, {L"99999999999", 200}, {L"+5", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeededMegabytes(c.text), c.megabytes) << ToUtf8(c.text);
}

TEST(SetupConfig, FolderChoiceIsOnlyForAClearYes) {
    for (const wchar_t* on : {L"1", L"yes", L"TRUE", L"Yes"})
        EXPECT_TRUE(FolderChoiceWanted(on)) << on;
    for (const wchar_t* off : {L"0", L"", L"no", L"2", L"on", L"1 "})
        EXPECT_FALSE(FolderChoiceWanted(off)) << off;
}

TEST(SetupConfig, DefaultDirSuffix) {
    EXPECT_EQ(DefaultDirSuffix(L"Sonexa\\Tonvia"), L"Tonvia");
    EXPECT_EQ(DefaultDirSuffix(L"Tonvia"), L"Tonvia");
    EXPECT_EQ(DefaultDirSuffix(L"A\\B\\C"), L"B\\C");
}
