#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "UninstallLogTexts.h"
#include "base/Crc32.h"
#include "base/FailureTexts.h"
#include "base/WideString.h"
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
    EXPECT_EQ(config.DisplayName(), L"Sonexa Tonvia 7.0");
    EXPECT_EQ(config.SoftID(), L"108") << "the last line";
    EXPECT_EQ(NeededMegabytes(config.Size()), 70);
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
    // The keys of the messages follow the original ones, in the same layout.
    std::vector<std::string> allKeys = keys;
    for (const LangMessageKey& message : kLangMessageKeys)
        allKeys.push_back(ToUtf8(message.Key));
    for (const LogKey* log : kSetupLogKeys)
        allKeys.push_back(ToUtf8(log->Key));
    for (const TextKey* failure : kSetupFailureKeys)
        allKeys.push_back(ToUtf8(failure->Key));
    for (const TextKey* failure : kSharedFailureKeys)
        allKeys.push_back(ToUtf8(failure->Key));
    size_t line = 1;
    for (size_t k = 0; k < allKeys.size(); ++k) {
        if (k > 0) {
            const std::string& chinese = lines[line++];
            // Never a key line of its own: whatever stands before an "=" (as in "/DIR=") is no name.
            EXPECT_TRUE(chinese.find('=') == std::string::npos ||
                        static_cast<unsigned char>(chinese[0]) >= 0x81 || chinese[0] == '%')
                << chinese;
            EXPECT_TRUE(static_cast<unsigned char>(chinese[0]) >= 0x81 || chinese[0] == '%')
                << "a GBK text line before " << allKeys[k];
        }
        EXPECT_EQ(lines[line].substr(0, allKeys[k].size() + 1), allKeys[k] + "=") << "line " << line;
        ++line;
        EXPECT_EQ(lines[line++], "") << "blank line after " << allKeys[k];
    }
    EXPECT_EQ(lines[line++], "[Unistall]");
    for (const char* key : {"lblTip", "btnOK", "btnCancel", "lblProgreasTip", "btnFinish", "lblStep3",
                            "lblTitle", "lblGuid", "strTerminatExt", "strAtRestart", "strLeft", "strNothing",
                            "strBadRecord", "strAnotherRun", "strStillRuns", "strUndone", "strUndoneKept"})
        EXPECT_EQ(lines[line++].rfind(std::string(key) + "=", 0), 0u) << key;
    for (const LogKey* log : kUninstallLogKeys)
        EXPECT_EQ(lines[line++].rfind(ToUtf8(log->Key) + "=", 0), 0u) << ToUtf8(log->Key);
    for (const TextKey* failure : kSharedFailureKeys)
        EXPECT_EQ(lines[line++].rfind(ToUtf8(failure->Key) + "=", 0), 0u) << ToUtf8(failure->Key);
    EXPECT_EQ(line, lines.size());

    // The Chinese line of lblGuid is GBK for 安装向导.
    EXPECT_EQ(lines[3], "\xB0\xB2\xD7\xB0\xCF\xF2\xB5\xBC");
}

// Without the lines of the added keys the file is byte for byte the one shipped before them.
TEST(ShippedFiles, LanguageFileKeepsItsOriginalBytes) {
    const std::string bytes = ReadBytes(SourcePath(L"resources\\Lang.ini"));
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start) + 2;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    const auto added = [](const std::string& line) {
        for (const LangMessageKey& message : kLangMessageKeys)
            if (line.rfind(ToUtf8(message.Key) + "=", 0) == 0)
                return true;
        for (const LogKey* log : kSetupLogKeys)
            if (line.rfind(ToUtf8(log->Key) + "=", 0) == 0)
                return true;
        for (const TextKey* failure : kSetupFailureKeys)
            if (line.rfind(ToUtf8(failure->Key) + "=", 0) == 0)
                return true;
        for (const TextKey* failure : kSharedFailureKeys)
            if (line.rfind(ToUtf8(failure->Key) + "=", 0) == 0)
                return true;
        return false;
    };
    std::string original;
    bool inUninstall = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        inUninstall = inUninstall || lines[i] == "[Unistall]\r\n";
        if (i + 2 < lines.size() && added(lines[i + 1])) {
            i += 2; // its Chinese line, the key and the blank line after it
            continue;
        }
        if (inUninstall && lines[i] == "lblTitle=%s - Uninstall program\r\n")
            break; // the uninstaller's added keys close the file
        original += lines[i];
    }
    EXPECT_EQ(original.size(), 1141u);
    EXPECT_EQ(UpdateCrc32(0, original.data(), original.size()), 0x8C461687u);
}
