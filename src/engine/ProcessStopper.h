#pragma once
// Stops the product's running processes before its files are replaced, through the process
// library the payload carries ("ISTask.DLL": "RunTask"(name, 0) and "KillTask"(name)).
#include <windows.h>

#include <functional>
#include <string>

struct ProcessControl {
    std::function<bool(const char* name)> IsRunning;
    std::function<void(const char* name)> Kill;
    std::function<void(DWORD milliseconds)> Pause;
};

// "notice.exe" once; the main executable "Tonvia.exe" up to 9 kills with a 200 ms pause
// between two (8 pauses at most); "Sub.exe" and "Sub2.exe" once each.
void StopProductProcesses(const ProcessControl& control);
// The same through the library at `libraryPath`, loaded by that full path. A library that does
// not load or lacks one of the two entry points stops nothing.
void StopProductProcesses(const std::wstring& libraryPath);
