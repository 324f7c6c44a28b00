#pragma once
// The language sets a setup carries. The resource "Lang" is the first; a setup built with several
// language files also carries "Lang2", "Lang3", ... and the resource "LangTags", UTF-8 text with
// the language tag of each set on a line of its own ("zh-CN", "en-US"), in that order. A setup
// without "LangTags" carries one set of no known language.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct LangSet {
    std::wstring Tag; // empty when the setup names no language
    std::wstring Resource;
};

// The sets as the text of a "LangTags" resource lists them; one untagged set for an empty text.
std::vector<LangSet> LangSetsFromTags(const std::string& tagsText);
// The sets of this program's resources.
std::vector<LangSet> CarriedLangSets();

// The index of the set a run uses: the one `forced` (/LANG=) names, else the one of
// `interfaceLanguage`, else the first. A tag is matched without regard to case, first as a
// whole, then by its language alone (the part before the first "-": "en-GB" takes "en-US").
// A forced tag that matches no set is passed over.
size_t ChooseLangSet(const std::vector<LangSet>& sets, const std::optional<std::wstring>& forced,
                     const std::wstring& interfaceLanguage);

// The language of a tag ("zh-CN") as Windows numbers it; 0 (the system's choice) for an empty
// or unknown tag.
LANGID LangIdOfTag(const std::wstring& tag);

// The user's interface language as a tag ("zh-CN"); empty when the system gives none.
std::wstring InterfaceLanguageTag();
