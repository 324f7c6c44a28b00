#pragma once
// The installer's visible texts: built into the program, replaced key by key from the
// language file "Lang.ini" (section [Install]) when that file exists.
#include <optional>
#include <string>

// Sections of the language file: the installer's texts, and the uninstaller's (spelt so).
namespace LangSection {
inline constexpr const wchar_t* Install = L"Install";
inline constexpr const wchar_t* Uninstall = L"Unistall";
} // namespace LangSection

// The one lookup of a language text, for the installer and the uninstaller alike: the default
// (or "???" for an empty one) unless the file, found as given or else beside the running program,
// holds a non-empty value for the key in that section. The file is GBK (code page 936) without a
// byte-order mark and is decoded as such on every system, whatever its ANSI code page; otherwise
// the profile read's rules hold (IniText.h). The file is read anew on every call and never
// written.
std::wstring ReadLangText(const std::wstring& fileName, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue);

// Built-in texts of the keys the installer reads.
namespace LangBuiltIn {
inline constexpr const wchar_t* TitleSuffix = L" - 安装程序"; // joined to the display name
inline constexpr const wchar_t* lblGuid = L"安装向导";
inline constexpr const wchar_t* btnInstall = L"立即安装";
inline constexpr const wchar_t* btnFinish = L"完成";
inline constexpr const wchar_t* lblProgreasTip = L"正在安装 %s,请稍后...";
inline constexpr const wchar_t* lblLicense = L"已经阅读并同意安装协议";
inline constexpr const wchar_t* lblLicenseFile = L"了解详情";
inline constexpr const wchar_t* strNotEnoughSpace = L"磁盘 %s 的剩余空间不足，请重新设置安装目录！";
inline constexpr const wchar_t* btnSelectFolder = L"选择安装目录";
inline constexpr const wchar_t* strTerminatExt = L"%s 正在运行，确定要终止程序，继续安装吗？";
inline constexpr const wchar_t* strDowngrade = L"已安装较新版本的 %s，不能用较旧的版本覆盖。";
} // namespace LangBuiltIn

// One text as every caller of the installer takes it: the built-in text, replaced by
// ReadLangText(langPath, "Install", key, "???") when the language file exists.
std::wstring LangText(const std::wstring& langPath, const std::wstring& key, const std::wstring& builtIn);

// The texts set at the first showing of the main window.
struct WindowTexts {
    std::wstring Caption;     // window caption and application title
    std::wstring ProgressTip; // lblProgreasTip
    std::wstring FinishButton;
    std::wstring InstallButton;
    std::wstring Title; // lblGuid
    // Only when the language file exists; otherwise the labels keep their designed texts.
    std::optional<std::wstring> License;
    std::optional<std::wstring> LicenseLink;
};
WindowTexts ReadWindowTexts(const std::wstring& langPath, const std::wstring& displayName);
