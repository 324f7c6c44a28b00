#pragma once
// Writing a large resource out without making it resident: the bytes are read from the
// program's file at the resource's file offset through a small buffer, instead of through the
// mapped image, whose touched pages would all count towards the process's memory.
#include <string>

// Same contract as WriteResourceToFile (the resource `name` of type `type` of the program's own
// module, byte for byte, to `path`, replacing a file; SetupError on failure). Falls back to
// WriteResourceToFile when the resource's bytes cannot be located in the file.
void WriteResourceToFileStreamed(const std::wstring& name, const std::wstring& type,
                                 const std::wstring& path);

// The file offset of the image address `rva` of a PE module mapped at `base`, or -1 when no
// section holds `size` bytes from there in the file.
long long FileOffsetOfImageRange(const void* base, unsigned long rva, unsigned long size);
