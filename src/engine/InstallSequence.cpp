#include "engine/InstallSequence.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "app/Common.h"
#include "app/InstallFolder.h"
#include "base/Error.h"
#include "base/WideString.h"
#include "engine/SpaceCheck.h"

namespace {

// What the waiter thread owns: its own handle of the product's process and the window to tell.
struct WaiterContext {
    UniqueHandle Process;
    HWND Window = nullptr;
};

DWORD WINAPI ProductRunWaiter(void* parameter) {
    const std::unique_ptr<WaiterContext> context(static_cast<WaiterContext*>(parameter));
    WaitForSingleObject(context->Process.get(), INFINITE);
    PostMessageW(context->Window, StatusMessage, StatusFinished, 0);
    return 0;
}

} // namespace

int32_t PlacementPercent(LPARAM itemIndex, int32_t divisor) {
    if (divisor <= 0)
        return 20;
    // 64-bit arithmetic gives the 32-bit result for every index below 2^31 / 80 and no overflow
    // beyond it.
    const int64_t percent = int64_t{itemIndex} * 80 / divisor + 20;
    return static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 100));
}

bool InstallSequence::RunInstallAction(const std::wstring& requestedFolder) {
    if (stage_ != InstallStage::NotStarted)
        return false;
    // Before anything changes: the uninstaller deletes below this folder, and it is made and
    // written with administrator rights.
    const InstallFolderCheck folder = CheckInstallFolder(requestedFolder);
    if (!folder.Accepted()) {
        const std::wstring message = InstallFolderRefusalMessage(requestedFolder, folder.Refusal);
        if (state_.Silent) {
            outcome_.Record(ExitCode::SetupCouldNotStart);
            stage_ = InstallStage::Ended;
            view_.CloseWindow();
        } else {
            view_.ReportRefusedFolder(message);
        }
        return false;
    }
    const std::wstring& folderText = folder.Folder;
    if (!HasEnoughSpace(folderText, state_.Size)) {
        if (state_.Silent) {
            // Nobody could answer the message or the folder dialog: end without touching anything.
            outcome_.Record(ExitCode::NotEnoughSpace);
            stage_ = InstallStage::Ended;
            view_.CloseWindow();
        } else {
            view_.ReportNotEnoughSpace(requestedFolder);
        }
        return false;
    }

    const std::wstring installDir = WithTrailingBackslash(folderText);
    try {
        // Before the folder is created, so that the journal sees whether it existed.
        steps_.BeginJournal(installDir);
    } catch (const SetupError& error) {
        FailRun(error.Message());
        return false;
    }
    state_.InstallDir = folderText;
    if (!DirectoryExists(state_.InstallDir))
        ForceDirectories(state_.InstallDir); // the outcome is not tested: the copy reports nothing either
    state_.InstallDir = installDir;

    view_.ShowProgress(0);
    view_.ShowProgressPage();
    view_.ProcessMessages();
    Start();
    return true;
}

void InstallSequence::Start() {
    state_.WorkerStoppedEarly = false;
    state_.SetWorkerError({});
    stage_ = InstallStage::Copying;
    try {
        steps_.RemoveLegacyInstallation(); // blocks until the legacy uninstaller has ended
        steps_.WriteUserSSI();
        state_.WorkerHandle = steps_.StartWorker(view_.WindowHandle());
    } catch (const SetupError& error) {
        // No worker runs, so no "finished" would ever come: end the run here.
        FailRun(error.Message());
        return;
    }
    if (!state_.WorkerHandle)
        FailRun({});
}

void InstallSequence::HandleStatusMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == StatusFinished)
        OnFinished();
    else
        OnProgress(lParam);
}

void InstallSequence::HandleUnpackProgress(WPARAM percent) {
    view_.ShowProgress(static_cast<int>(percent));
}

void InstallSequence::OnProgress(LPARAM itemIndex) {
    view_.SetTipText(state_.CurrentFile());
    view_.ShowProgress(PlacementPercent(itemIndex, state_.ProgressDivisor));
}

void InstallSequence::OnFinished() {
    switch (stage_) {
    case InstallStage::NotStarted:
        // The user declined to stop the running product: nothing was installed, nothing to undo.
        if (state_.Cancelled) {
            outcome_.Record(ExitCode::CancelledBeforeInstall);
            stage_ = InstallStage::Ended;
            view_.CloseWindow();
        }
        return;
    case InstallStage::Copying: {
        const std::wstring error = state_.WorkerError();
        if (!error.empty()) {
            FailRun(error);
            return;
        }
        // Cancelled may have been set and cleared again by a second answer after the worker had
        // already stopped on it; the worker's own report keeps a partial copy from completing.
        if (state_.Cancelled || state_.WorkerStoppedEarly) {
            RollBackAsCancelled();
            return;
        }
        RunCompletion(false);
        return;
    }
    case InstallStage::AwaitingProductRun:
        if (state_.Cancelled)
            RollBackAsCancelled();
        else
            RunCompletion(true);
        return;
    case InstallStage::Completed:
    case InstallStage::Ended:
        return; // a report after the end changes nothing
    }
}

