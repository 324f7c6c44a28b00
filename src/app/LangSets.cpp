#include "app/LangSets.h"

#include <windows.h>

#include "base/Error.h"
#include "base/Resources.h"
#include "base/WideString.h"

namespace {

std::wstring Language(const std::wstring& tag) {
    return ToLowerAscii(tag.substr(0, tag.find(L'-')));
}

std::optional<size_t> Match(const std::vector<LangSet>& sets, const std::wstring& tag) {
    if (tag.empty())
        return std::nullopt;
    for (size_t i = 0; i < sets.size(); ++i)
        if (!sets[i].Tag.empty() && ToLowerAscii(sets[i].Tag) == ToLowerAscii(tag))
            return i;
    for (size_t i = 0; i < sets.size(); ++i)
        if (!sets[i].Tag.empty() && Language(sets[i].Tag) == Language(tag))
            return i;
    return std::nullopt;
}

} // namespace

std::vector<LangSet> LangSetsFromTags(const std::string& tagsText) {
    std::vector<LangSet> sets;
    const std::wstring text = FromUtf8(tagsText);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring tag = text.substr(start, end - start);
        start = end + 1;
        while (!tag.empty() && (tag.back() == L'\r' || tag.back() == L' '))
            tag.pop_back();
        if (tag.empty())
            continue;
        sets.push_back(
            {tag, sets.empty() ? std::wstring(L"Lang") : L"Lang" + std::to_wstring(sets.size() + 1)});
    }
    if (sets.empty())
        sets.push_back({L"", L"Lang"});
    return sets;
}

std::vector<LangSet> CarriedLangSets() {
    try {
        const ImageResource tags = FindImageResource(L"LangTags", L"FILE");
        return LangSetsFromTags(std::string(reinterpret_cast<const char*>(tags.Data), tags.Size));
    } catch (const SetupError&) {
        return LangSetsFromTags({}); // a setup of one language file
    }
}

size_t ChooseLangSet(const std::vector<LangSet>& sets, const std::optional<std::wstring>& forced,
                     const std::wstring& interfaceLanguage) {
    if (forced)
        if (const std::optional<size_t> index = Match(sets, *forced))
            return *index;
    return Match(sets, interfaceLanguage).value_or(0);
}

LANGID LangIdOfTag(const std::wstring& tag) {
    if (tag.empty())
        return 0;
    const LCID locale = LocaleNameToLCID(tag.c_str(), 0);
    return locale == 0 ? LANGID(0) : LANGIDFROMLCID(locale);
}

std::wstring InterfaceLanguageTag() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length =
        LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    return length > 1 ? std::wstring(name, length - 1) : std::wstring();
}
