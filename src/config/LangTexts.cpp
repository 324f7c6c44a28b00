#include "config/LangTexts.h"

#include <windows.h>

#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/IniText.h"

namespace {} // namespace

std::wstring ReadLangText(const std::wstring& fileName, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue) {
    std::wstring result = defaultValue.empty() ? L"???" : defaultValue;
    std::wstring file = fileName;
    if (!FileExists(file)) {
        file = ExtractFilePath(ExeName()) + fileName;
        if (!FileExists(file))
            return result;
    }
    const std::optional<std::wstring> text =
        FindIniValue(DecodeIniBytes(ReadIniFileBytes(file)), section, key);
    if (text && !text->empty())
        result = *text;
    return result;
}

std::wstring LangText(const std::wstring& langPath, const std::wstring& key, const std::wstring& builtIn) {
    if (!FileExists(langPath))
        return builtIn;
    return ReadLangText(langPath, LangSection::Install, key, L"???");
}

std::wstring LangMessage(const std::wstring& langPath, const std::wstring& key, const std::wstring& builtIn) {
    if (!FileExists(langPath))
        return builtIn;
    return ReadLangText(langPath, LangSection::Install, key, builtIn);
}

std::wstring LangMessageInBytes(const std::string& fileBytes, const std::wstring& key,
                                const std::wstring& builtIn) {
    const std::optional<std::wstring> text =
        FindIniValue(DecodeIniBytes(fileBytes), LangSection::Install, key);
    return text && !text->empty() ? *text : builtIn;
}

WindowTexts ReadWindowTexts(const std::wstring& langPath, const std::wstring& displayName) {
    WindowTexts texts;
    const bool haveFile = FileExists(langPath);
    texts.Caption =
        haveFile ? FormatOne(ReadLangText(langPath, LangSection::Install, L"lblTitle", L"???"), displayName)
                 : displayName + LangBuiltIn::TitleSuffix;
    texts.ProgressTip =
        FormatOne(LangText(langPath, L"lblProgreasTip", LangBuiltIn::lblProgreasTip), displayName);
    texts.FinishButton = LangText(langPath, L"btnFinish", LangBuiltIn::btnFinish);
    texts.InstallButton = LangText(langPath, L"btnInstall", LangBuiltIn::btnInstall);
    texts.Title = LangText(langPath, L"lblGuid", LangBuiltIn::lblGuid);
    if (haveFile) {
        texts.License = ReadLangText(langPath, LangSection::Install, L"lblLicense", L"???");
        texts.LicenseLink = ReadLangText(langPath, LangSection::Install, L"lblLicenseFile", L"???");
    }
    return texts;
}
