#pragma once
// Files and folders: existence, creation with parents, tree deletion, free space, the Program
// Files folder.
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

// Free bytes of the path's drive, or nothing when the drive cannot be queried.
std::optional<uint64_t> FreeBytes(const std::wstring& path);
// Free space of the path's drive in whole megabytes; 0 when it cannot be queried.
int32_t FreeMegabytes(const std::wstring& path);

// The Program Files folder (of the 32-bit view on 64-bit Windows), with a trailing backslash.
std::wstring ProgramFilesFolder();
