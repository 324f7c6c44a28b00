#pragma once
// Whether a program runs, asked by its executable's file name.
#include <string>

// True when a process with that executable file name runs (names compared in lower case).
bool IsProcessRunning(const std::wstring& exeName);
