#pragma once
// The uninstaller's exit codes, for deployment tools that run it with "/VERYSILENT" and for the
// setup, which runs an earlier installation's uninstaller that way.
#include <string>

enum class UninstallExit : int {
    Removed = 0,          // everything the record lists is gone (files changed since stay as the user's)
    Cancelled = 1,        // the user declined the removal or declined to stop the product
    NothingToRemove = 2,  // no install record in the folder: nothing was touched
    Failed = 3,           // some recorded items stay (the record is rewritten with them)
    RemovedAtRestart = 4, // removed; files in use are deleted when Windows restarts
    RecordRefused = 5,  // the record is unreadable, or names another or a refused folder: nothing was touched
    CouldNotStart = 6,  // the private copy could not be made or started: nothing was touched
    AnotherRunning = 7, // another setup or uninstaller of the same product runs: nothing was touched
};
