/*
 * Defines the failure sentences as constants in two namespaces, with Chinese built-in texts that
 * carry from none to four "%s". Whoever raises one passes its parts in the order of the
 * placeholders. Where the text ends in a system reason, the Throw helpers of base/Error.h supply
 * that last part; the others suit a plain SetupError. A raised error keeps only the address of its
 * key, which works because these constants live as long as the program. The two arrays at the end
 * list the keys by address, so a new sentence belongs in its namespace and in the matching array.
 */
#pragma once
// The sentences by which the engine tells a failure (SetupError), each with its key of the
// language file and its built-in text, its variable parts in "%s" (a system reason last). They
// are written in the run's words where the failure is logged or shown: the setup reads them from
// [Install], the uninstaller the shared ones from [Unistall]; a key the file lacks keeps its
// built-in text.
#include "base/Error.h"

// Said by the setup only.
namespace FailureBuiltIn {
// Held files (base/HeldFiles.cpp) and resources (base/Resources.cpp).
inline constexpr TextKey errHoldFile{L"errHoldFile", L"无法锁定文件“%s”：%s"};
// Says that the file was replaced after it was written. It takes the path alone; a Throw helper
// would add a reason for which the text has no place.
inline constexpr TextKey errFileReplaced{L"errFileReplaced", L"文件“%s”在写入后被替换"};
// Path, then reason: ThrowLastError(errCreateFolder, {path}) fills both, as the helper adds the
// second.
inline constexpr TextKey errCreateFolder{L"errCreateFolder", L"无法创建文件夹“%s”：%s"};
inline constexpr TextKey errReadFolder{L"errReadFolder", L"无法读取文件夹“%s”：%s"};
// Two paths whose order carries the meaning: first the folder that lies outside, then the one it
// should be within.
inline constexpr TextKey errFolderOutside{L"errFolderOutside", L"文件夹“%s”不在“%s”之内"};
// The part is the rejected path as it was given.
inline constexpr TextKey errNotFullPath{L"errNotFullPath", L"不是完整路径：“%s”"};
// Says that the file was not created here; the path is its one part.
inline constexpr TextKey errFileNotMadeHere{L"errFileNotMadeHere", L"文件“%s”不是在这里创建的"};
inline constexpr TextKey errOpenUnpacked{L"errOpenUnpacked", L"无法打开解压出的文件“%s”：%s"};
// Differs from the sentence before it only in the step that failed, reading instead of opening.
inline constexpr TextKey errReadUnpacked{L"errReadUnpacked", L"无法读取解压出的文件“%s”：%s"};
// Replacing a file by a new one (base/FileReplacement.cpp).
inline constexpr TextKey errWriteRecord{L"errWriteRecord", L"无法写入安装记录“%s”：%s"};
// The journal (journal/InstallJournal.cpp, journal/InterruptedRuns.cpp).
inline constexpr TextKey errWritePlan{L"errWritePlan", L"无法写入安装计划“%s”：%s"};
// Creating the plan and writing to it have separate sentences, so the log shows which step failed.
inline constexpr TextKey errCreatePlan{L"errCreatePlan", L"无法创建安装计划“%s”：%s"};
// A folder of the same name blocks the replacement. No system reason is told, only the path.
inline constexpr TextKey errFolderInTheWay{L"errFolderInTheWay", L"无法替换“%s”：同名的文件夹挡在那里"};
inline constexpr TextKey errCreateBackupFolder{L"errCreateBackupFolder", L"无法创建备份文件夹“%s”：%s"};
// The path names the item whose backup could not be kept, not the place of the backup.
inline constexpr TextKey errKeepBackup{L"errKeepBackup", L"无法保留“%s”的备份：%s"};
inline constexpr TextKey errKeepFolderBackup{L"errKeepFolderBackup", L"无法保留文件夹“%s”的备份：%s"};
// The first part is a registry key, not a file path.
inline constexpr TextKey errKeepKeyCopy{L"errKeepKeyCopy", L"无法保留注册表项“%s”的副本：%s"};
// The reason is the only part, so a Throw helper is called with no parts of its own.
inline constexpr TextKey errMarkRun{L"errMarkRun", L"无法标记安装正在进行：%s"};
// Registration (system/RegistrationRecords.cpp, system/Shortcuts.cpp, engine/SystemInstallSteps.cpp).
inline constexpr TextKey errReadSettings{L"errReadSettings", L"无法读取设置文件“%s”：%s"};
inline constexpr TextKey errWriteSettings{L"errWriteSettings", L"无法写入设置文件“%s”：%s"};
// Concerns a copy of the settings file, where the sentence before it concerns the file itself.
inline constexpr TextKey errWriteSettingsCopy{L"errWriteSettingsCopy", L"无法写入设置文件的副本“%s”：%s"};
inline constexpr TextKey errWriteKey{L"errWriteKey", L"无法写入注册表项“%s”：%s"};
// The value comes before its key: the parts {"Version", "Software\\Example"} and a system code
// name the value, then the key, then the reason. Swapped parts would still format, but read
// wrongly.
inline constexpr TextKey errWriteValue{L"errWriteValue", L"无法写入值“%s”（注册表项“%s”）：%s"};
inline constexpr TextKey errShellLink{L"errShellLink", L"无法创建快捷方式对象：%s"};
// The first part is the registry key that was to hold the digest of the installation record.
inline constexpr TextKey errKeepDigest{L"errKeepDigest", L"无法在注册表项“%s”中保存安装记录的摘要：%s"};
// The install worker (engine/InstallWorker.cpp).
inline constexpr TextKey errFileInTheWay{L"errFileInTheWay", L"无法创建文件夹“%s”：文件“%s”挡在那里"};
inline constexpr TextKey errPlaceFile{L"errPlaceFile", L"无法放置文件“%s”：%s"};
// The file is already in its place when this is told; what failed is locking it.
inline constexpr TextKey errHoldPlaced{L"errHoldPlaced", L"无法锁定已放置的文件“%s”：%s"};
// Says that the file was replaced after it had been placed, and takes its path alone.
inline constexpr TextKey errPlacedReplaced{L"errPlacedReplaced", L"文件“%s”在放置后被替换"};
// Folder, megabytes needed, megabytes available. The numbers are passed as texts, such as
// {"D:\\Work\\", "850", "300"}, and the needed amount covers the unpacked files and the backups
// together.
inline constexpr TextKey errWorkSpace{
    L"errWorkSpace", L"工作文件夹“%s”的剩余空间不足：解压出的文件和备份需要 %s MB，可用 %s MB"};
inline constexpr TextKey errProgramsNotClosed{L"errProgramsNotClosed", L"产品的正在运行的程序无法关闭：%s"};
// The unpacked file has no digest; its path is the one part.
inline constexpr TextKey errNoDigest{L"errNoDigest", L"解压出的文件“%s”没有摘要"};
// Takes no parts, for a failure about which nothing more is known.
inline constexpr TextKey errUnknown{L"errUnknown", L"安装因未知错误而停止"};
inline constexpr TextKey errStopped{L"errStopped", L"安装已停止：%s"};
inline constexpr TextKey errStartWorker{L"errStartWorker", L"无法启动安装工作线程：%s"};
// The archive reader (engine/SevenZipArchive.cpp, engine/SevenZipStreams.cpp).
inline constexpr TextKey errLoadLibrary{L"errLoadLibrary", L"加载库 %s 时出错"};
// The part is the library; the text says it is not a 7z library.
inline constexpr TextKey errNot7zLibrary{L"errNot7zLibrary", L"%s 不是 7z 库"};
// Close to the sentence before it, but says that the library is not a format library.
inline constexpr TextKey errNotFormatLibrary{L"errNotFormatLibrary", L"%s 不是格式库"};
inline constexpr TextKey errCreateReader{L"errCreateReader", L"无法创建“%s”的压缩包读取器：%s"};
// The quoted name comes first and the reason for the refused decoder limits second.
inline constexpr TextKey errDecoderLimits{L"errDecoderLimits", L"无法设置“%s”的解码器限制：%s"};
// Takes no parts: the archive reader has already been released.
inline constexpr TextKey errReaderReleased{L"errReaderReleased", L"压缩包读取器已释放"};
inline constexpr TextKey errOpenArchive{L"errOpenArchive", L"无法打开压缩包“%s”：%s"};
// Takes no parts: no archive is open.
inline constexpr TextKey errNoArchive{L"errNoArchive", L"没有打开的压缩包"};
inline constexpr TextKey errItemList{L"errItemList", L"无法读取压缩包的项目列表：%s"};
inline constexpr TextKey errUnpack{L"errUnpack", L"无法解压“%s”：%s"};
// The archive comes first, then the item that would be written outside the target folder. It ends
// without a system reason.
inline constexpr TextKey errUnsafeItem{L"errUnsafeItem", L"无法解压“%s”：项目“%s”会被写到目标文件夹之外"};
// Four parts: the archive, the number of damaged items, the first of them, the reason. {"a.7z",
// "3", "bin\\x.dll"} with a reason added tells of three damaged items, the first being bin\x.dll.
inline constexpr TextKey errDamagedItems{L"errDamagedItems",
                                         L"无法解压“%s”（%s 个项目已损坏，第一个是“%s”）：%s"};
inline constexpr TextKey errStartDecoder{L"errStartDecoder", L"无法为“%s”启动解码器：%s"};
inline constexpr TextKey errNothingExtracted{L"errNothingExtracted", L"没有解压出任何内容"};
} // namespace FailureBuiltIn

