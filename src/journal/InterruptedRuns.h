#pragma once
// A run that changes an installation marks itself under HKEY_LOCAL_MACHINE (where only
// administrators write) before its first change, naming its work directory, and removes the
// mark when it has ended. A mark that is still there while nobody holds the product's lock
// belongs to a run that ended abruptly: the next setup or uninstaller of the product undoes it
// from the plan in that work directory, then deletes the directory.
#include <string>
#include <vector>

#include "journal/InstallJournal.h"

// The plan's file name inside a work directory.
inline constexpr const wchar_t* PlanFileName = L"Plan.dat";

// Marks the run of product `appId` with work directory `workDir`, durably. Raises SetupError
// when the mark cannot be written. With `recoveryProgram` (a program inside the work directory
// that undoes a marked run when started with "/RECOVER <appId>"), Windows starts it once at its
// next start (RunOnce), so that a power cut is undone even when no setup runs again.
void MarkRunUnderWay(const std::wstring& appId, const std::wstring& workDir,
                     const std::wstring& recoveryProgram = {});
// The work directories that the marks of every product name (runs that ended abruptly after
// their journal began, or that still go on).
std::vector<std::wstring> MarkedWorkDirectories();
// Removes the mark of product `appId` and its entry for the next start of Windows.
void ClearRunMark(const std::wstring& appId);
// The switch of the recovery program.
inline constexpr const wchar_t* RecoverSwitch = L"/RECOVER";

struct RecoveryOutcome {
    bool Found = false;   // a marked run with changes to undo was there
    std::wstring WorkDir; // its work directory
    RollbackResult Result;
};
// Undoes the marked run of product `appId`, if there is one, deletes its work directory (unless
// backups that could not be put back are kept there) and removes the mark. The caller holds the
// product's lock, so the marked run has ended. `words`: the texts of its "rollback.txt".
RecoveryOutcome RecoverInterruptedRun(const std::wstring& appId, const std::wstring& keepFolderBase,
                                      TextOfKey words = nullptr);
// Where a rollback that cannot restore everything keeps the backups: a folder for all users
// that outlives the work directory ("Setup Rollback" in the common application data), else the
// folder that holds the work directory.
std::wstring KeptBackupsBase(const std::wstring& workDir);
// The line for the log and the message of an interactive run, in the run's language: `undone`
// (the language file's strRunUndone), and when backups were kept, on a line of its own `kept`
// (strRollbackKept) with the folder in its "%s".
std::wstring InterruptedRunUndoneMessage(const RecoveryOutcome& outcome, const std::wstring& undone,
                                         const std::wstring& kept);
