#pragma once
// Small helpers for the program's wide-character text.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Lower case by the system's rules (CharLowerBuffW), which the path and switch comparisons use.
std::wstring ToLower(std::wstring_view text);
// Lower case of the letters A to Z only; every other character stays.
std::wstring ToLowerAscii(std::wstring_view text);
// The same text without regard to case, by ToLower's rules: paths, names of keys and values.
bool SameText(std::wstring_view a, std::wstring_view b);
bool Contains(std::wstring_view text, std::wstring_view part);
bool EndsWith(std::wstring_view text, std::wstring_view suffix);
// Fills a text that carries at most one "%s" with one text argument. Only the first "%s" is
// replaced and "%%" becomes "%"; any other placeholder stays as it stands. A language file is
// outside input, so it never reaches a printf-style formatter.
std::wstring FormatOne(std::wstring_view pattern, std::wstring_view argument);
// The same for several arguments: each "%s" takes the next one, in order; a "%s" beyond the
// last argument stays as it stands, and arguments beyond the last "%s" are dropped.
std::wstring FormatInOrder(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments);
std::wstring FormatParts(std::wstring_view pattern, const std::vector<std::wstring>& arguments);
// Removes every leading and trailing character whose code is at most 0x20.
std::wstring TrimControl(std::wstring_view text);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);
// 8-bit text in the system's ANSI code page (the form that ISTask.DLL's entry points take).
std::string ToAnsi(std::wstring_view text);
