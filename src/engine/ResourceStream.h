#pragma once
// The payload and the decoder are taken from the started image itself, as the loader mapped
// it: a running program's file can be renamed and another put at its path, but the mapped
// image stays what was started, and no process may write a file that is mapped as an image.
#include <windows.h>

#include <cstddef>

#include "base/Resources.h"

// Lets the system drop the whole pages of [data, data + size) from the process's memory. They
// stay valid: touched again, they are read again from the image's file. Reading a 140 MB
// payload through the mapping would otherwise keep all of it resident. Does nothing unless the
// program's image is mapped from its file (sections page-aligned in the file, as the setup
// programs are linked).
void ReleaseImagePages(const void* data, size_t size);
