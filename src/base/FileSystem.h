#pragma once
// Files and folders: existence, creation with parents, tree deletion, free space, the Program
// Files folder and the shell folders.
#include <cstdint>
#include <optional>
#include <string>

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Creates a directory with all missing parents; true when it exists afterwards, else false with
// the failed creation's error as the last error.
bool ForceDirectories(const std::wstring& path);

// Deletes a directory with everything below it; links inside are removed, never followed.
// What cannot be deleted stays, and so do the directories above it.
void DeleteTree(const std::wstring& path);

// The deepest folder of `path` (itself or one above it) that exists, so that a folder mounted
// from another volume, or a link to one, counts as the volume it is on; empty when none does.
std::wstring DeepestExistingFolder(const std::wstring& path);
// The bytes free to this program on the volume that holds the deepest existing folder of
// `path` (a path with a drive only); nothing when that cannot be read.
std::optional<uint64_t> FreeBytes(const std::wstring& path);
// FreeBytes in whole megabytes; 0 when they cannot be read.
int32_t FreeMegabytes(const std::wstring& path);

// The Program Files folder (of the 32-bit view on 64-bit Windows), with a trailing backslash.
std::wstring ProgramFilesFolder();
// The path of an existing shell folder (a CSIDL), without a trailing backslash; the same path
// as the shell's item list for it gives, at a tenth of its cost under Wine.
std::optional<std::wstring> ShellFolderPath(int csidl);