// The completion in its fixed order, entered at the worker's report and, when the product's
// post-install run was started, again at the waiter's report. A SetupError from a system step
// ends it: the run is recorded as failed; before the finish state (step 6) the installation is
// rolled back and the worker handle released, so that the window can close; a silent run then
// closes the window with no message, an interactive run lets the error leave the handler.
void InstallSequence::RunCompletion(bool waiterReport) {
    try {
        steps_.WriteChannelSettings(); // 1
        if (!waiterReport) {           // 2
            if (StartProductRun()) {
                stage_ = InstallStage::AwaitingProductRun;
                return;
            }
        } else {
            state_.ProductProcess.reset();
        }
        steps_.CreateShortcuts(state_.ConfigPath); // 3
        view_.ShowProgress(100);                   // 4
        view_.SetTipText({});
        view_.ShowFinishPage(); // 5
        view_.ProcessMessages();
        state_.WorkerHandle.reset(); // 6
        state_.Installed = true;
        stage_ = InstallStage::Completed;
        steps_.DiscardBackups();       // no rollback after this point
        steps_.PlaceInstalledCopies(); // 7
        steps_.WriteChannelSettings(); // 8: now also reaches the "Setup.dat" of step 7
        steps_.WriteAppPathKey();      // 9
        steps_.RegisterProductComponents();
        view_.BringToForeground();                     // 10
        steps_.WriteUninstallEntry(state_.ConfigPath); // 11
        steps_.WriteReportIUN();                       // 12
    } catch (const SetupError&) {
        outcome_.Record(ExitCode::InstallFailed);
        if (!state_.Installed)
            ReleaseAndRollBack();
        stage_ = InstallStage::Ended;
        if (!state_.Silent)
            throw;
        view_.CloseWindow();
        return;
    }
    outcome_.Record(ExitCode::Success);
    if (state_.Silent)
        view_.CloseWindow(); // 13: ends the run without starting the product
}

bool InstallSequence::StartProductRun() {
    const std::wstring executable = state_.InstallDir + ProductExecutableName;
    if (!FileExists(executable))
        return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = executable.c_str();
    info.lpParameters = ProductPostInstallParameters;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info))
        return false;
    state_.ProductProcess.reset(info.hProcess);
    if (!state_.ProductProcess)
        return false; // no process to wait for

    // The waiter gets a handle of its own, so that it never waits on one the window has closed.
    auto context = std::make_unique<WaiterContext>();
    context->Window = view_.WindowHandle();
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, state_.ProductProcess.get(), self, context->Process.put(), SYNCHRONIZE, FALSE,
                         0)) {
        state_.ProductProcess.reset();
        return false;
    }
    const UniqueHandle waiter(CreateThread(nullptr, 0, ProductRunWaiter, context.get(), 0, nullptr));
    if (!waiter) {
        state_.ProductProcess.reset();
        return false; // go on at once, as for a run that could not be started
    }
    context.release(); // the waiter owns it now; its thread handle is not kept
    return true;
}

void InstallSequence::RollBackAsCancelled() {
    outcome_.Record(ExitCode::CancelledDuringInstall);
    ReleaseAndRollBack();
    stage_ = InstallStage::Ended;
    view_.CloseWindow();
}

void InstallSequence::FailRun(const std::wstring& message) {
    outcome_.Record(ExitCode::InstallFailed);
    ReleaseAndRollBack();
    stage_ = InstallStage::Ended;
    if (!state_.Silent && !message.empty())
        view_.ShowError(message);
    view_.CloseWindow();
}

void InstallSequence::ReleaseAndRollBack() {
    // The worker has ended (its "finished" is its last action) and the product run, if any, too.
    state_.WorkerHandle.reset();
    state_.ProductProcess.reset();
    if (state_.InstallDir.empty())
        return; // no installation was started: nothing to undo
    try {
        steps_.RollBack();
    } catch (const SetupError& error) {
        // The window must still close; an interactive run at least says what stayed behind.
        if (!state_.Silent)
            view_.ShowError(error.Message());
    }
}

bool InstallSequence::AllowClose() {
    if (state_.WorkerHandle) {
        // Assigned, not accumulated: a later "no" clears an earlier "yes".
        state_.Cancelled = view_.ConfirmExit();
        return false;
    }
    if (!state_.Installed)
        outcome_.Record(ExitCode::CancelledBeforeInstall); // closed before any installation
    state_.WorkDirHold.reset();                            // a held directory cannot be removed
    if (!state_.WorkDir.empty())
        DeleteTree(state_.WorkDir);
    stage_ = InstallStage::Ended;
    return true;
}
