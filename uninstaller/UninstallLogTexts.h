#pragma once
// The kinds of lines in the uninstaller's log, read from the section [Unistall] of the installed
// language file (with the lines both programs write, LogTexts.h).
#include "app/LogTexts.h"

namespace UninstallLogBuiltIn {
inline constexpr LogKey logUninstaller{L"logUninstaller", L"卸载程序：%s"};
inline constexpr LogKey logCouldNotStart{L"logCouldNotStart", L"无法开始卸载：%s"};
// The reason of logCouldNotStart when the private copy does not start.
inline constexpr LogKey logCopyNotStarted{L"logCopyNotStarted", L"私有副本没有启动"};
inline constexpr LogKey logPrivateCopy{L"logPrivateCopy", L"私有副本：%s"};
inline constexpr LogKey logSilent{L"logSilent", L"不显示窗口的卸载"};
inline constexpr LogKey logWindow{L"logWindow", L"显示窗口的卸载"};
inline constexpr LogKey logFolder{L"logFolder", L"安装目录：%s"};
inline constexpr LogKey logNothingRemoved{L"logNothingRemoved", L"没有删除任何内容：%s"};
inline constexpr LogKey logRecordItems{L"logRecordItems", L"安装记录：%s 项"};
inline constexpr LogKey logClosePrograms{L"logClosePrograms", L"关闭产品正在运行的程序"};
inline constexpr LogKey logStillRunning{L"logStillRunning", L"仍在运行：%s"};
inline constexpr LogKey logStopThrough{L"logStopThrough", L"通过 %s 停止产品的进程"};
inline constexpr LogKey logPluginNotPlaced{L"logPluginNotPlaced", L"进程插件“%s”不是安装程序放置的文件；没有加载它"};
inline constexpr LogKey logComponentNotPlaced{L"logComponentNotPlaced",
                                              L"组件“%s”不是安装程序放置的文件；没有注销它"};
inline constexpr LogKey logRemoveItems{L"logRemoveItems", L"删除已记录的项目"};
inline constexpr LogKey logLeft{L"logLeft", L"保留：%s"};
inline constexpr LogKey logAtRestart{L"logAtRestart", L"正在使用的文件将在 Windows 重新启动时删除"};
// What each exit code means, in the outcome line.
inline constexpr LogKey logExit0{L"logExit0", L"已卸载"};
inline constexpr LogKey logExit1{L"logExit1", L"已取消"};
inline constexpr LogKey logExit2{L"logExit2", L"没有可卸载的内容"};
inline constexpr LogKey logExit3{L"logExit3", L"失败，部分已记录的项目保留"};
inline constexpr LogKey logExit4{L"logExit4", L"已卸载，正在使用的文件将在重新启动时删除"};
inline constexpr LogKey logExit5{L"logExit5", L"已拒绝"};
inline constexpr LogKey logExit6{L"logExit6", L"无法开始"};
inline constexpr LogKey logExit7{L"logExit7", L"该产品的另一个安装或卸载程序正在运行"};
inline constexpr LogKey logExitOther{L"logExitOther", L"退出代码 %s"};
} // namespace UninstallLogBuiltIn

// Every kind of line of the uninstaller's log.
inline constexpr const LogKey* kUninstallLogKeys[] = {
    &LogBuiltIn::logNotUndone,
    &LogBuiltIn::logStaleWorkRemoved,
    &LogBuiltIn::logRunUndone,
    &LogBuiltIn::logOutcome,
    &UninstallLogBuiltIn::logUninstaller,
    &UninstallLogBuiltIn::logCouldNotStart,
    &UninstallLogBuiltIn::logCopyNotStarted,
    &UninstallLogBuiltIn::logPrivateCopy,
    &UninstallLogBuiltIn::logSilent,
    &UninstallLogBuiltIn::logWindow,
    &UninstallLogBuiltIn::logFolder,
    &UninstallLogBuiltIn::logNothingRemoved,
    &UninstallLogBuiltIn::logRecordItems,
    &UninstallLogBuiltIn::logClosePrograms,
    &UninstallLogBuiltIn::logStillRunning,
    &UninstallLogBuiltIn::logStopThrough,
    &UninstallLogBuiltIn::logPluginNotPlaced,
    &UninstallLogBuiltIn::logComponentNotPlaced,
    &UninstallLogBuiltIn::logRemoveItems,
    &UninstallLogBuiltIn::logLeft,
    &UninstallLogBuiltIn::logAtRestart,
    &UninstallLogBuiltIn::logExit0,
    &UninstallLogBuiltIn::logExit1,
    &UninstallLogBuiltIn::logExit2,
    &UninstallLogBuiltIn::logExit3,
    &UninstallLogBuiltIn::logExit4,
    &UninstallLogBuiltIn::logExit5,
    &UninstallLogBuiltIn::logExit6,
    &UninstallLogBuiltIn::logExit7,
    &UninstallLogBuiltIn::logExitOther,
};
