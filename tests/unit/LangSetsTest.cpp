// The language sets a setup carries and the one a run takes.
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

// A setup of several language sets takes the one /LANG= names, else the user's interface
// language's, else its first; a tag matches as a whole, then by its language.
TEST(LangSets, TheSetOfTheForcedOrTheInterfaceLanguageElseTheFirst) {
    const std::vector<LangSet> sets = LangSetsFromTags("zh-CN\r\nen-US\r\n");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Tag, L"zh-CN");
    EXPECT_EQ(sets[0].Resource, L"Lang") << "the first set is the resource every setup has";
    EXPECT_EQ(sets[1].Resource, L"Lang2");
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
        const RunSwitches switches =
            ParseRunSwitches(SplitCommandLine(L"setup.exe " + std::wstring(c.commandLine)));
        EXPECT_EQ(ChooseLangSet(sets, switches.Lang, c.interfaceLanguage), c.chosen)
            << ToUtf8(c.commandLine) << " on " << ToUtf8(c.interfaceLanguage);
    }
    // A setup of one language file: always that file, whatever is asked.
    const std::vector<LangSet> one = LangSetsFromTags("");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Resource, L"Lang");
    EXPECT_EQ(ChooseLangSet(one, std::wstring(L"en-US"), L"en-US"), 0u);
}

// The interface language comes from the prefix's locale: English on 1252, Chinese on 936.
TEST(LangSets, InterfaceLanguageOfThePrefix) {
    const char* expected = std::getenv("EXPECTED_ACP");
    if (expected == nullptr)
        GTEST_SKIP() << "a prefix of the default locale (" << ToUtf8(InterfaceLanguageTag()) << ")";
    const std::wstring tag = InterfaceLanguageTag();
    EXPECT_EQ(tag, std::atoi(expected) == 936 ? L"zh-CN" : L"en-US");
}
