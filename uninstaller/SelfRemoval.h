#pragma once
// A program cannot delete its own running file, so the uninstaller works in two processes.
// The first ("Uninstaller.exe" in the installation folder) copies itself into a new private
// directory, starts the copy with "/SECONDPHASE" and waits; the copy does the removal, reports
// its exit code back through an inherited pipe, and the first process ends with that code. So a
// caller that waits for "Uninstaller.exe" gets the code once the removal is done.
//
// The first process's file: the copy moves it into the private directory before it reports
// (possible on the same volume while it runs), so that the installation folder is gone by the
// time the caller's wait ends; where that is refused it deletes the file once the first process
// has ended, and the installation folder after it. The copy's own file and the private directory
// are deleted at restart; they lie in the temporary folder meanwhile.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "UninstallExitCodes.h"
#include "base/Unique.h"

class UninstallSession;

// The switches of a run. "/VERYSILENT" and "-verysilent" in any case, as any argument or inside
// one, select silent mode; the second phase's own switches are given by the first process.
struct RunArguments {
    bool Silent = false;
    bool SecondPhase = false;
    std::wstring InstallDir; // second phase: the folder to remove
    std::wstring Origin;     // second phase: the first process's file
    HANDLE Pipe = nullptr;   // second phase: where the exit code goes
    HANDLE First = nullptr;  // second phase: the first process, to wait for its end
    // "/LOG" or "/LOG=path", as the setup takes them: a log of the run (LogPath empty: a new
    // file in the temporary folder). The first phase opens it and hands the second its path.
    bool Log = false;
    std::wstring LogPath;
    HANDLE Lock = nullptr;     // second phase: the product's lock, taken by the first process
    std::wstring RecoverAppId; // "/RECOVER <AppID>": undo that product's interrupted setup only
};
RunArguments ParseRunArguments(const std::vector<std::wstring>& arguments);
// The program's arguments, without its own path.
std::vector<std::wstring> CommandLineArguments();

// The command line of the second phase.
std::wstring SecondPhaseCommandLine(const std::wstring& copyPath, const RunArguments& arguments);

// The first phase: the private copy, its start, the wait. `lock` is the product's lock, which
// this process holds and the copy inherits. Returns the exit code to end with.
// The log's texts from the installation folder's language file, read now: the removal deletes it.
void UseInstalledLanguage(const std::wstring& installDir);
// The log's last line: what the exit code means, then the code.
void LogUninstallOutcome(UninstallExit code);

int RunFirstPhase(const std::wstring& exePath, const RunArguments& arguments, HANDLE lock);

// The second phase's end: moves or deletes the first process's file, reports the code, waits
// for the first process and removes what is left of the installation folder and of itself.
class SecondPhase {
public:
    explicit SecondPhase(const RunArguments& arguments);
    SecondPhase(const SecondPhase&) = delete;
    SecondPhase& operator=(const SecondPhase&) = delete;

    // This process's private directory (its own folder), with a trailing backslash.
    const std::wstring& PrivateDir() const { return privateDir_; }
    // False when this process holds no lock of the product (none was handed over, and another
    // setup or uninstaller holds it): it must touch nothing.
    bool HoldsLock() const { return static_cast<bool>(lock_); }
    void Finish(int exitCode, UninstallSession* session);

private:
    UniqueHandle pipe_;
    UniqueHandle first_;
    UniqueHandle lock_; // kept until the last deletion is done
    std::wstring origin_;
    std::wstring privateDir_;
};
