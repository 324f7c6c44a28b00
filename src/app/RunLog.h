#pragma once
// The run's log, written when the command line asks for one (/LOG or /LOG=path): UTF-8 text,
// one line per event, each with the local time. The user-interface thread and the install
// worker both write to it; each line is written whole under the log's own lock. Without a log
// every call does nothing.
//
// The setup runs elevated and the path comes from outside, so the file is opened with care:
//  - /LOG alone makes a new file with a fresh name in the temporary folder (never an existing one);
//  - /LOG=path creates the file (never through a link: a new file is made only where no entry
//    is), or appends to an existing plain file with one name that already is a log of ours (it
//    starts with our first line); a link, a hard link or any other existing file, an empty one
//    included, is left untouched and the run goes on without a log.
//
// The log speaks the run's language: each kind of line has a key of the language file with a
// built-in text (LogTexts.h), its variable parts in "%s" placeholders.
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/Error.h"

// A kind of log line: its key in the language file and its built-in text.
using LogKey = TextKey;

namespace RunLog {

// The first bytes of every log: a UTF-8 byte-order mark and this line.
inline constexpr const char* Signature = "\xEF\xBB\xBFSetup log";

// Opens the log. `path` empty: a new file in the temporary folder. Returns the path of the
// log, or an empty text (with `reason` set) when no log could be opened safely.
std::wstring Open(const std::wstring& path, std::wstring* reason = nullptr);
// Opens exactly this file by the rules above; `mustBeNew` is the rule of /LOG (a new file only).
std::wstring OpenFile(const std::wstring& path, bool mustBeNew, std::wstring* reason);
bool IsOpen();
// Writes one line: the local time, two blanks and the text.
void Line(const std::wstring& text);
void Close();

// The texts of the log's lines from `section` of a language file's bytes, kept from now on: the
// file may not be written yet, or be removed while the run goes on. Before it, without a file or
// for a key the file lacks, a line has its built-in text.
void UseLanguage(std::string_view fileBytes, const std::wstring& section);
// The text of a kind of line, its placeholders unfilled: for a line written many times, read once.
std::wstring Text(const LogKey& key);
// Writes the line of `key` with `parts` in its placeholders, in order.
void Say(const LogKey& key, std::initializer_list<std::wstring_view> parts = {});
// A failure in the log's words.
std::wstring TextOf(const SetupError& error);
std::wstring TextOf(const Sentence& sentence);

} // namespace RunLog