// Said by both programs.
namespace SharedFailureBuiltIn {
// Held files (base/HeldFiles.cpp) and resources (base/Resources.cpp).
inline constexpr TextKey errSecurityDescriptor{L"errSecurityDescriptor", L"无法建立安全描述符：%s"};
inline constexpr TextKey errCreateFile{L"errCreateFile", L"无法创建文件“%s”：%s"};
inline constexpr TextKey errWriteFile{L"errWriteFile", L"无法写入文件“%s”：%s"};
// Tells of a failed reading back of a file, with the reason second.
inline constexpr TextKey errReadBackFile{L"errReadBackFile", L"无法读回文件“%s”：%s"};
// The file was changed after it was written; no system reason follows the path.
inline constexpr TextKey errFileChanged{L"errFileChanged", L"文件“%s”在写入后被更改"};
// The resource's name stands without quotation marks in this text.
inline constexpr TextKey errResourceNotFound{L"errResourceNotFound", L"找不到资源 %s"};
// What an undo could not undo (journal/InstallJournal.cpp), in the log and in rollback.txt.
inline constexpr TextKey errNotDeleted{L"errNotDeleted", L"无法删除“%s”（已标记为在重新启动时删除）：%s"};
// The path is what could not be restored, and the reason follows it.
inline constexpr TextKey errNotRestored{L"errNotRestored", L"无法恢复“%s”：%s"};
inline constexpr TextKey errFolderNotRestored{L"errFolderNotRestored", L"无法恢复文件夹“%s”：%s"};
inline constexpr TextKey errValueNotRestored{L"errValueNotRestored", L"无法恢复注册表值“%s”：%s"};
inline constexpr TextKey errKeyNotRestored{L"errKeyNotRestored", L"无法恢复注册表项“%s”：%s"};
// The text itself gives the cause, that the folder is not empty, so the path is its one part.
inline constexpr TextKey errFolderNotEmpty{L"errFolderNotEmpty", L"无法删除文件夹“%s”：它不是空的"};
// A heading without parts, for the changes that could not be undone.
inline constexpr TextKey errReportTitle{L"errReportTitle", L"安装的以下更改未能撤销。"};
// The part is where the original content was saved, not the item it came from.
inline constexpr TextKey errReportKept{L"errReportKept", L"其原有内容保存为“%s”"};
// The counterpart of the sentence before it, for content that could not be kept; it takes no
// parts.
inline constexpr TextKey errReportNotKept{L"errReportNotKept", L"其原有内容未能保留"};
// Windows and pictures (forms/Forms.cpp, forms/Canvas.cpp, forms/Graphics.cpp), in a box of either program.
inline constexpr TextKey errCreateWindow{L"errCreateWindow", L"无法创建窗口：%s"};
// Takes no parts: a window that is already shown cannot be made modal.
inline constexpr TextKey errModalVisible{L"errModalVisible", L"无法把已显示的窗口设为模态"};
inline constexpr TextKey errUnknownError{L"errUnknownError", L"发生了未知错误。"};
inline constexpr TextKey errDrawingSurface{L"errDrawingSurface", L"无法创建绘图表面：%s"};
inline constexpr TextKey errPictureDecoder{L"errPictureDecoder", L"无法启动图片解码器：%s"};
// This and the picture sentences up to errDecodePicture carry only the reason; the two after them
// name the picture first.
inline constexpr TextKey errReadPicture{L"errReadPicture", L"无法读取图片：%s"};
inline constexpr TextKey errPictureSize{L"errPictureSize", L"无法读取图片的大小：%s"};
inline constexpr TextKey errPictureFormat{L"errPictureFormat", L"无法读取图片的格式：%s"};
inline constexpr TextKey errConvertPicture{L"errConvertPicture", L"无法转换图片：%s"};
inline constexpr TextKey errDecodePicture{L"errDecodePicture", L"无法解码图片：%s"};
inline constexpr TextKey errOpenPictureFile{L"errOpenPictureFile", L"无法打开图片 %s：%s"};
inline constexpr TextKey errReadPictureFile{L"errReadPictureFile", L"无法读取图片 %s：%s"};
} // namespace SharedFailureBuiltIn

