#pragma once
// The access a file gets from the folder it lies in.
#include <windows.h>

#include <string>
#include <vector>

// The access list that a file in a folder with `folderList` inherits, as the bytes of an ACL:
// the folder's entries that pass to files, in their order, flagged as inherited, generic
// rights spelled out as file rights; entries for the creator are left to the system.
std::vector<BYTE> InheritedFileAccessList(const ACL* folderList);

// Replaces the access list of the file at `path` with what its folder passes on (unprotected,
// so that later changes of the folder reach it too), as a file newly created there would have:
// nothing of where the file was before stays. A file moved out of a private folder gets its
// new folder's access this way. False when the folder's list cannot be read or the file's
// cannot be written.
bool ResetToInheritedAccess(const std::wstring& path);
