#pragma once
// Path text: trailing separators, drive, folder and file name parts. Pure functions of their
// text, except ExeName.
#include <string>
#include <string_view>

// The path with a backslash appended unless it already ends with one.
std::wstring WithTrailingBackslash(std::wstring_view path);
// The path without its trailing backslashes, except that a drive root keeps its own ("C:\").
std::wstring WithoutTrailingBackslash(std::wstring_view path);
// The same folder by its text: without regard to case, with or without a trailing backslash.
bool SameFolder(std::wstring_view a, std::wstring_view b);
// Whether the path's text begins with the folder's (which ends with a backslash), without regard
// to case: the path is the folder or lies below it.
bool IsAtOrBelow(std::wstring_view path, std::wstring_view folder);

// The drive part of a path: "C:" for a lettered drive, "\\server\share" for a network path,
// empty otherwise.
std::wstring ExtractFileDrive(const std::wstring& path);
// The folder of a path, with its trailing backslash ("C:\a\b.exe" gives "C:\a\").
std::wstring ExtractFilePath(const std::wstring& path);
// The file name of a path without its folder.
std::wstring ExtractFileName(const std::wstring& path);

// True for "X:\..." and "\\server\share\...": a path that the shell takes as it is, without a search.
bool IsFullPath(const std::wstring& path);

// Full path of the running program.
std::wstring ExeName();
