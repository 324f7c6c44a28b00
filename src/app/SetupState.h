#pragma once
// The state of one run of the installer, owned by the main window for the whole run.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/RunSwitches.h"
#include "base/Error.h"
#include "base/InstallFolderPath.h"
#include "base/Unique.h"
#include "config/ProductNames.h"
#include "config/SetupConfig.h"

// Four options, set to the same values at the first showing of every run.
struct InstallOptions {
    bool DesktopShortcut = true;
    bool StartMenuGroup = true;
    bool UninstallCommand = true;
    bool InstallReport = false;
};

// WM_USER + 247: wParam 0 = progress (lParam = archive item index), wParam 1 = finished.
constexpr UINT StatusMessage = WM_USER + 247;
constexpr WPARAM StatusProgress = 0;
constexpr WPARAM StatusFinished = 1;

// A text that one thread writes and another reads, each access under the text's own lock.
class SharedText {
public:
    void Set(std::wstring text) {
        std::lock_guard lock(lock_);
        text_ = std::move(text);
    }
    std::wstring Get() const {
        std::lock_guard lock(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::wstring text_;
};

// A failure that one thread records and another reads, under the failure's own lock.
class SharedFailure {
public:
    void Set(std::optional<Sentence> failure) {
        std::lock_guard lock(lock_);
        failure_ = std::move(failure);
    }
    std::optional<Sentence> Get() const {
        std::lock_guard lock(lock_);
        return failure_;
    }

private:
    mutable std::mutex lock_;
    std::optional<Sentence> failure_;
};

// What the install worker and the window share while the worker runs; nothing else of the
// run's state is written by one thread and read by another while both run.
struct WorkerShared {
    // Set by the window (an OK on the exit confirmation), read by the worker between files.
    std::atomic<bool> Cancelled{false};
    // The unpacking percentage's divisor: the archive's unpacked bytes (as 32 bits).
    std::atomic<int32_t> UnpackDivisor{0};
    // The placing percentage's divisor: the number of items the worker places.
    std::atomic<int32_t> PlacementDivisor{0};
    // Set by the worker, before its "finished" report, when it stopped on Cancelled without
    // placing every file. Cancelled alone cannot tell: a second answer may clear it again.
    std::atomic<bool> WorkerStoppedEarly{false};
    // The target path of the file being placed; the worker writes it, the window reads it.
    SharedText CurrentFile;
    // Set by the worker, with WorkerError, when a program of the product could not be closed.
    std::atomic<bool> ProgramsNotClosed{false};
    // The failure that stopped the worker (decoder or payload failure), told in the log's words
    // where it is written; none when the worker did not fail. Written by the worker before its
    // "finished" report, read by the window after it.
    SharedFailure WorkerError;
};

// Where the run stands. The window's first showing, the install sequence and the closing rule
// read it; only the window (the first showing) and the install sequence change it.
enum class RunStage {
    Preparing,          // from the window's creation until its first showing has prepared the run
    NotStarted,         // the welcome page: no installation has started
    Starting,           // the install action shows the progress page; a close is held
    Copying,            // the legacy removal and the worker run (or the worker's "finished" waits)
    AwaitingProductRun, // the product's post-install run is awaited by the waiter thread
    Completing,         // the completion after the finish page; a close is held
    Completed,          // installed; the run stays here while the window closes
    Ended,              // refused, declined, rolled back or failed, or closed before an installation
};

// The settings of a run, fixed before the install worker starts: window creation sets the
// switches, the first showing the paths and configuration values, the install action InstallDir
// and the legacy removal LegacyDisplayName. The worker and the system steps only read them.
struct RunSettings {
    // Paths; every directory path ends with a backslash.
    std::wstring WorkDir;
    std::wstring ArchivePath;
    std::wstring DecoderPath;
    std::wstring ConfigPath;
    std::wstring LangPath;
    // The folder the installation is asked for: the first showing's (/DIR=, the installed
    // product's, or the default), or the one chosen in the folder dialog. The install action
    // checks it and makes InstallDir of it; the window's hidden folder box only shows it.
    std::wstring FolderText;
    InstallFolderPath InstallDir;
    // The resource of the run's language set ("Lang" unless the setup carries several): the work
    // directory's "Lang.ini" and the installed "Lang\install.ini" are its bytes.
    std::wstring LangResource = L"Lang";
    std::wstring LangTag;    // its language ("en-US"); empty when the setup names none
    size_t LangSetCount = 1; // the sets the setup carries

    // The configuration file as the first showing read it: every later step takes its values
    // from here, none opens the file again.
    SetupConfig Config;
    // Configuration values kept from the first showing.
    std::wstring Size;
    std::wstring Version;
    std::wstring SoftID;
    std::wstring OtherKeyPath;
    // The product's own program names and the vendor key (config/ProductNames.h).
    ProductNames Names;

    // The program's own path; the channel is chosen by it.
    std::wstring ProgramPath;
    bool QqChannel = false; // the marked channel ("qq" for the built-in product)
    std::wstring Channel;
    bool Silent = false;
    // The command line's switches (Silent is copied from them).
    RunSwitches Switches;
    InstallOptions Options;
    std::wstring LegacyDisplayName;
};

// The whole state of one run: its settings, the handles it owns, its stage and what the worker
// and the window share.
struct SetupState {
    RunSettings Settings;

    // Holds WorkDir from its creation until the final close, which releases it to delete it.
    UniqueFile WorkDirHold;
    // Owned handles, not records of the stage: the worker's thread while it may run, the
    // product's post-install run while it is awaited.
    UniqueHandle WorkerHandle;
    UniqueHandle ProductProcess;

    RunStage Stage = RunStage::Preparing;
    // Set once the completion has made its last step; it stays set while the window closes.
    bool Installed() const { return Stage == RunStage::Completed; }

    // What the worker and the window share while the worker runs.
    WorkerShared Shared;
};
