#pragma once
// The uninstaller's visible texts: built in, replaced key by key from the section [Unistall] of
// the installation folder's "Lang\install.ini" when that file exists. The texts are read once,
// before the removal, since the language file is one of the files removed.
#include <string>

namespace UninstallBuiltIn {
inline constexpr const wchar_t* lblTitle = L"%s - 卸载程序";
inline constexpr const wchar_t* lblGuid = L"卸载向导";
inline constexpr const wchar_t* lblTip = L"确定要卸载 %s 吗？";
inline constexpr const wchar_t* btnOK = L"确定";
inline constexpr const wchar_t* btnCancel = L"取消";
inline constexpr const wchar_t* lblProgreasTip = L"正在卸载 %s，请稍候...";
inline constexpr const wchar_t* btnFinish = L"完成";
inline constexpr const wchar_t* lblStep3 = L"卸载完成";
inline constexpr const wchar_t* strTerminatExt = L"%s 正在运行，确定要终止程序，继续卸载吗？";
inline constexpr const wchar_t* strAtRestart = L"部分文件正在使用，将在重新启动 Windows 后删除。";
inline constexpr const wchar_t* strLeft = L"以下项目无法删除：";
inline constexpr const wchar_t* strNothing = L"此文件夹中没有 %s 的安装记录，没有可卸载的内容。";
inline constexpr const wchar_t* strBadRecord = L"%s 的安装记录无法读取，没有删除任何内容。";
inline constexpr const wchar_t* strAnotherRun =
    L"%s 的另一个安装或卸载程序正在运行，没有删除任何内容。请在它结束后再试。";
inline constexpr const wchar_t* strStillRuns = L"%s 仍在运行，无法关闭";
inline constexpr const wchar_t* strUndone = L"%s 的一次中断的安装已先被撤销。";
inline constexpr const wchar_t* strUndoneKept =
    L"无法恢复的内容保存在“%s”中，其中的“rollback.txt”列出了每个文件。";
} // namespace UninstallBuiltIn

struct UninstallTexts {
    std::wstring Caption;        // window caption and application title
    std::wstring Title;          // lblTitle at the top of the window
    std::wstring ConfirmTip;     // lblTip, with the display name
    std::wstring OkButton;       // btnOK
    std::wstring CancelButton;   // btnCancel
    std::wstring ProgressTip;    // lblProgreasTip, with the display name
    std::wstring FinishButton;   // btnFinish
    std::wstring Finished;       // lblStep3
    std::wstring RunningProduct; // strTerminatExt, with the display name
    std::wstring AtRestart;
    std::wstring Left;
    std::wstring Nothing;          // with the display name
    std::wstring BadRecord;        // with the display name
    std::wstring AnotherRun;       // strAnotherRun, with the display name
    std::wstring ProgramStillRuns; // strStillRuns, with a program's name and process id
    std::wstring Undone;           // strUndone, with the display name
    std::wstring UndoneKept;       // strUndoneKept, its "%s" left for the folder
};

// The texts from `langPath` (section "Unistall") with `displayName` in their "%s"; the built-in
// texts when the file does not exist. A key that the file lacks shows "???", as in the setup.
UninstallTexts ReadUninstallTexts(const std::wstring& langPath, const std::wstring& displayName);
