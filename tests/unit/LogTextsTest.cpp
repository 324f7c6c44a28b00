// The log's lines in the words of the run's language file.
#include <gtest/gtest.h>

#include <cwctype>
#include <span>

#include "TestSupport.h"
#include "UninstallLogTexts.h"
#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/WideString.h"
#include "config/IniText.h"
#include "config/LangTexts.h"

namespace {

size_t Placeholders(std::wstring_view text) {
    size_t count = 0;
    for (size_t at = text.find(L"%s"); at != std::wstring_view::npos; at = text.find(L"%s", at + 2))
        ++count;
    return count;
}

// The lines a log got for every kind of line of `keys`, in the words of `fileBytes`; each
// placeholder filled with "1".
std::vector<std::wstring> WrittenLines(const std::string& fileBytes, const std::wstring& section,
                                       std::span<const LogKey* const> keys) {
    TempFolder folder;
    const std::wstring path = folder / L"run.log";
    EXPECT_EQ(RunLog::OpenFile(path, true, nullptr), path);
    RunLog::UseLanguage(fileBytes, section);
    for (const LogKey* key : keys)
        RunLog::Say(*key, {L"1", L"1", L"1", L"1"});
    RunLog::Close();
    RunLog::UseLanguage({}, section);
    std::vector<std::wstring> lines;
    const std::wstring text = FromUtf8(ReadBytes(path));
    for (size_t start = text.find(L"\r\n") + 2; start < text.size();) {
        const size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start + 25, end - start - 25)); // after the time and two blanks
        start = end + 2;
    }
    return lines;
}

// A Chinese line may name the files, values and switches it is about, and nothing in English.
bool HasEnglishWords(std::wstring line) {
    for (const wchar_t* name : {L"UserSSI", L"ReportIUN", L"Setup.dat", L"Lang\\install.ini",
                                L"Uninstaller.exe", L"Windows", L"Software", L"/DIR=", L"/LANG="})
        for (size_t at = line.find(name); at != std::wstring::npos; at = line.find(name))
            line.erase(at, std::wcslen(name));
    size_t letters = 0;
    for (const wchar_t c : line) {
        letters = (c < 0x80 && std::iswalpha(c)) ? letters + 1 : 0;
        if (letters >= 3)
            return true;
    }
    return false;
}

// The kinds of lines of a section, and the failure sentences told within them.
struct LogSection {
    const wchar_t* Name;
    std::vector<const LogKey*> Keys;
};
std::vector<const LogKey*> Joined(std::initializer_list<std::span<const LogKey* const>> lists) {
    std::vector<const LogKey*> keys;
    for (const std::span<const LogKey* const> list : lists)
        keys.insert(keys.end(), list.begin(), list.end());
    return keys;
}
const LogSection kSections[] = {
    {LangSection::Install, Joined({kSetupLogKeys, kSetupFailureKeys, kSharedFailureKeys})},
    {LangSection::Uninstall, Joined({kUninstallLogKeys, kSharedFailureKeys})}};

} // namespace

// Each text set holds every kind of line of both programs and every failure sentence they say,
// with the placeholders of its built-in text, and a log written with it is in its language only.
TEST(LogTexts, EveryLineInBothTextSetsAndInTheirLanguage) {
    struct Set {
        const wchar_t* File;
        bool English;
    };
    const Set sets[] = {
        {L"resources\\Lang-en.ini", true},       {L"resources\\Lang-zh.ini", false},
        {L"resources\\Lang.ini", true},          {L"sample\\second\\Lang.ini", true},
        {L"sample\\second\\Lang-zh.ini", false}, {L"tests\\fixtures\\LangTwoEnglish.ini", true}};
    for (const Set& set : sets) {
        const std::string bytes = ReadBytes(SourcePath(set.File));
        ASSERT_FALSE(bytes.empty()) << ToUtf8(set.File);
        const std::wstring text = DecodeIniBytes(bytes);
        for (const LogSection& section : kSections) {
            for (const LogKey* key : section.Keys) {
                const std::optional<std::wstring> value = FindIniValue(text, section.Name, key->Key);
                ASSERT_TRUE(value && !value->empty()) << ToUtf8(set.File) << " lacks " << ToUtf8(key->Key);
                EXPECT_EQ(Placeholders(*value), Placeholders(key->BuiltIn))
                    << ToUtf8(set.File) << " " << ToUtf8(key->Key) << "=" << ToUtf8(*value);
            }
            const std::vector<std::wstring> lines = WrittenLines(bytes, section.Name, section.Keys);
            ASSERT_EQ(lines.size(), section.Keys.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string shown =
                    ToUtf8(set.File) + " " + ToUtf8(section.Keys[i]->Key) + ": " + ToUtf8(lines[i]);
                const bool ascii =
                    std::all_of(lines[i].begin(), lines[i].end(), [](wchar_t c) { return c < 0x80; });
                if (set.English) {
                    EXPECT_TRUE(ascii) << shown;
                } else {
                    EXPECT_FALSE(ascii) << shown;
                    EXPECT_FALSE(HasEnglishWords(lines[i])) << shown;
                }
                EXPECT_EQ(lines[i].find(L"%s"), std::wstring::npos) << shown;
            }
        }
    }
}

// Without a language file, and for the keys a file lacks, a line has its built-in text; a line
// of several parts takes them in order.
TEST(LogTexts, BuiltInTextsStandInForTheKeysAFileLacks) {
    const std::string fixture = ReadBytes(SourcePath(L"tests\\fixtures\\LangTwoChinese.ini"));
    ASSERT_FALSE(fixture.empty());
    for (const std::string& bytes : {std::string(), fixture}) {
        RunLog::UseLanguage(bytes, LangSection::Install);
        for (const LogKey* key : kSetupLogKeys)
            EXPECT_EQ(RunLog::Text(*key), key->BuiltIn) << ToUtf8(key->Key);
    }
    const std::vector<std::wstring> lines =
        WrittenLines(ReadBytes(SourcePath(L"resources\\Lang-en.ini")), LangSection::Install,
                     std::vector<const LogKey*>{&SetupLogBuiltIn::logProduct});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"Product: 1; main program: 1; start program: 1");
    EXPECT_EQ(FormatInOrder(L"%s and %s, 100%%, %d", {L"a", L"b", L"c"}), L"a and b, 100%, %d");
    EXPECT_EQ(FormatInOrder(L"%s, %s", {L"a"}), L"a, %s");
}

// A reason Windows has no text for is told by its code alone, in any language set.
TEST(LogTexts, ASystemReasonWithoutATextIsItsCodeWithoutWords) {
    EXPECT_EQ(SystemErrorText(0xFFFE), L"65534");
    EXPECT_EQ(SystemErrorText(0x2AB0CDEF), L"0x2AB0CDEF");
    EXPECT_NE(SystemErrorText(ERROR_FILE_NOT_FOUND), L"2") << "a code Windows has a text for keeps it";
}
