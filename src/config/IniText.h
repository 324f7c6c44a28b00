#pragma once
// An INI file's text looked up by the rules of the platform's profile read
// (GetPrivateProfileStringW), but from text we decoded ourselves, so that a file's code page is
// ours to choose rather than the system's.
#include <optional>
#include <string>
#include <string_view>

// The bytes of an INI file; empty when it cannot be read or is too large to be one (16 MiB).
std::string ReadIniFileBytes(const std::wstring& path);

// The file's bytes as text: UTF-16 (either byte order) or UTF-8 after its byte-order mark, and
// `plainCodePage` without one: by default 936 (GBK), whatever the system's ANSI code page is;
// CP_ACP reads the file as the profile functions do.
std::wstring DecodeIniBytes(std::string_view bytes, unsigned plainCodePage = 936);

// The value of `key` in `section`, as the profile read gives it with a buffer of 2048 characters:
// names match without regard to case, blanks around lines, names and values are dropped, a pair
// of matching quotes around a value is removed, and at most 2047 characters are kept. Only the
// first section of that name is searched, and its first line of that key counts. A key line
// without "=" has no value. Nothing when there is no value.
std::optional<std::wstring> FindIniValue(std::wstring_view text, std::wstring_view section,
                                         std::wstring_view key);
