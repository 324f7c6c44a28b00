#pragma once
// The kinds of lines in the uninstaller's log (and the reasons it gives, also on its finish page), read from
// the section [Unistall] of the installed language file (with the lines both programs write, LogTexts.h).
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
inline constexpr LogKey logPluginNotPlaced{L"logPluginNotPlaced",
                                           L"进程插件“%s”不是安装程序放置的文件；没有加载它"};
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

// Why the removal did not start (in the log), and why an item stays (in the log and in the list
// of the window's finish page).
inline constexpr LogKey whyFolderRefused{L"whyFolderRefused", L"文件夹“%s”不是安装可以使用的文件夹"};
inline constexpr LogKey whyNoRecord{L"whyNoRecord", L"“%s”中没有安装记录"};
inline constexpr LogKey whyRecordUnreadable{L"whyRecordUnreadable", L"“%s”中的安装记录无法读取"};
inline constexpr LogKey whyRecordOtherFolder{L"whyRecordOtherFolder", L"安装记录指向另一个文件夹：“%s”"};
inline constexpr LogKey whyRecordNotTrusted{L"whyRecordNotTrusted",
                                            L"“%s”中的安装记录不是安装程序写入的记录"};
// An item that stays: the item, then why.
inline constexpr LogKey whyItem{L"whyItem", L"%s：%s"};
inline constexpr LogKey whyNotBelow{L"whyNotBelow", L"不在安装目录之下"};
inline constexpr LogKey whyThroughLink{L"whyThroughLink", L"经由指向别处的链接到达"};
inline constexpr LogKey whyNotParent{L"whyNotParent", L"不是安装目录之上的文件夹"};
inline constexpr LogKey whyProtectedFolder{L"whyProtectedFolder", L"安装不能删除的文件夹"};
inline constexpr LogKey whyNotLink{L"whyNotLink", L"不是桌面或“程序”文件夹中的快捷方式"};
inline constexpr LogKey whyNotLinkFolder{L"whyNotLinkFolder", L"不是“程序”文件夹下的文件夹"};
inline constexpr LogKey whyNotEntry{L"whyNotEntry", L"不是卸载项"};
inline constexpr LogKey whyNotSoftwareValue{L"whyNotSoftwareValue", L"不是 Software 下的值"};
inline constexpr LogKey whyUnknownItem{L"whyUnknownItem", L"未知的项目"};
inline constexpr LogKey whyRecordNotWritten{L"whyRecordNotWritten", L"无法写入剩余项目的记录"};
inline constexpr LogKey whyComponentNotPlaced{L"whyComponentNotPlaced",
                                              L"没有注销：该文件不是安装程序放置的文件"};
inline constexpr LogKey whyNotOurLink{L"whyNotOurLink", L"不是指向此安装的快捷方式"};
inline constexpr LogKey whyOtherEntry{L"whyOtherEntry", L"该项属于另一个安装目录"};
inline constexpr LogKey whyOtherFolderValue{L"whyOtherFolderValue", L"该值指向另一个文件夹"};
inline constexpr LogKey whyFolderInPlace{L"whyFolderInPlace", L"文件原来的位置上有一个文件夹"};
// Why the private copy could not be made (after logCouldNotStart).
inline constexpr LogKey errNoTemporaryFolder{L"errNoTemporaryFolder", L"没有临时文件夹"};
inline constexpr LogKey errPrivateFolder{L"errPrivateFolder", L"无法创建私有文件夹：%s"};
inline constexpr LogKey errReadProgram{L"errReadProgram", L"无法读取“%s”"};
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
    &UninstallLogBuiltIn::whyFolderRefused,
    &UninstallLogBuiltIn::whyNoRecord,
    &UninstallLogBuiltIn::whyRecordUnreadable,
    &UninstallLogBuiltIn::whyRecordOtherFolder,
    &UninstallLogBuiltIn::whyRecordNotTrusted,
    &UninstallLogBuiltIn::whyItem,
    &UninstallLogBuiltIn::whyNotBelow,
    &UninstallLogBuiltIn::whyThroughLink,
    &UninstallLogBuiltIn::whyNotParent,
    &UninstallLogBuiltIn::whyProtectedFolder,
    &UninstallLogBuiltIn::whyNotLink,
    &UninstallLogBuiltIn::whyNotLinkFolder,
    &UninstallLogBuiltIn::whyNotEntry,
    &UninstallLogBuiltIn::whyNotSoftwareValue,
    &UninstallLogBuiltIn::whyUnknownItem,
    &UninstallLogBuiltIn::whyRecordNotWritten,
    &UninstallLogBuiltIn::whyComponentNotPlaced,
    &UninstallLogBuiltIn::whyNotOurLink,
    &UninstallLogBuiltIn::whyOtherEntry,
    &UninstallLogBuiltIn::whyOtherFolderValue,
    &UninstallLogBuiltIn::whyFolderInPlace,
    &UninstallLogBuiltIn::errNoTemporaryFolder,
    &UninstallLogBuiltIn::errPrivateFolder,
    &UninstallLogBuiltIn::errReadProgram,
};
