#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "config/LangTexts.h"
#include "config/SetupConfig.h"

TEST(ShippedFiles, ConfigurationBytes) {
    const std::string bytes = ReadBytes(SourcePath(L"resources\\Config.ini"));
    ASSERT_GE(bytes.size(), 2u);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(bytes.size() % 2, 0u);
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    const std::vector<std::wstring> expected = {
        L"[Setup]",
        L"DisplayIcon = Startup.exe",
        L"MainExe = Tonvia.exe",
        L"DisplayName = Sonexa Tonvia 7.0",
        L"Publisher =  www.sonexa.com",
        L"DefaultDirName=Sonexa\\Tonvia",
        L"DefaultGroupName=Sonexa\\Tonvia",
        L"DisplayVersion = 7.0",
        L"AppID = Sonexa Tonvia",
        L"UninstallDisplayIcon = Uninstaller.exe",
        L"OtherKeyPath = Kelvane\\Tonvia",
        L"FileCount = 657",
        L"Size = 70",
        L"downfrom=360",
        L"version = 7.0",
        L"setupversion = 7.0.0.0",
        L"SoftID = 108",
    };
    std::wstring joined;
    for (size_t i = 0; i < expected.size(); ++i)
        joined += (i ? L"\r\n" : L"") + expected[i];
    EXPECT_EQ(text, joined) << "seventeen lines, CR LF, no line end after the last";
}

TEST(ShippedFiles, ConfigurationReadsAsShipped) {
    const SetupConfig config(SourcePath(L"resources\\Config.ini"));
    EXPECT_EQ(config.Read(L"DisplayName", ConfigDefault::DisplayName), L"Sonexa Tonvia 7.0");
    EXPECT_EQ(config.Read(L"SoftID", ConfigDefault::SoftID), L"108") << "the last line";
    EXPECT_EQ(NeededMegabytes(config.Read(L"Size", ConfigDefault::Size)), 70);
}

TEST(ShippedFiles, LanguageFileLayout) {
    const std::string bytes = ReadBytes(SourcePath(L"resources\\Lang.ini"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "CR LF line ends";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }

    // Split into lines and walk the [Install] section.
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines[0], "[Install]");
    const std::vector<std::string> keys = {"lblTitle",       "lblGuid",           "btnInstall",
                                           "btnFinish",      "lblProgreasTip",    "lblLicense",
                                           "lblLicenseFile", "strNotEnoughSpace", "btnSelectFolder",
                                           "strTerminatExt", "lblInstallTo",      "strNeedSpace",
                                           "lblUseDefined",  "lblReturn",         "strExists",
                                           "strCompany",     "strADTitle",        "strAD"};
    size_t line = 1;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0) {
            const std::string& chinese = lines[line++];
            EXPECT_EQ(chinese.find('='), std::string::npos) << chinese;
            EXPECT_TRUE(static_cast<unsigned char>(chinese[0]) >= 0x81 || chinese[0] == '%')
                << "a GBK text line before " << keys[k];
        }
        EXPECT_EQ(lines[line].substr(0, keys[k].size() + 1), keys[k] + "=") << "line " << line;
        ++line;
        EXPECT_EQ(lines[line++], "") << "blank line after " << keys[k];
    }
    EXPECT_EQ(lines[line++], "[Unistall]");
    for (const char* key : {"lblTip", "btnOK", "btnCancel", "lblProgreasTip", "btnFinish", "lblStep3"})
        EXPECT_EQ(lines[line++].rfind(std::string(key) + "=", 0), 0u) << key;

    // The Chinese line of lblGuid is GBK for 安装向导.
    EXPECT_EQ(lines[3], "\xB0\xB2\xD7\xB0\xCF\xF2\xB5\xBC");
}
