#pragma once
// The run's work directory: where it goes, and its creation for this run alone.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "base/Unique.h"

using FreeSpaceQuery = std::function<int32_t(const std::wstring& path)>;
// Where the work directory goes: the temporary folder while its drive has 300 MB or more free,
// else the root of the first drive from C: to Z: with more than 300 MB, else the temporary
// folder all the same.
std::wstring ChooseWorkFolder(const std::wstring& tempFolder, const FreeSpaceQuery& freeMegabytes);

// GetTempFileNameW with prefix "zv_"; nothing when the system gives no name.
std::optional<std::wstring> SystemTempFileName(const std::wstring& folder);
using TempNameQuery = std::function<std::optional<std::wstring>(const std::wstring& folder)>;

// The run's work directory: its path (with a trailing backslash) and the handle that holds it
// for the run, so that it cannot be renamed or replaced. Release the hold before deleting it.
struct WorkDirectory {
    std::wstring Path;
    UniqueFile Hold;
};
// Makes a new, empty directory for this run alone inside `folder`, named like zv_1A2F.tmp, with
// the protected descriptor (full access for SYSTEM and Administrators only, inherited below)
// from the moment it exists. A name that is taken, by a directory or a link made by someone
// else, is never adopted: the next name is tried. When the system gives no unique name, names
// "zv_XXXX.tmp" of our own numbering are tried; the result is never `folder` itself. Raises
// SetupError when no directory can be made.
WorkDirectory CreateWorkDirectoryIn(const std::wstring& folder,
                                    const TempNameQuery& tempName = SystemTempFileName);
// The run's new work directory (GetTempPathW, ChooseWorkFolder, CreateWorkDirectoryIn).
WorkDirectory ChooseWorkDirectory(const FreeSpaceQuery& freeMegabytes = FreeMegabytes);

// Names this process as the run of the work directory `workDir` (its file "Owner": the process
// id and the moment the process started), so that a later program can tell whether that run
// still goes on. Quiet when it cannot be written: the directory's hold tells it as well.
void RecordWorkDirectoryOwner(const std::wstring& workDir);
// Whether the process that "Owner" in `workDir` names still runs (false without the file).
bool WorkDirectoryOwnerRuns(const std::wstring& workDir);

// Removes the work directories that setups left in `tempFolder` (by default this user's
// temporary folder) when they ended abruptly before their journal began: a directory named like
// a work directory, not a link, that no mark of an interrupted run names (`marked`, those are
// undone from their plan), that holds no plan and no backup (its run changed nothing), whose
// owner no longer runs, and that no process holds open (every run holds its own from its
// creation to its end; a run never takes over an existing directory). `own` (the caller's work
// directory) is left alone. The paths removed.
std::vector<std::wstring> RemoveStaleWorkDirectories(const std::vector<std::wstring>& marked,
                                                     const std::wstring& own = {},
                                                     const std::wstring& tempFolder = {});
