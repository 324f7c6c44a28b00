#pragma once
// The install worker: a thread that reads the payload archive in place from the program's
// mapped image, writes 7-Zip's library from there into the work directory, unpacks the archive
// into WorkDir + "ExtractFile\", stops the product's
// running processes and places every file in the installation folder, handing the files in
// order to a few placing threads of its own (each file's move, access and close overlap those
// of its neighbours; all have ended before it reports the end). It reports to the main window
// only by posting: UnpackProgressMessage while unpacking, StatusMessage (0, item index) as it
// hands each file over and StatusMessage (1, 0) exactly once as its last act, whatever happened.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/SetupState.h"
#include "base/Sha256.h"
#include "base/Unique.h"

class InheritedFileAccess;
class InstallJournal;

// wParam = the unpacking percentage (0 to 20, read as a signed int), lParam 0. Posted only
// when the value changes; the window hands it to its progress display.
constexpr UINT UnpackProgressMessage = WM_USER + 248;

struct InstallWorkerContext {
    const RunSettings& Settings;
    WorkerShared& Shared;
    HWND Window;
    InstallJournal* Journal; // may be null: then nothing is recorded for a rollback
    // The placed files that the run itself starts or loads from the installation folder later
    // (the main program, the start program, the product's components), each held for reading
    // only, shared for reading only, from right after its placement: nobody can write, rename or
    // replace them until the holds are released (before a rollback, or at the end of the run).
    std::map<std::wstring, UniqueFile> PlacedHolds{};
};

// How many staged files the worker keeps held from their write to their placement
// (kMaxHeldFiles). It is a unit of its own (StagedHoldBound.cpp) so that a test program of the
// setup can link a lower bound in its place and show what happens beyond it on a small payload;
// the setup programs built from this project and by the packager get kMaxHeldFiles.
size_t StagedFileHoldBound();

// The thread function; `context` is an InstallWorkerContext* that the caller keeps alive until
// the "finished" report arrives. A failure of the library or the payload is left in
// Shared.WorkerError before "finished"; nothing is placed after such a failure.
DWORD WINAPI InstallWorker(LPVOID context);
// Starts InstallWorker on its own thread (default stack size, started at once).
UniqueHandle StartInstallWorker(InstallWorkerContext& context);

// Seams for tests of the steps that follow the resource write-out.
struct InstallWorkerHooks {
    bool WriteResources =
        true; // false: the archive at ArchivePath and the decoder at DecoderPath, as they are
    std::function<void(uint32_t index)> AfterProgressReport;
};
// The worker's whole job on the calling thread; never throws, always posts "finished" last.
void RunInstallWorker(InstallWorkerContext& context, const InstallWorkerHooks& hooks = {}) noexcept;

// Places one staged file at its target: the old file is saved in the journal first (nothing is
// touched when that fails), then the file is put in place. `staged` is the caller's hold of
// `source` (HeldTree::Take, with DELETE and WRITE_DAC access): through it the file is moved
// where the target is on the same volume and free, and given `targetAccess` (the target
// folder's inherited access; null: computed for this file); otherwise it is copied from the
// hold. Without a hold `source` is copied by its path. A target still in use after a few tries
// is moved aside in its folder (InUseAsideName, recorded) and marked for deletion at restart,
// and the file is put in place again. Raises SetupError naming the file and the system's
// reason when the file cannot be placed. `journal` may be null. `granted`: the access the hold
// was opened with (HeldTree::Take tells it), else asked of the handle.
void PlaceStagedFile(const std::wstring& source, HANDLE staged, const std::wstring& target,
                     const InheritedFileAccess* targetAccess, InstallJournal* journal,
                     std::optional<ACCESS_MASK> granted = std::nullopt);
// Where an old file in use is moved aside: "<target>.~<number>", the first free number.
std::wstring InUseAsideName(const std::wstring& target, unsigned number);

// The unpacking percentage: value x 20 / divisor, multiplied in 64 bits and divided as signed
// 64-bit numbers (the divisor sign-extended); 0 when the divisor is 0.
int64_t UnpackPercentage(uint64_t value, int32_t divisor);
