#pragma once
// The kinds of lines in the run's log, each with its key of the language file and its built-in
// text. The setup reads them from the section [Install], the uninstaller from [Unistall]; a key
// the file lacks keeps its built-in text, as the messages do.
#include <iterator>

#include "app/ExitCodes.h"
#include "app/RunLog.h"

// Lines that both programs write.
namespace LogBuiltIn {
inline constexpr LogKey logNotUndone{L"logNotUndone", L"未能撤销：%s"};
inline constexpr LogKey logStaleWorkRemoved{L"logStaleWorkRemoved",
                                            L"已删除一次未做任何更改就结束的运行的工作目录：%s"};
// An interrupted run's undo: its message, then its work directory.
inline constexpr LogKey logRunUndone{L"logRunUndone", L"%s（其工作目录：%s）"};
// The last line: what the exit code means, then the code.
inline constexpr LogKey logOutcome{L"logOutcome", L"结果：%s，退出代码 %s"};
} // namespace LogBuiltIn

// The setup's lines.
namespace SetupLogBuiltIn {
inline constexpr LogKey logSetupProgram{L"logSetupProgram", L"安装程序：%s"};
inline constexpr LogKey logCommandLine{L"logCommandLine", L"命令行：%s"};
inline constexpr LogKey logSilent{L"logSilent", L"运行方式：静默"};
inline constexpr LogKey logInteractive{L"logInteractive", L"运行方式：交互"};
// Joined to the line of the run's way when /DIR= is given.
inline constexpr LogKey logDirSwitch{L"logDirSwitch", L"，/DIR=%s"};
inline constexpr LogKey logWorkDirectory{L"logWorkDirectory", L"工作目录：%s"};
inline constexpr LogKey logLanguage{L"logLanguage", L"语言：%s"};
// The language of a setup whose only set names none.
inline constexpr LogKey logOnlySet{L"logOnlySet", L"安装程序唯一的语言"};
// Joined to the language line when /LANG= is given.
inline constexpr LogKey logLangSwitch{L"logLangSwitch", L"（/LANG=%s）"};
inline constexpr LogKey logChannel{L"logChannel", L"渠道：%s"};
inline constexpr LogKey logProduct{L"logProduct", L"产品：%s；主程序：%s；启动程序：%s"};
inline constexpr LogKey logInstalled{L"logInstalled", L"已安装：版本“%s”，位于 %s"};
inline constexpr LogKey logFolderDefault{L"logFolderDefault", L"安装目录：%s（默认）"};
inline constexpr LogKey logFolderFromDir{L"logFolderFromDir", L"安装目录：%s（来自 /DIR=）"};
inline constexpr LogKey logFolderInstalled{L"logFolderInstalled", L"安装目录：%s（已安装产品的目录）"};
inline constexpr LogKey logPrepareFailed{L"logPrepareFailed", L"失败：准备运行：%s"};
inline constexpr LogKey logAfterUndo{L"logAfterUndo", L"撤销后已安装：版本“%s”"};
inline constexpr LogKey logNothingAfterUndo{L"logNothingAfterUndo", L"撤销后已安装：无"};
inline constexpr LogKey logRefused{L"logRefused", L"已拒绝：%s"};
inline constexpr LogKey logFolderRefused{L"logFolderRefused", L"安装目录被拒绝：%s"};
inline constexpr LogKey logNotEnoughSpace{L"logNotEnoughSpace", L"%s 的剩余空间不足（需要 %s）"};
inline constexpr LogKey logPlacing{L"logPlacing", L"正在放置 %s"};
inline constexpr LogKey logWorkerEnded{L"logWorkerEnded", L"安装工作线程已结束"};
inline constexpr LogKey logPostRunEnded{L"logPostRunEnded", L"安装后的运行已结束"};
inline constexpr LogKey logCancelled{L"logCancelled", L"安装已取消"};
inline constexpr LogKey logFailed{L"logFailed", L"安装失败"};
// The failure with the engine's account of it.
inline constexpr LogKey logFailedWith{L"logFailedWith", L"安装失败：%s"};
inline constexpr LogKey logRollbackKept{L"logRollbackKept", L"回滚未能撤销全部更改；保存在 %s"};
inline constexpr LogKey logOldRecordReplaced{L"logOldRecordReplaced",
                                             L"旧的安装记录“%s”不是安装程序上次写入的记录；已用新记录替换"};
inline constexpr LogKey logOldRecordUnreadable{L"logOldRecordUnreadable",
                                               L"旧的安装记录“%s”无法读取；已用新记录替换"};
inline constexpr LogKey logSettingsManyNames{L"logSettingsManyNames", L"设置文件“%s”有多个名称；保持原样"};
inline constexpr LogKey logNoWorkDirectory{L"logNoWorkDirectory", L"无法在“%s”中创建工作目录"};
inline constexpr LogKey logFolderNotMade{L"logFolderNotMade", L"无法创建安装目录“%s”：%s"};
// A step that failed: its name, then why.
inline constexpr LogKey logStepFailed{L"logStepFailed", L"失败：%s：%s"};
// The install sequence's steps, each logged as it starts.
inline constexpr LogKey logStepJournal{L"logStepJournal", L"开始记录 %s 的安装日志"};
inline constexpr LogKey logStepFolder{L"logStepFolder", L"创建安装目录"};
inline constexpr LogKey logStepRollBack{L"logStepRollBack", L"回滚所有已记录的更改"};
inline constexpr LogKey logStepDiscard{L"logStepDiscard", L"丢弃备份"};
inline constexpr LogKey logStepLegacy{L"logStepLegacy", L"删除旧式安装"};
inline constexpr LogKey logStepUserSSI{L"logStepUserSSI", L"写入厂商值 UserSSI"};
inline constexpr LogKey logStepWorker{L"logStepWorker",
                                      L"启动安装工作线程（解压、停止产品的进程、放置文件）"};
inline constexpr LogKey logStepChannel{L"logStepChannel", L"写入渠道设置"};
inline constexpr LogKey logStepShortcuts{L"logStepShortcuts", L"创建快捷方式"};
inline constexpr LogKey logStepCopies{L"logStepCopies",
                                      L"放置安装的副本（Setup.dat、Lang\\install.ini、Uninstaller.exe）"};
inline constexpr LogKey logStepAppPath{L"logStepAppPath", L"写入应用程序路径键"};
inline constexpr LogKey logStepComponents{L"logStepComponents", L"注册产品的组件"};
inline constexpr LogKey logStepEntry{L"logStepEntry", L"写入卸载项"};
inline constexpr LogKey logStepReportIUN{L"logStepReportIUN", L"写入厂商值 ReportIUN"};
inline constexpr LogKey logStepRecord{L"logStepRecord", L"写入安装记录"};
// What each exit code means, in the outcome line.
inline constexpr LogKey logExit0{L"logExit0", L"安装已完成"};
inline constexpr LogKey logExit1{L"logExit1", L"安装程序无法启动"};
inline constexpr LogKey logExit2{L"logExit2", L"在安装开始前取消"};
inline constexpr LogKey logExit3{L"logExit3", L"剩余空间不足"};
inline constexpr LogKey logExit4{L"logExit4", L"安装失败，已回滚"};
inline constexpr LogKey logExit5{L"logExit5", L"在安装过程中取消，已回滚"};
inline constexpr LogKey logExit6{L"logExit6", L"回滚未能撤销全部更改；备份已保留"};
inline constexpr LogKey logExit7{L"logExit7", L"同一产品的另一个安装程序正在运行"};
inline constexpr LogKey logExit8{L"logExit8", L"已安装该产品的较新版本；没有安装这个较旧的版本"};
inline constexpr LogKey logExit9{L"logExit9", L"产品的一个程序仍在运行，无法关闭；所有更改已撤销"};
inline constexpr LogKey logExitOther{L"logExitOther", L"请查看退出代码表"};
} // namespace SetupLogBuiltIn

