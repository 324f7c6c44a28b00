#pragma once
// Stops the product's running processes before its files are replaced, through the process
// library the payload carries (by default "ISTask.DLL": "RunTask"(name, 0) and "KillTask"(name)).
#include <windows.h>

#include <functional>
#include <string>

#include "config/ProductNames.h"

struct ProcessControl {
    std::function<bool(const char* name)> IsRunning;
    std::function<void(const char* name)> Kill;
    std::function<void(DWORD milliseconds)> Pause;
};

// The names of `names.StopProcesses` in their order, each stopped once when running, except the
// main program, which is asked again after each kill, with a 200 ms pause, up to 9 kills (8
// pauses at most). A main program that the list does not name is stopped so before the list.
// The built-in names give "notice.exe" once, "Tonvia.exe" up to 9 kills, "Sub.exe" and
// "Sub2.exe" once each.
void StopProductProcesses(const ProcessControl& control, const ProductNames& names = {});
// The same through the process library at `libraryPath`, loaded by that full path. A library
// that does not load or lacks one of the two entry points stops nothing.
void StopProductProcesses(const std::wstring& libraryPath, const ProductNames& names = {});
