#include "config/LangTexts.h"

#include "app/Common.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"

std::wstring ReadLangText(const std::wstring& fileName, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue) {
    std::wstring result = defaultValue.empty() ? L"???" : defaultValue;
    std::wstring file = fileName;
    if (!FileExists(file)) {
        file = ExtractFilePath(ExeName()) + fileName;
        if (!FileExists(file))
            return result;
    }
    const std::wstring text = ReadIniValue(file, section, key, result);
    if (!text.empty())
        result = text;
    return result;
}

std::wstring LangText(const std::wstring& langPath, const std::wstring& key, const std::wstring& builtIn) {
    if (!FileExists(langPath))
        return builtIn;
    return ReadLangText(langPath, L"Install", key, L"???");
}

WindowTexts ReadWindowTexts(const std::wstring& langPath, const std::wstring& displayName) {
    WindowTexts texts;
    const bool haveFile = FileExists(langPath);
    texts.Caption = haveFile ? FormatOne(ReadLangText(langPath, L"Install", L"lblTitle", L"???"), displayName)
                             : displayName + LangBuiltIn::TitleSuffix;
    texts.ProgressTip = FormatOne(LangText(langPath, L"lblProgreasTip", LangBuiltIn::lblProgreasTip), displayName);
    texts.FinishButton = LangText(langPath, L"btnFinish", LangBuiltIn::btnFinish);
    texts.InstallButton = LangText(langPath, L"btnInstall", LangBuiltIn::btnInstall);
    texts.Title = LangText(langPath, L"lblGuid", LangBuiltIn::lblGuid);
    if (haveFile) {
        texts.License = ReadLangText(langPath, L"Install", L"lblLicense", L"???");
        texts.LicenseLink = ReadLangText(langPath, L"Install", L"lblLicenseFile", L"???");
    }
    return texts;
}