// Every kind of line of the setup's log, for the tests and the language files' checks.
inline constexpr const LogKey* kSetupLogKeys[] = {
    &LogBuiltIn::logNotUndone,
    &LogBuiltIn::logStaleWorkRemoved,
    &LogBuiltIn::logRunUndone,
    &LogBuiltIn::logOutcome,
    &SetupLogBuiltIn::logSetupProgram,
    &SetupLogBuiltIn::logCommandLine,
    &SetupLogBuiltIn::logSilent,
    &SetupLogBuiltIn::logInteractive,
    &SetupLogBuiltIn::logDirSwitch,
    &SetupLogBuiltIn::logWorkDirectory,
    &SetupLogBuiltIn::logLanguage,
    &SetupLogBuiltIn::logOnlySet,
    &SetupLogBuiltIn::logLangSwitch,
    &SetupLogBuiltIn::logChannel,
    &SetupLogBuiltIn::logProduct,
    &SetupLogBuiltIn::logInstalled,
    &SetupLogBuiltIn::logFolderDefault,
    &SetupLogBuiltIn::logFolderFromDir,
    &SetupLogBuiltIn::logFolderInstalled,
    &SetupLogBuiltIn::logPrepareFailed,
    &SetupLogBuiltIn::logAfterUndo,
    &SetupLogBuiltIn::logNothingAfterUndo,
    &SetupLogBuiltIn::logRefused,
    &SetupLogBuiltIn::logFolderRefused,
    &SetupLogBuiltIn::logNotEnoughSpace,
    &SetupLogBuiltIn::logPlacing,
    &SetupLogBuiltIn::logWorkerEnded,
    &SetupLogBuiltIn::logPostRunEnded,
    &SetupLogBuiltIn::logCancelled,
    &SetupLogBuiltIn::logFailed,
    &SetupLogBuiltIn::logFailedWith,
    &SetupLogBuiltIn::logRollbackKept,
    &SetupLogBuiltIn::logOldRecordReplaced,
    &SetupLogBuiltIn::logOldRecordUnreadable,
    &SetupLogBuiltIn::logSettingsManyNames,
    &SetupLogBuiltIn::logStepFailed,
    &SetupLogBuiltIn::logStepJournal,
    &SetupLogBuiltIn::logStepFolder,
    &SetupLogBuiltIn::logStepRollBack,
    &SetupLogBuiltIn::logStepDiscard,
    &SetupLogBuiltIn::logStepLegacy,
    &SetupLogBuiltIn::logStepUserSSI,
    &SetupLogBuiltIn::logStepWorker,
    &SetupLogBuiltIn::logStepChannel,
    &SetupLogBuiltIn::logStepShortcuts,
    &SetupLogBuiltIn::logStepCopies,
    &SetupLogBuiltIn::logStepAppPath,
    &SetupLogBuiltIn::logStepComponents,
    &SetupLogBuiltIn::logStepEntry,
    &SetupLogBuiltIn::logStepReportIUN,
    &SetupLogBuiltIn::logStepRecord,
    &SetupLogBuiltIn::logExit0,
    &SetupLogBuiltIn::logExit1,
    &SetupLogBuiltIn::logExit2,
    &SetupLogBuiltIn::logExit3,
    &SetupLogBuiltIn::logExit4,
    &SetupLogBuiltIn::logExit5,
    &SetupLogBuiltIn::logExit6,
    &SetupLogBuiltIn::logExit7,
    &SetupLogBuiltIn::logExit8,
    &SetupLogBuiltIn::logExit9,
    &SetupLogBuiltIn::logExitOther,
    &SetupLogBuiltIn::logNoWorkDirectory,
    &SetupLogBuiltIn::logFolderNotMade,
};

// The meaning of an exit code in the outcome line (the codes of ExitCodes.h, by number).
inline const LogKey& ExitCodeLogKey(int code) {
    using namespace SetupLogBuiltIn;
    static constexpr const LogKey* kMeanings[] = {&logExit0, &logExit1, &logExit2, &logExit3, &logExit4,
                                                  &logExit5, &logExit6, &logExit7, &logExit8, &logExit9};
    static_assert(std::size(kMeanings) == static_cast<size_t>(ExitCode::ProgramNotClosed) + 1);
    return code >= 0 && code < static_cast<int>(std::size(kMeanings)) ? *kMeanings[code] : logExitOther;
}
