#pragma once
// The product's running programs where no process plug-in stops them: found by their executable
// names (and, for the uninstaller, by a program file inside the installation folder), asked to
// close through their windows, and ended when they do not within a bounded time.
#include <windows.h>

#include <string>
#include <vector>

struct ProgramProcess {
    DWORD Id = 0;
    std::wstring Name; // the executable's file name
    std::wstring Path; // the full path of its program file; empty when it cannot be asked
};

// Every process of this session but this one whose executable name is one of `names` (any case)
// or, with a `folder` (ending with a backslash), whose program file lies below that folder.
std::vector<ProgramProcess> FindRunningPrograms(const std::vector<std::wstring>& names,
                                                const std::wstring& folder = {});

// Posts WM_CLOSE to the top-level windows of each program, waits up to `closeWaitMs` for all of
// them to end, then ends the rest and waits up to `endWaitMs` for those. Returns the programs
// still running at the end ("name (process id)", the id as a bare number); empty when every one
// has gone.
std::vector<std::wstring> ClosePrograms(const std::vector<ProgramProcess>& programs, DWORD closeWaitMs = 5000,
                                        DWORD endWaitMs = 5000);
