#include "UninstallTexts.h"

#include "base/FileSystem.h"
#include "base/WideString.h"
#include "config/LangTexts.h"

UninstallTexts ReadUninstallTexts(const std::wstring& langPath, const std::wstring& displayName) {
    const bool haveFile = FileExists(langPath);
    const auto text = [&](const wchar_t* key, const wchar_t* builtIn) {
        // Keys a language file lacks keep the built-in text: older files know only six of them.
        return haveFile ? ReadLangText(langPath, LangSection::Uninstall, key, builtIn)
                        : std::wstring(builtIn);
    };
    UninstallTexts texts;
    texts.Caption = FormatOne(text(L"lblTitle", UninstallBuiltIn::lblTitle), displayName);
    texts.Title = text(L"lblGuid", UninstallBuiltIn::lblGuid);
    texts.ConfirmTip = FormatOne(text(L"lblTip", UninstallBuiltIn::lblTip), displayName);
    texts.OkButton = text(L"btnOK", UninstallBuiltIn::btnOK);
    texts.CancelButton = text(L"btnCancel", UninstallBuiltIn::btnCancel);
    texts.ProgressTip = FormatOne(text(L"lblProgreasTip", UninstallBuiltIn::lblProgreasTip), displayName);
    texts.FinishButton = text(L"btnFinish", UninstallBuiltIn::btnFinish);
    texts.Finished = text(L"lblStep3", UninstallBuiltIn::lblStep3);
    texts.RunningProduct = FormatOne(text(L"strTerminatExt", UninstallBuiltIn::strTerminatExt), displayName);
    texts.AtRestart = text(L"strAtRestart", UninstallBuiltIn::strAtRestart);
    texts.Left = text(L"strLeft", UninstallBuiltIn::strLeft);
    texts.Nothing = FormatOne(text(L"strNothing", UninstallBuiltIn::strNothing), displayName);
    texts.BadRecord = FormatOne(text(L"strBadRecord", UninstallBuiltIn::strBadRecord), displayName);
    texts.AnotherRun = FormatOne(text(L"strAnotherRun", UninstallBuiltIn::strAnotherRun), displayName);
    texts.ProgramStillRuns = text(L"strStillRuns", UninstallBuiltIn::strStillRuns);
    texts.Undone = FormatOne(text(L"strUndone", UninstallBuiltIn::strUndone), displayName);
    texts.UndoneKept = text(L"strUndoneKept", UninstallBuiltIn::strUndoneKept);
    return texts;
}
