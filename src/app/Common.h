#pragma once
// Shared utilities of a run: resources, free space, the work directory, tree deletion,
// special folders, and starting programs hidden.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Unique.h"

// Writes the resource `name` of type `type` from the program's own module byte for byte to
// `path`, replacing an existing file. Raises SetupError when the resource is missing or the
// file cannot be created or written.
void WriteResourceToFile(const std::wstring& name, const std::wstring& type, const std::wstring& path);

// The drive part of a path: "C:" for a lettered drive, "\\server\share" for a network path,
// empty otherwise.
std::wstring ExtractFileDrive(const std::wstring& path);

// Free bytes of the path's drive, or nothing when the drive cannot be queried.
std::optional<uint64_t> FreeBytes(const std::wstring& path);
// Free space of the path's drive in whole megabytes; 0 when it cannot be queried.
int32_t FreeMegabytes(const std::wstring& path);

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

// Deletes a directory with everything below it; links inside are removed, never followed.
// What cannot be deleted stays, and so do the directories above it.
void DeleteTree(const std::wstring& path);

// The Program Files folder (of the 32-bit view on 64-bit Windows), with a trailing backslash.
std::wstring ProgramFilesFolder();

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Creates a directory with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::wstring& path);

// Full path of the running program.
std::wstring ExeName();
// The folder of a path, with its trailing backslash ("C:\a\b.exe" gives "C:\a\").
std::wstring ExtractFilePath(const std::wstring& path);
// The file name of a path without its folder.
std::wstring ExtractFileName(const std::wstring& path);

// The run's two switches: the "qq" channel from the program's path, silent mode from the
// first command-line argument only.
bool IsQqChannelPath(const std::wstring& exePath);
bool IsSilentArgument(const std::optional<std::wstring>& firstArgument);
// The first command-line argument, if any.
std::optional<std::wstring> FirstArgument();

// The full path of a program of the system folder ("C:\Windows\system32\regsvr32.exe"); empty when
// the system folder is not known, so that a caller skips the program rather than let the shell
// search for the bare name (which finds a planted copy beside the setup program first).
std::wstring SystemProgramPath(const std::wstring& name);

// True for "X:\..." and "\\server\share\...": a path that the shell takes as it is, without a search.
bool IsFullPath(const std::wstring& path);

// Starts a program with a hidden window through the shell; with `wait`, waits for it and
// returns its exit code. 0 for a missing file, a path that is not full (never searched for), a
// failed start, or when not waiting.
uint32_t RunHidden(const std::wstring& path, const std::wstring& parameters, bool wait);

// Loads a library by its full path; its own dependencies are looked for beside it and in the
// system folder (the process's default search is restricted to the system folder). Where the
// loader lacks those flags (Windows 7 without its loader update), a plain load by full path.
UniqueModule LoadLibraryFromPath(const std::wstring& path);

// True for a 32-bit process on 64-bit Windows (x64 or IA-64).
bool Is64BitWindows();
// The rule of Is64BitWindows on its inputs, for tests of architectures this machine lacks.
bool Is64BitWindowsFrom(bool hasIsWow64Process, bool isWow64, bool hasNativeSystemInfo, WORD architecture);
