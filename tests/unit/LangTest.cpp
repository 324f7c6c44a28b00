/*
 * Checks how language files are found, decoded and looked up, and how their texts become window
 * texts and messages. File bytes are decoded by DecodeIniBytes and searched by the rules of the
 * Windows profile functions, then ReadWindowTexts and the message functions put names into the
 * placeholders. Window texts and messages treat a missing key differently: a window text shows
 * question marks, a message keeps its built-in text. The last tests choose between several
 * language sets by switch and interface language. EXPECTED_ACP, set from outside, tells which code
 * page a run is meant to have.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "app/InstallFolder.h"
#include "app/LangSets.h"
#include "app/RunGuards.h"
#include "app/RunSwitches.h"
#include "base/WideString.h"
#include "config/IniText.h"
#include "config/LangTexts.h"
#include "engine/InstallSequence.h"

// This program runs in prefixes of different code pages; the texts must not depend on it.
static const std::wstring kShippedLang = SourcePath(L"resources\\Lang.ini");
static const std::wstring kChineseLang = SourcePath(L"tests\\fixtures\\LangChinese.ini"); // GBK, CR LF

// Confirms that the run really has the code page it was started for. Otherwise all runs could
// share one code page and the other tests would pass without showing that the texts are
// independent of it.
TEST(LangTexts, RunsInTheCodePageOfItsPrefix) {
    const char* expected = std::getenv("EXPECTED_ACP");
    if (expected == nullptr)
        GTEST_SKIP() << "a prefix of the default locale (code page " << GetACP() << ")";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

// The fixture holds GBK bytes, so a reader that decoded with the current code page would give the
// Chinese texts correctly on 936 and garbled on 1252.
TEST(LangTexts, ChineseEnglishAndMixedTextsReadTheSameOnEveryCodePage) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {LangSection::Install, L"lblTitle", L"%s 羽毛笔安装向导"},
        {LangSection::Install, L"lblGuid", L"羽毛笔 Setup guide"}, // written LBLGUID, blanks around
        {LangSection::Install, L"btnInstall", L"立即安装"},
        {LangSection::Install, L"btnFinish", L"Complete"},
        {LangSection::Install, L"lblLicense", L"我已阅读 && 同意 License"},
        {LangSection::Install, L"lblProgreasTip", L"正在安装 %s，请稍候……"},
        {LangSection::Install, L"btnSelectFolder", L"???"}, // empty
        {LangSection::Install, L"strTerminatExt", L"???"},  // absent
        {LangSection::Uninstall, L"lblTip", L"确定要卸载 %s 吗？"},
        {LangSection::Uninstall, L"btnCancel", L"Cancel"},
        {LangSection::Uninstall, L"lblProgreasTip", L"正在卸载 %s, please wait..."},
        {LangSection::Uninstall, L"lblStep3", L"卸载完成 (Done)"},
    };
    // The last argument comes back both for a key with an empty value and for one that is absent.
    // Placeholders and doubled ampersands come back untouched here.
    for (const Case& c : cases)
        EXPECT_EQ(ReadLangText(kChineseLang, c.section, c.key, L"???"), c.expected)
            << c.section << L"." << c.key;

    // Here the product name goes into the placeholder: "%s 羽毛笔安装向导" becomes "Tonvia 羽毛笔安装向导".
    const WindowTexts texts = ReadWindowTexts(kChineseLang, L"Tonvia");
    EXPECT_EQ(texts.Caption, L"Tonvia 羽毛笔安装向导");
    EXPECT_EQ(texts.ProgressTip, L"正在安装 Tonvia，请稍候……");
    EXPECT_EQ(texts.InstallButton, L"立即安装");
    EXPECT_EQ(texts.LicenseLink, L"了解详情 (More)");
}

// The lookup keeps the profile read's rules: each text read here by our reader equals what
// GetPrivateProfileStringW gives for the same text in a UTF-16 file.
TEST(LangTexts, SameRulesAsTheProfileRead) {
    struct Case {
        const wchar_t* name;
        std::wstring text;
        const wchar_t* section;
        const wchar_t* key;
    };
    // Longer than the 2048-character buffer used below, where the Windows function stores at most
    // 2047 characters and the terminating null. FindIniValue must cut its value at the same place
    // to compare equal.
    const std::wstring longValue(3000, L'长');
    const Case cases[] = {
        {L"names in any case, blanks around", L"[INSTALL]\r\n  BtnInstall \t=\t 安装 \r\n", L"install",
         L"btninstall"},
        {L"blanks around the names asked for", L"[Install]\r\nkey=v\r\n", L" Install ", L" key "},
        {L"blanks inside the brackets", L"[ Install ]\r\nkey=v\r\n", L"Install", L"key"},
        {L"empty value", L"[Install]\r\nkey=\r\n", L"Install", L"key"},
        {L"no '=' on the key's line", L"[Install]\r\nkey\r\nkey=late\r\n", L"Install", L"key"},
        {L"first of two keys", L"[Install]\r\nkey=first\r\nkey=second\r\n", L"Install", L"key"},
        {L"second section of the same name",
         L"[Install]\r\nother=1\r\n[Other]\r\nkey=x\r\n[install]\r\nkey=second\r\n", L"Install", L"key"},
        {L"key only in another section", L"[Other]\r\nkey=x\r\n[Install]\r\n", L"Install", L"key"},
        {L"key before any section", L"key=x\r\n[Install]\r\n", L"Install", L"key"},
        {L"quotes around the value", L"[Install]\r\na=\"quoted\"\r\n", L"Install", L"a"},
        {L"single quotes", L"[Install]\r\na='q'\r\n", L"Install", L"a"},
        {L"unmatched quote", L"[Install]\r\na=\"half\r\n", L"Install", L"a"},
        {L"lone quote", L"[Install]\r\na=\"\r\n", L"Install", L"a"},
        {L"'=' in the value", L"[Install]\r\na = b = c\r\n", L"Install", L"a"},
        {L"header without ']'", L"[Install]\r\n[broken=x\r\n", L"Install", L"[broken"},
        {L"text after ']'", L"[Install] tail\r\na=x\r\n", L"Install", L"a"},
        {L"LF only, no final line end", L"[Install]\na=one\nb=two", L"Install", L"b"},
        {L"CR only", L"[Install]\ra=one\rb=two\r", L"Install", L"b"},
        {L"end-of-file mark as a blank", L"[Install]\r\na=x\x1A\r\n", L"Install", L"a"},
        {L"ideographic space around", L"[Install]\r\na=\x3000全角\x3000\r\n", L"Install", L"a"},
        {L"beyond 2047 characters", L"[Install]\r\na=" + longValue + L"\r\n", L"Install", L"a"},
        {L"quoted, beyond 2047", L"[Install]\r\na=\"" + longValue + L"\"\r\n", L"Install", L"a"},
    };
    TempFolder folder;
    const std::wstring path = folder / L"same.ini";
    for (const Case& c : cases) {
        // The file is UTF-16 so that the Windows function does not convert it through the code
        // page of the prefix. FindIniValue gets the same text directly, which leaves decoding out
        // of this comparison.
        WriteUtf16(path, c.text);
        wchar_t buffer[2048] = {};
        const DWORD length = GetPrivateProfileStringW(c.section, c.key, L"", buffer, 2048, path.c_str());
        const std::wstring profile(buffer, length);
        // The expected value is whatever Windows returns, so a new case needs only its text and
        // names. A key that is not found becomes an empty text on both sides, so this comparison
        // does not tell it from an empty value.
        EXPECT_EQ(FindIniValue(c.text, c.section, c.key).value_or(L""), profile) << c.name;
    }
}

TEST(LangTexts, DecodesByTheByteOrderMarkOrElseAsGbk) {
    const std::wstring text = L"[Install]\r\na=安装 Setup\r\n";
    std::string utf16be = "\xFE\xFF";
    // Big-endian puts the high byte first: 安, U+5B89, becomes 5B 89.
    for (wchar_t c : text) {
        utf16be.push_back(static_cast<char>(c >> 8));
        utf16be.push_back(static_cast<char>(c & 0xFF));
    }
    // A GBK character takes at most two bytes, so twice the length is enough. The 23 characters
    // here need 25 bytes, one for each ASCII character and two for each of the two Chinese ones,
    // and the resize drops the rest.
    std::string gbk(text.size() * 2, '\0');
    gbk.resize(WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), gbk.data(),
                                   static_cast<int>(gbk.size()), nullptr, nullptr));
    // The memory of a wide string on Windows is already little-endian with two bytes per unit, so
    // it only needs the mark in front.
    const std::string utf16le =
        "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    // The GBK bytes are the one form without a mark. All four must give exactly the same text, so
    // the mark itself must not remain as a first character.
    for (const std::string& bytes : {gbk, utf16le, utf16be, "\xEF\xBB\xBF" + ToUtf8(text)})
        EXPECT_EQ(DecodeIniBytes(bytes), text);
}

TEST(LangTexts, ShippedFileGivesTheEnglishTexts) {
    const WindowTexts texts = ReadWindowTexts(kShippedLang, L"Sonexa Tonvia 7.0");
    EXPECT_EQ(texts.Caption, L"Sonexa Tonvia 7.0 - Install program");
    EXPECT_EQ(texts.ProgressTip, L"Sonexa Tonvia 7.0 is installing, please wait...");
    EXPECT_EQ(texts.FinishButton, L"Complete");
    EXPECT_EQ(texts.InstallButton, L"Install");
    EXPECT_EQ(texts.Title, L"Install guide");
    // The licence texts are optional, so their presence is checked before the value is read.
    ASSERT_TRUE(texts.License.has_value());
    EXPECT_EQ(*texts.License, L"Read && Accept the install agreement") << "the label shows one &";
    EXPECT_EQ(*texts.LicenseLink, L"Know More");
    // LangText gives the text with its placeholder, and FormatOne puts the drive in.
    EXPECT_EQ(FormatOne(LangText(kShippedLang, L"strNotEnoughSpace", LangBuiltIn::strNotEnoughSpace), L"D:"),
              L"Space in disk D: is not enough, please change install folder!");
    EXPECT_EQ(LangText(kShippedLang, L"btnSelectFolder", LangBuiltIn::btnSelectFolder),
              L"Select install folder");
    EXPECT_EQ(ReadLangText(kShippedLang, LangSection::Uninstall, L"btnOK", L"???"), L"OK");
}

// With no file at all, the window gets the built-in Chinese texts. The two licence texts stay
// unset instead, so that the caller can tell that there is nothing to replace.
TEST(LangTexts, WithoutTheFileTheBuiltInTexts) {
    TempFolder folder;
    const WindowTexts texts = ReadWindowTexts(folder / L"Lang.ini", L"Tonvia");
    EXPECT_EQ(texts.Caption, L"Tonvia - 安装程序");
    EXPECT_EQ(texts.ProgressTip, L"正在安装 Tonvia,请稍后...");
    EXPECT_EQ(texts.Title, L"安装向导");
    EXPECT_FALSE(texts.License.has_value()) << "the licence label keeps its designed text";
    EXPECT_FALSE(texts.LicenseLink.has_value());
}

// Once the file exists, a missing key no longer falls back to the built-in text. The title key is
// absent and btnInstall is empty, and both give question marks. LBLTITLE is found in spite of its
// case, and the blanks around its value are dropped.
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
    // A bare name is tried in the current folder first, so that is elsewhere here.
    TempFolder elsewhere;
    // The program's folder is shared by the runs in every prefix: take a name nobody holds.
    std::wstring name, beside;
    // CopyFileW with TRUE fails if the name exists, so testing and taking the name are one step
    // and two runs cannot get the same file. A taken name moves on to the next number, and another
    // error ends the test instead of looping forever.
    for (unsigned i = GetTickCount();; ++i) {
        name = L"beside_" + std::to_wstring(i) + L".ini";
        beside = ExtractFilePath(ExeName()) + name;
        if (CopyFileW(kChineseLang.c_str(), beside.c_str(), TRUE))
            break;
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    }
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // results are checked. Later tests would otherwise inherit it.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(elsewhere.Path().c_str());
    const std::wstring found = ReadLangText(name, LangSection::Install, L"btnInstall", L"");
    const std::wstring missing =
        ReadLangText(L"no-such-lang-file.ini", LangSection::Install, L"btnInstall", L"");
    // For a file that does not exist, a default given by the caller is returned as it is, while
    // the empty default above turns into question marks.
    const std::wstring fallback =
        ReadLangText(L"no-such-lang-file.ini", LangSection::Install, L"btnInstall", L"fallback");
    SetCurrentDirectoryW(previous);
    DeleteFileW(beside.c_str());
    EXPECT_EQ(found, L"立即安装");
    EXPECT_EQ(missing, L"???");
    EXPECT_EQ(fallback, L"fallback");
}

// Every message the installer composes, in the language of the given file.
static std::vector<std::wstring> AllMessages(const std::wstring& langPath) {
    // The order is fixed, so the lists of two files can be compared element by element. The names
    // and paths put into the messages are plain ASCII, so any other character comes from the
    // message text itself.
    std::vector<std::wstring> messages;
    for (InstallFolderRefusal refusal :
         {InstallFolderRefusal::NotAbsolute, InstallFolderRefusal::InvalidName,
          InstallFolderRefusal::AboveDriveRoot, InstallFolderRefusal::DriveRoot,
          InstallFolderRefusal::ProtectedFolder, InstallFolderRefusal::NoExistingFolder,
          InstallFolderRefusal::FileInTheWay})
        messages.push_back(InstallFolderRefusalMessage(langPath, L"C:\\Apps\\", refusal));
    messages.push_back(OverLongValueMessage(langPath, L"DisplayName"));
    messages.push_back(OverLongValueMessage(langPath, L"/DIR="));
    messages.push_back(AnotherSetupRunningMessage(langPath, L"Lumen"));
    RollbackResult rollback;
    rollback.KeptFolder = L"C:\\ProgramData\\Setup Rollback\\Rollback 1\\";
    messages.push_back(RollbackIncompleteMessage(langPath, rollback));
    for (const LangMessageKey& message : kLangMessageKeys)
        messages.push_back(LangMessage(langPath, message.Key, message.BuiltIn));
    return messages;
}

static bool IsAscii(const std::wstring& text) {
    // An empty text counts as ASCII, so the check of the built-in messages also fails if one of
    // them is empty.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// The shipped file and the English text set give every message in English, with the same
// placeholders as the built-in texts; the Chinese text set gives the built-in texts.
TEST(LangTexts, EveryMessageInTheLanguageOfItsFile) {
    TempFolder folder;
    const std::vector<std::wstring> builtIn = AllMessages(folder / L"none.ini");
    EXPECT_EQ(AllMessages(SourcePath(L"resources\\Lang-zh.ini")), builtIn);
    // Each built-in message must hold a character outside ASCII. This is what gives the ASCII
    // check below its meaning: a key missing from an English file would fall back to the built-in
    // text and be noticed.
    for (const std::wstring& text : builtIn)
        EXPECT_FALSE(IsAscii(text)) << ToUtf8(text);
    for (const wchar_t* file : {L"resources\\Lang.ini", L"resources\\Lang-en.ini"}) {
        const std::wstring path = SourcePath(file);
        for (const std::wstring& text : AllMessages(path))
            EXPECT_TRUE(IsAscii(text)) << ToUtf8(file) << ": " << ToUtf8(text);
        for (const LangMessageKey& message : kLangMessageKeys) {
            const std::wstring text = ReadLangText(path, LangSection::Install, message.Key, L"");
            // A translation that loses its %s would drop the name or path from the message, and
            // one that gains it would show a placeholder with nothing to fill it.
            EXPECT_EQ(text.find(L"%s") != std::wstring::npos,
                      std::wstring(message.BuiltIn).find(L"%s") != std::wstring::npos)
                << ToUtf8(file) << ": " << ToUtf8(message.Key);
        }
    }
    const WindowTexts english = ReadWindowTexts(SourcePath(L"resources\\Lang-en.ini"), L"Lumen");
    EXPECT_EQ(english.Caption, L"Lumen - Setup");
    const WindowTexts chinese = ReadWindowTexts(SourcePath(L"resources\\Lang-zh.ini"), L"Lumen");
    const WindowTexts none = ReadWindowTexts(folder / L"none.ini", L"Lumen");
    EXPECT_EQ(chinese.Caption, none.Caption);
    EXPECT_EQ(chinese.ProgressTip, none.ProgressTip);
    EXPECT_EQ(chinese.Title, none.Title);
    // Compared with the built-in constant and not with the texts read without a file, because
    // there the licence text is unset.
    EXPECT_EQ(chinese.License, std::optional<std::wstring>(LangBuiltIn::lblLicense));
}

// A key the file lacks keeps the built-in message, where a window text would show "???".
TEST(LangTexts, AMessageTheFileLacksKeepsItsBuiltInText) {
    TempFolder folder;
    const std::wstring path = folder / L"Lang.ini";
    // The file has one usable message, one empty one and no strValueTooLong. Both the empty and
    // the absent key give the built-in text, so a partly translated file still shows complete
    // messages.
    WriteBytes(path, "[Install]\r\nstrAnotherSetup=Setup of %s runs\r\nstrInstallFailed=\r\n");
    EXPECT_EQ(AnotherSetupRunningMessage(path, L"Lumen"), L"Setup of Lumen runs");
    EXPECT_EQ(LangMessage(path, L"strInstallFailed", LangBuiltIn::strInstallFailed),
              LangBuiltIn::strInstallFailed);
    EXPECT_EQ(OverLongValueMessage(path, L"AppID"), FormatOne(LangBuiltIn::strValueTooLong, L"AppID"));
    // This variant takes the contents of a language file instead of its path. The mark in front
    // makes them UTF-8; without it they would be read as GBK.
    EXPECT_EQ(LangMessageInBytes("\xEF\xBB\xBF[Install]\r\nstrCannotStart=Kann nicht\r\n", L"strCannotStart",
                                 LangBuiltIn::strCannotStart),
              L"Kann nicht");
}

// A setup of several language sets takes the one /LANG= names, else the user's interface
// language's, else its first; a tag matches as a whole, then by its language.
TEST(LangSets, TheSetOfTheForcedOrTheInterfaceLanguageElseTheFirst) {
    const std::vector<LangSet> sets = LangSetsFromTags("zh-CN\r\nen-US\r\n");
    // The line end after the last tag does not start a third set. The test stops here on a wrong
    // count, since the lines below index both sets.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Tag, L"zh-CN");
    EXPECT_EQ(sets[0].Resource, L"Lang") << "the first set is the resource every setup has";
    EXPECT_EQ(sets[1].Resource, L"Lang2");
    // The chosen value is an index into the sets, 0 for zh-CN and 1 for en-US. /lang=zh equals no
    // whole tag, so its language part picks 0 although the interface is English. /LANG=fr-FR
    // matches neither way, so the interface language en-US decides and gives 1.
    const struct {
        const wchar_t* commandLine;
        const wchar_t* interfaceLanguage;
        size_t chosen;
    } cases[] = {
        {L"", L"en-US", 1},
        {L"", L"zh-CN", 0},
        {L"", L"en-GB", 1},                        // the same language
        {L"", L"EN-us", 1},                        // any case
        {L"", L"de-DE", 0},                        // none: the first
        {L"", L"", 0},                             // no interface language
        {L"/LANG=en-US", L"zh-CN", 1},             // forced
        {L"/lang=zh /VERYSILENT", L"en-US", 0},    // forced by the language alone, any case
        {L"/LANG=fr-FR", L"en-US", 1},             // a set the setup lacks: as without the switch
        {L"/LANG=en-US /LANG=zh-CN", L"en-US", 0}, // the last one wins
    };
    for (const auto& c : cases) {
        // The switches go through the real parser, with a program name in front as in a full
        // command line. ChooseLangSet sees only the one value left in Lang, so it is the parser
        // that lets the last of two switches win.
        const RunSwitches switches =
            ParseRunSwitches(SplitCommandLine(L"setup.exe " + std::wstring(c.commandLine)));
        EXPECT_EQ(ChooseLangSet(sets, switches.Lang, c.interfaceLanguage), c.chosen)
            << ToUtf8(c.commandLine) << " on " << ToUtf8(c.interfaceLanguage);
    }
    // A setup of one language file: always that file, whatever is asked.
    const std::vector<LangSet> one = LangSetsFromTags("");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Resource, L"Lang");
    // With a single set, 0 is the only valid index, so neither the switch nor the interface
    // language may lead to another.
    EXPECT_EQ(ChooseLangSet(one, std::wstring(L"en-US"), L"en-US"), 0u);
}

// The interface language comes from the prefix's locale: English on 1252, Chinese on 936.
TEST(LangSets, InterfaceLanguageOfThePrefix) {
    const char* expected = std::getenv("EXPECTED_ACP");
    if (expected == nullptr)
        GTEST_SKIP() << "a prefix of the default locale (" << ToUtf8(InterfaceLanguageTag()) << ")";
    const std::wstring tag = InterfaceLanguageTag();
    // Every expected code page but 936 is taken to mean English, so a prefix with a third language
    // would need its own tag here.
    EXPECT_EQ(tag, std::atoi(expected) == 936 ? L"zh-CN" : L"en-US");
}
