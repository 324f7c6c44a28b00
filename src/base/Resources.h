#pragma once
// The program's own resources, read where the loader mapped them.
#include <windows.h>

#include <string>

// A resource's bytes in the program's own mapped image.
struct ImageResource {
    const BYTE* Data = nullptr;
    DWORD Size = 0;
};
// The resource `name` of `type` (a name, or MAKEINTRESOURCEW of a number) in the program's own
// image; raises SetupError ("Resource NAME not found") when there is none.
ImageResource FindImageResource(const wchar_t* name, const wchar_t* type);

// Writes the resource `name` of type `type` from the program's own module byte for byte to
// `path`, replacing an existing file. Raises SetupError when the resource is missing or the
// file cannot be created or written.
void WriteResourceToFile(const std::wstring& name, const std::wstring& type, const std::wstring& path);
