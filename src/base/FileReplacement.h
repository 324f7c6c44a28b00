#pragma once
// Writing into a folder that others may be able to write. An existing file there is never
// opened for writing: a hard link planted under its name would take the write to the file it
// names elsewhere. Every write makes a new file at a name nobody holds (an exclusive create,
// which fails for any existing entry, a link included), fills it through its own handle, and
// renames it over the old name through that handle, so that whatever stood there, a link
// included, is replaced and never written through.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/FailureTexts.h"
// The number of names (hard links) of the open file; 0 when it cannot be read.
DWORD LinkCount(HANDLE file);

// Makes a new file beside `target` (same folder, an unused name), lets `fill` write it through
// the handle it is given (opened for reading and writing, shared with nobody), then renames it
// over `target`. `fill` returns ERROR_SUCCESS or the error that stops the write. On any failure
// the new file is deleted and `target` is as it was. Returns ERROR_SUCCESS or the error.
DWORD ReplaceWithNewFile(const std::wstring& target, const std::function<DWORD(HANDLE)>& fill);

// The names ReplaceWithNewFile gives its new files beside `target`, as a FindFirstFile pattern:
// what a run that ended in the middle of a write leaves there.
std::wstring NewFilePatternFor(const std::wstring& target);

// ReplaceWithNewFile with what the open `from` holds from its start.
DWORD ReplaceWithCopyOf(HANDLE from, const std::wstring& target);

// ReplaceWithNewFile with `size` bytes. Raises the SetupError `failure` with `target` and the reason.
void ReplaceFileBytes(const std::wstring& target, const void* bytes, size_t size,
                      const TextKey& failure = SharedFailureBuiltIn::errWriteFile);

// The bytes of the file at `path`, read without following a link and only when the file has
// this one name (a second name could be another program's file, which must not be copied into
// a folder that others read). Nothing, with the system's error (ERROR_FILE_NOT_FOUND, or
// ERROR_TOO_MANY_LINKS for a file with more than one name), otherwise.
std::optional<std::string> ReadSingleNamedFile(const std::wstring& path, size_t maxSize = 64u << 20);
