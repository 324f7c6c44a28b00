#include <gtest/gtest.h>

#include "TestSupport.h"
#include "config/LangTexts.h"

static const std::wstring kShippedLang = SourcePath(L"resources\\Lang.ini");

TEST(LangTexts, ShippedFileGivesTheEnglishTexts) {
    const WindowTexts texts = ReadWindowTexts(kShippedLang, L"Sonexa Tonvia 7.0");
    EXPECT_EQ(texts.Caption, L"Sonexa Tonvia 7.0 - Install program");
    EXPECT_EQ(texts.ProgressTip, L"Sonexa Tonvia 7.0 is installing, please wait...");
    EXPECT_EQ(texts.FinishButton, L"Complete");
    EXPECT_EQ(texts.InstallButton, L"Install");
    EXPECT_EQ(texts.Title, L"Install guide");
    ASSERT_TRUE(texts.License.has_value());
    EXPECT_EQ(*texts.License, L"Read && Accept the install agreement") << "the label shows one &";
    EXPECT_EQ(*texts.LicenseLink, L"Know More");
    EXPECT_EQ(FormatOne(LangText(kShippedLang, L"strNotEnoughSpace", LangBuiltIn::strNotEnoughSpace), L"D:"),
              L"Space in disk D: is not enough, please change install folder!");
    EXPECT_EQ(LangText(kShippedLang, L"btnSelectFolder", LangBuiltIn::btnSelectFolder), L"Select install folder");
}

TEST(LangTexts, WithoutTheFileTheBuiltInTexts) {
    TempFolder folder;
    const WindowTexts texts = ReadWindowTexts(folder / L"Lang.ini", L"Tonvia");
    EXPECT_EQ(texts.Caption, L"Tonvia - 安装程序");
    EXPECT_EQ(texts.ProgressTip, L"正在安装 Tonvia,请稍后...");
    EXPECT_EQ(texts.Title, L"安装向导");
    EXPECT_FALSE(texts.License.has_value()) << "the licence label keeps its designed text";
    EXPECT_FALSE(texts.LicenseLink.has_value());
}

TEST(LangTexts, AbsentOrEmptyKeyShowsQuestionMarks) {
    TempFolder folder;
    const std::wstring path = folder / L"Lang.ini";
    WriteBytes(path, "[install]\r\nLBLTITLE  =  Plain caption  \r\nbtnInstall=\r\n");
    const WindowTexts texts = ReadWindowTexts(path, L"Tonvia");
    EXPECT_EQ(texts.Caption, L"Plain caption") << "a title without %s stays as it is";
    EXPECT_EQ(texts.Title, L"???");
    EXPECT_EQ(texts.InstallButton, L"???");
    EXPECT_EQ(texts.ProgressTip, L"???");
}

TEST(LangTexts, ReadLangTextLooksBesideTheProgram) {
    EXPECT_EQ(ReadLangText(L"no-such-lang-file.ini", L"Install", L"lblGuid", L""), L"???");
    EXPECT_EQ(ReadLangText(L"no-such-lang-file.ini", L"Install", L"lblGuid", L"fallback"), L"fallback");
}
