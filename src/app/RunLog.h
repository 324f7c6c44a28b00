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
#include <string>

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
// Writes "what failed: <system text>" for an error code.
void Failure(const std::wstring& what, unsigned long errorCode);
void Close();

} // namespace RunLog
