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
inline constexpr const wchar_t* lblInstallTo = L"安装到";
inline constexpr const wchar_t* strTerminatExt = L"%s 正在运行，确定要终止程序，继续安装吗？";

// The messages of refusals and failures. The folder's own message is followed on a new line by
// the reason of its refusal.
inline constexpr const wchar_t* strFolderRefused = L"安装目录“%s”不能使用。";
inline constexpr const wchar_t* strFolderNotAbsolute =
    L"请使用以盘符开头的完整路径，例如 D:\\Program Files\\软件。";
inline constexpr const wchar_t* strFolderInvalidName =
    L"路径中含有 Windows 不允许的名称或字符（< > : \" | ? *，或以点、空格结尾的名称）。";
inline constexpr const wchar_t* strFolderAboveRoot = L"路径中的“..”超出了磁盘的根目录。";
inline constexpr const wchar_t* strFolderDriveRoot = L"不能直接安装到磁盘的根目录，请选择其下的文件夹。";
inline constexpr const wchar_t* strFolderProtected =
    L"不能安装到 Program Files 文件夹本身，也不能安装到 Windows 文件夹中。";
inline constexpr const wchar_t* strFolderNoDrive = L"路径所在的磁盘不存在。";
inline constexpr const wchar_t* strFolderFileInTheWay = L"路径中有一个同名的文件。";
inline constexpr const wchar_t* strFolderPathTooLong = L"路径太长，超出了系统允许的长度。";
inline constexpr const wchar_t* strFolderNotCreated = L"无法创建安装目录“%s”，没有安装任何内容。";
inline constexpr const wchar_t* strValueTooLong =
    L"配置项 %s 的值太长：由它组成的路径会超出系统的限制。没有安装任何内容。";
inline constexpr const wchar_t* strFolderTooLong =
    L"用 %s 指定的安装目录太长：由它组成的路径会超出系统的限制。没有安装任何内容。";
inline constexpr const wchar_t* strAnotherSetup =
    L"%s 的另一个安装或卸载程序正在运行。请在它结束后再运行本安装程序。";
inline constexpr const wchar_t* strCannotStart = L"安装程序无法启动，没有更改任何内容。";
inline constexpr const wchar_t* strInstallFailed = L"安装失败，所做的更改已全部撤销。";
inline constexpr const wchar_t* strRollbackIncomplete = L"安装所做的更改未能全部撤销。";
inline constexpr const wchar_t* strRollbackKept =
    L"无法恢复的内容保存在“%s”中，其中的“rollback.txt”列出了每个文件。";
inline constexpr const wchar_t* strDowngrade = L"已安装较新版本的 %s，不能用较旧的版本覆盖。";
inline constexpr const wchar_t* strProgramRunning =
    L"产品的程序仍在运行，无法关闭。安装所做的更改已全部撤销。";
// An earlier run that ended abruptly was undone before this one (followed by strRollbackKept when
// something could not be put back).
inline constexpr const wchar_t* strRunUndone = L"上次中断的安装已被撤销。";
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
// Every message key with its built-in text, as the language files list them.
struct LangMessageKey {
    const wchar_t* Key;
    const wchar_t* BuiltIn;
};
inline constexpr LangMessageKey kLangMessageKeys[] = {
    {L"strFolderRefused", LangBuiltIn::strFolderRefused},
    {L"strFolderNotAbsolute", LangBuiltIn::strFolderNotAbsolute},
    {L"strFolderInvalidName", LangBuiltIn::strFolderInvalidName},
    {L"strFolderAboveRoot", LangBuiltIn::strFolderAboveRoot},
    {L"strFolderDriveRoot", LangBuiltIn::strFolderDriveRoot},
    {L"strFolderProtected", LangBuiltIn::strFolderProtected},
    {L"strFolderNoDrive", LangBuiltIn::strFolderNoDrive},
    {L"strFolderFileInTheWay", LangBuiltIn::strFolderFileInTheWay},
    {L"strFolderPathTooLong", LangBuiltIn::strFolderPathTooLong},
    {L"strFolderNotCreated", LangBuiltIn::strFolderNotCreated},
    {L"strValueTooLong", LangBuiltIn::strValueTooLong},
    {L"strFolderTooLong", LangBuiltIn::strFolderTooLong},
    {L"strAnotherSetup", LangBuiltIn::strAnotherSetup},
    {L"strCannotStart", LangBuiltIn::strCannotStart},
    {L"strInstallFailed", LangBuiltIn::strInstallFailed},
    {L"strRollbackIncomplete", LangBuiltIn::strRollbackIncomplete},
    {L"strRollbackKept", LangBuiltIn::strRollbackKept},
    {L"strDowngrade", LangBuiltIn::strDowngrade},
    {L"strProgramRunning", LangBuiltIn::strProgramRunning},
    {L"strRunUndone", LangBuiltIn::strRunUndone},
};

// A message of the installer (the LangBuiltIn texts from strFolderRefused on): the built-in text,
// replaced by the language file's text for the key when the file holds one. A key the file lacks
// keeps the built-in text, as the uninstaller's optional keys do: files written before a message
// existed know nothing of it.
std::wstring LangMessage(const std::wstring& langPath, const std::wstring& key, const std::wstring& builtIn);
// The same from a language file's bytes, for a message shown before the file is written.
std::wstring LangMessageInBytes(const std::string& fileBytes, const std::wstring& key,
                                const std::wstring& builtIn);

WindowTexts ReadWindowTexts(const std::wstring& langPath, const std::wstring& displayName);