// The failure sentences only the setup says, and those both programs say: the setup's are
// both lists, the uninstaller's the second (for the tests and the language files' checks).
inline constexpr const TextKey* kSetupFailureKeys[] = {
    &FailureBuiltIn::errHoldFile,
    &FailureBuiltIn::errFileReplaced,
    &FailureBuiltIn::errCreateFolder,
    &FailureBuiltIn::errReadFolder,
    &FailureBuiltIn::errFolderOutside,
    &FailureBuiltIn::errNotFullPath,
    &FailureBuiltIn::errFileNotMadeHere,
    &FailureBuiltIn::errOpenUnpacked,
    &FailureBuiltIn::errReadUnpacked,
    &FailureBuiltIn::errWriteRecord,
    &FailureBuiltIn::errWritePlan,
    &FailureBuiltIn::errCreatePlan,
    &FailureBuiltIn::errFolderInTheWay,
    &FailureBuiltIn::errCreateBackupFolder,
    &FailureBuiltIn::errKeepBackup,
    &FailureBuiltIn::errKeepFolderBackup,
    &FailureBuiltIn::errKeepKeyCopy,
    &FailureBuiltIn::errMarkRun,
    &FailureBuiltIn::errReadSettings,
    &FailureBuiltIn::errWriteSettings,
    &FailureBuiltIn::errWriteSettingsCopy,
    &FailureBuiltIn::errWriteKey,
    &FailureBuiltIn::errWriteValue,
    &FailureBuiltIn::errShellLink,
    &FailureBuiltIn::errKeepDigest,
    &FailureBuiltIn::errFileInTheWay,
    &FailureBuiltIn::errPlaceFile,
    &FailureBuiltIn::errHoldPlaced,
    &FailureBuiltIn::errPlacedReplaced,
    &FailureBuiltIn::errWorkSpace,
    &FailureBuiltIn::errProgramsNotClosed,
    &FailureBuiltIn::errNoDigest,
    &FailureBuiltIn::errUnknown,
    &FailureBuiltIn::errStopped,
    &FailureBuiltIn::errStartWorker,
    &FailureBuiltIn::errLoadLibrary,
    &FailureBuiltIn::errNot7zLibrary,
    &FailureBuiltIn::errNotFormatLibrary,
    &FailureBuiltIn::errCreateReader,
    &FailureBuiltIn::errDecoderLimits,
    &FailureBuiltIn::errReaderReleased,
    &FailureBuiltIn::errOpenArchive,
    &FailureBuiltIn::errNoArchive,
    &FailureBuiltIn::errItemList,
    &FailureBuiltIn::errUnpack,
    &FailureBuiltIn::errUnsafeItem,
    &FailureBuiltIn::errDamagedItems,
    &FailureBuiltIn::errStartDecoder,
    &FailureBuiltIn::errNothingExtracted,
};
// Holds addresses, not copies, so an entry can be matched with the key a raised error points to. A
// sentence left out here would escape whatever walks the list, though raising it would still work.
inline constexpr const TextKey* kSharedFailureKeys[] = {
    &SharedFailureBuiltIn::errSecurityDescriptor, &SharedFailureBuiltIn::errCreateFile,
    &SharedFailureBuiltIn::errWriteFile,          &SharedFailureBuiltIn::errReadBackFile,
    &SharedFailureBuiltIn::errFileChanged,        &SharedFailureBuiltIn::errResourceNotFound,
    &SharedFailureBuiltIn::errNotDeleted,         &SharedFailureBuiltIn::errNotRestored,
    &SharedFailureBuiltIn::errFolderNotRestored,  &SharedFailureBuiltIn::errValueNotRestored,
    &SharedFailureBuiltIn::errKeyNotRestored,     &SharedFailureBuiltIn::errFolderNotEmpty,
    &SharedFailureBuiltIn::errReportTitle,        &SharedFailureBuiltIn::errReportKept,
    &SharedFailureBuiltIn::errReportNotKept,      &SharedFailureBuiltIn::errCreateWindow,
    &SharedFailureBuiltIn::errModalVisible,       &SharedFailureBuiltIn::errUnknownError,
    &SharedFailureBuiltIn::errDrawingSurface,     &SharedFailureBuiltIn::errPictureDecoder,
    &SharedFailureBuiltIn::errReadPicture,        &SharedFailureBuiltIn::errPictureSize,
    &SharedFailureBuiltIn::errPictureFormat,      &SharedFailureBuiltIn::errConvertPicture,
    &SharedFailureBuiltIn::errDecodePicture,      &SharedFailureBuiltIn::errOpenPictureFile,
    &SharedFailureBuiltIn::errReadPictureFile,
};
