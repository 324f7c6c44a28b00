#pragma once
// The installation folder check. The setup runs elevated and its uninstaller deletes below the
// folder it records, so a folder text from the configuration, the folder dialog or the command
// line is accepted only as a normalized absolute path strictly below an existing folder, and
// never a drive root, the Program Files folder itself, or the Windows folder or anything in it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/InstallFolderPath.h"

enum class InstallFolderRefusal {
    None,
    NotAbsolute,      // not "X:\..." (relative, UNC, device or "\\?\" path)
    InvalidName,      // a segment with a character Windows does not allow, or ending in a dot or blank
    AboveDriveRoot,   // ".." climbs above the drive root
    DriveRoot,        // the drive root itself
    ProtectedFolder,  // the Program Files folder itself, or the Windows folder or a folder in it
    NoExistingFolder, // no folder on its path exists (the drive is not there)
    FileInTheWay,     // a part of the path exists as a file
    TooLong,          // the folder, or a file the installer writes into it, passes the system's limit
};

struct InstallFolderCheck {
    InstallFolderRefusal Refusal = InstallFolderRefusal::None;
    // The normalized folder with its trailing backslash; empty when refused.
    InstallFolderPath Folder;

    bool Accepted() const { return Refusal == InstallFolderRefusal::None; }
};

// The system's folders that the installation folder must not be. Each with a trailing backslash;
// an empty entry is ignored.
struct ProtectedFolders {
    std::vector<std::wstring> ProgramFiles; // both views on 64-bit Windows
    std::vector<std::wstring> Windows;      // refused with everything below them
    std::vector<std::wstring> Other;        // system folders that may lie outside Windows
};

// What exists at a path: nothing, a folder or a file; for what exists, its long form (short 8.3
// names expanded), so that "C:\PROGRA~1" cannot pass for a new name.
struct ExistingPath {
    bool IsFolder = false;
    std::wstring LongPath;
};
using PathLookup = std::function<std::optional<ExistingPath>(const std::wstring& path)>;

// The length rule of the installation folder: with its trailing backslash it stays within the
// folder limit of CreateDirectoryW (248 characters with the terminating zero, room for an 8.3
// name), and the longest file the installer itself writes there stays within MAX_PATH.
bool InstallFolderFits(const std::wstring& folder);

// The whole check on given system facts. First the lexical part: "/" read as "\", repeated
// separators folded, "." and ".." segments resolved, the result "X:\a\b\" with an upper-case
// drive letter; it refuses what is not a full drive path, names Windows does not allow (< > : " |
// ? * and control characters, a trailing dot or blank, which Windows would strip) and ".." above
// the root, and surrounding blanks of the whole text are trimmed. Then the nearest existing
// folder on the path (which must exist and be a folder; its long form replaces the existing
// part), then the drive-root, protected-folder and length rules. Comparisons ignore case.
InstallFolderCheck CheckInstallFolder(const std::wstring& text, const ProtectedFolders& folders,
                                      const PathLookup& lookup);

// The check on this machine: Program Files of both views, the Windows folder and the system
// folders, and the real file system.
InstallFolderCheck CheckInstallFolder(const std::wstring& text);
ProtectedFolders SystemProtectedFolders();
// The check of a folder an installation already uses (the uninstaller's own): the folder only
// when the check accepts it and gives the same folder, without regard to case. It keeps the
// text as given, as the install record and the uninstall entry name it.
std::optional<InstallFolderPath> CheckInstalledFolder(const std::wstring& folder);
// True when the normalized `folder` lies below one of `folders`' Program Files folders.
bool BelowProgramFiles(const std::wstring& folder, const ProtectedFolders& folders);
std::optional<ExistingPath> LookUpPath(const std::wstring& path);

// The message for a refused folder text in the language of the file at `langPath`: the folder,
// then on a line of its own the reason.
std::wstring InstallFolderRefusalMessage(const std::wstring& langPath, const std::wstring& text,
                                         InstallFolderRefusal refusal);
