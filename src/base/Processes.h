#pragma once
// Starting programs, the system folder's programs, and the kind of Windows the process runs on.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/Unique.h"

// The full path of a program of the system folder ("C:\Windows\system32\regsvr32.exe"); empty when
// the system folder is not known, so that a caller skips the program rather than let the shell
// search for the bare name (which finds a planted copy beside the setup program first).
std::wstring SystemProgramPath(const std::wstring& name);

// Starts a program by its full path through the shell with a hidden window and no error dialog;
// the started process, or none for a path that is not full (never searched for), a missing
// file or a failed start.
UniqueHandle StartHidden(const std::wstring& path, const std::wstring& parameters);
// StartHidden, and with `wait`, waits for the program and returns its exit code; 0 when it did
// not start or when not waiting.
uint32_t RunHidden(const std::wstring& path, const std::wstring& parameters, bool wait);

// True for a 32-bit process on 64-bit Windows (x64 or IA-64).
bool Is64BitWindows();
// The rule of Is64BitWindows on its inputs, for tests of architectures this machine lacks.
bool Is64BitWindowsFrom(bool hasIsWow64Process, bool isWow64, bool hasNativeSystemInfo, WORD architecture);
