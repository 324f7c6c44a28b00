#pragma once
// The product's shortcuts: the desktop link, the Programs-menu group with the product link,
// the website link and the uninstall link, the taskbar pin, and the removal of the links that
// a legacy installation left under its own name.
#include <optional>
#include <string>

#include "app/SetupState.h"

class InstallJournal;

// Two link paths are the same when they differ only in the case of the letters A to Z.
bool SameLinkPath(const std::wstring& a, const std::wstring& b);

// The folder of a special-folder id (CSIDL_...), without a trailing backslash; nothing when the
// lookup fails.
std::optional<std::wstring> SpecialFolder(int csidl);

// The file a shell link (.lnk) starts, as stored in it; nothing when it cannot be read.
std::optional<std::wstring> LinkTarget(const std::wstring& linkPath);

// Where the group's links go for a DefaultGroupName. `Folder` is the product's own folder below
// the Programs folder; it is empty when the name gives none (empty, only backslashes, or a path
// leading out of the Programs folder), and the links then go into the Programs folder itself,
// which is never deleted or emptied.
struct GroupLocation {
    std::wstring Folder;     // the group folder to delete and re-create, or empty
    std::wstring LinkFolder; // the folder that receives the links, without a trailing backslash
};
GroupLocation LocateGroup(const std::wstring& programsFolder, const std::wstring& defaultGroupName);

// Makes the shortcuts from the run's configuration (`settings.Config`), each recorded first in
// `journal` when there is one. Raises SetupError only when the shell link object cannot be created.
void CreateShortcuts(const RunSettings& settings, InstallJournal* journal);
