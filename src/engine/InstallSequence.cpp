#include "engine/InstallSequence.h"

#include <algorithm>
#include <memory>

#include "app/InstallFolder.h"
#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/LangTexts.h"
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
    if (state_.Stage != RunStage::NotStarted)
        return false;
    // Before anything changes: the uninstaller deletes below this folder, and it is made and
    // written with administrator rights.
    const InstallFolderCheck folder = CheckInstallFolder(requestedFolder);
    if (!folder.Accepted()) {
        const std::wstring message =
            InstallFolderRefusalMessage(state_.Settings.LangPath, requestedFolder, folder.Refusal);
        RunLog::Say(SetupLogBuiltIn::logFolderRefused, {message});
        if (state_.Settings.Silent) {
            outcome_.Record(ExitCode::SetupCouldNotStart);
            state_.Stage = RunStage::Ended;
            view_.CloseWindow();
        } else {
            view_.ReportRefusedFolder(message);
        }
        return false;
    }
    const std::wstring& folderText = folder.Folder.Text();
    if (!HasEnoughSpace(folderText, state_.Settings.Size)) {
        RunLog::Say(SetupLogBuiltIn::logNotEnoughSpace, {folderText, state_.Settings.Size});
        if (state_.Settings.Silent) {
            // Nobody could answer the message or the folder dialog: end without touching anything.
            outcome_.Record(ExitCode::NotEnoughSpace);
            state_.Stage = RunStage::Ended;
            view_.CloseWindow();
        } else {
            view_.ReportNotEnoughSpace(requestedFolder);
        }
        return false;
    }

    try {
        // Before the folder is created, so that the journal sees whether it existed.
        journalBegun_ = true; // also when it fails halfway: a mark may have been written
        steps_.BeginJournal(folder.Folder);
    } catch (const SetupError& error) {
        FailRun(RunLog::TextOf(error));
        return false;
    }
    state_.Settings.InstallDir = folder.Folder;
    if (!steps_.CreateInstallFolder()) {
        const std::wstring reason = SystemErrorText(GetLastError());
        FailRun(FormatInOrder(RunLog::Text(SetupLogBuiltIn::logFolderNotMade), {folderText, reason}),
                FormatOne(LangMessage(state_.Settings.LangPath, L"strFolderNotCreated",
                                      LangBuiltIn::strFolderNotCreated),
                          folderText));
        return false;
    }

    // A close that arrives while the page is painted is held, then honoured before anything
    // is changed: only the folder the action made is taken away again.
    state_.Stage = RunStage::Starting;
    view_.ShowProgress(0);
    view_.ShowProgressPage();
    view_.ProcessMessages();
    if (closeRequested_) {
        closeRequested_ = false;
        ReleaseAndRollBack(ExitCode::CancelledBeforeInstall);
        state_.Stage = RunStage::Ended;
        view_.CloseWindow();
        return false;
    }
    Start();
    return true;
}

void InstallSequence::Start() {
    state_.Shared.WorkerStoppedEarly = false;
    state_.Shared.WorkerError.Set({});
    state_.Stage = RunStage::Copying;
    try {
        steps_.RemoveLegacyInstallation(); // blocks until the legacy uninstaller has ended
        steps_.WriteUserSSI();
        state_.WorkerHandle = steps_.StartWorker(view_.WindowHandle());
    } catch (const SetupError& error) {
        // No worker runs, so no "finished" would ever come: end the run here.
        FailRun(RunLog::TextOf(error));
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
    view_.SetTipText(state_.Shared.CurrentFile.Get());
    view_.ShowProgress(PlacementPercent(itemIndex, state_.Shared.PlacementDivisor));
}

void InstallSequence::OnFinished() {
    switch (state_.Stage) {
    case RunStage::NotStarted:
        // The user declined to stop the running product: nothing was installed, nothing to undo.
        if (state_.Shared.Cancelled) {
            outcome_.Record(ExitCode::CancelledBeforeInstall);
            state_.Stage = RunStage::Ended;
            view_.CloseWindow();
        }
        return;
    case RunStage::Copying: {
        if (const std::optional<Sentence> failure = state_.Shared.WorkerError.Get()) {
            const std::wstring error = RunLog::TextOf(*failure);
            if (state_.Shared.ProgramsNotClosed)
                FailRun(error,
                        LangMessage(state_.Settings.LangPath, L"strProgramRunning",
                                    LangBuiltIn::strProgramRunning),
                        ExitCode::ProgramNotClosed);
            else
                FailRun(error);
            return;
        }
        // Cancelled may have been set and cleared again by a second answer after the worker had
        // already stopped on it; the worker's own report keeps a partial copy from completing.
        if (state_.Shared.Cancelled || state_.Shared.WorkerStoppedEarly) {
            RollBackAsCancelled();
            return;
        }
        RunCompletion(false);
        return;
    }
    case RunStage::AwaitingProductRun:
        if (state_.Shared.Cancelled)
            RollBackAsCancelled();
        else
            RunCompletion(true);
        return;
    case RunStage::Preparing:
    case RunStage::Starting:
    case RunStage::Completing:
    case RunStage::Completed:
    case RunStage::Ended:
        return; // a report after the end changes nothing
    }
}

// The completion in its fixed order, entered at the worker's report and, when the product's
// post-install run was started, again at the waiter's report. Until its last step every failure
// rolls back every change the run made; the installation counts as finished only after it.
void InstallSequence::RunCompletion(bool waiterReport) {
    try {
        steps_.WriteChannelSettings();
        if (!waiterReport) {
            if (StartProductRun()) {
                state_.Stage = RunStage::AwaitingProductRun;
                return;
            }
        } else {
            state_.ProductProcess.reset();
        }
        steps_.CreateShortcuts();
        view_.ShowProgress(100);
        view_.SetTipText({});
        // Input let through while the finish page is painted can neither close the window nor
        // start the product: the closing rule holds closes until the installation is finished.
        state_.Stage = RunStage::Completing;
        view_.ShowFinishPage();
        view_.ProcessMessages();
        state_.WorkerHandle.reset();
        steps_.PlaceInstalledCopies();
        steps_.WriteChannelSettings(); // again: now it also reaches the copied "Setup.dat"
        steps_.WriteAppPathKey();
        steps_.RegisterProductComponents();
        view_.BringToForeground();
        steps_.WriteUninstallEntry();
        steps_.WriteReportIUN();
        steps_.WriteInstallRecord(); // what the journal holds now is what the installation placed
    } catch (const SetupError& error) {
        FailRun(RunLog::TextOf(error));
        return;
    }
    state_.Stage = RunStage::Completed;
    steps_.DiscardBackups(); // no rollback after the last step
    outcome_.Record(ExitCode::Success);
    if (state_.Settings.Silent)
        view_.CloseWindow(); // a silent run ends here, without starting the product
}

bool InstallSequence::StartProductRun() {
    // No main program, or one that takes no post-install switch: nothing to run and wait for
    // (a product started without its switch would keep its window open and the run waiting).
    if (state_.Settings.Names.MainExe.empty() || state_.Settings.Names.PostInstallSwitch.empty())
        return false;
    const std::wstring executable = state_.Settings.InstallDir + state_.Settings.Names.MainExe;
    state_.ProductProcess = StartHidden(executable, state_.Settings.Names.PostInstallSwitch);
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
    RunLog::Say(SetupLogBuiltIn::logCancelled);
    ReleaseAndRollBack(ExitCode::CancelledDuringInstall);
    state_.Stage = RunStage::Ended;
    view_.CloseWindow();
}

void InstallSequence::FailRun(const std::wstring& detail, const std::wstring& shown, ExitCode code) {
    if (detail.empty())
        RunLog::Say(SetupLogBuiltIn::logFailed);
    else
        RunLog::Say(SetupLogBuiltIn::logFailedWith, {detail});
    const bool rolledBack = ReleaseAndRollBack(code);
    state_.Stage = RunStage::Ended;
    // The detail comes from the engine and the system, in their languages: the box keeps to the
    // language file's, and the log has the detail.
    if (!state_.Settings.Silent && !detail.empty() && rolledBack)
        view_.ShowError(!shown.empty() ? shown
                                       : LangMessage(state_.Settings.LangPath, L"strInstallFailed",
                                                     LangBuiltIn::strInstallFailed));
    view_.CloseWindow();
}

bool InstallSequence::ReleaseAndRollBack(ExitCode code) {
    // The worker has ended (its "finished" is its last action) and the product run, if any, too:
    // from here on a close is no longer asked about.
    state_.Stage = RunStage::Ended;
    state_.WorkerHandle.reset();
    state_.ProductProcess.reset();
    RollbackResult result;
    try {
        result = steps_.RollBack();
    } catch (const SetupError& error) {
        result.Complete = false;
        result.Failures.push_back(error.Told());
    }
    if (result.Complete) {
        outcome_.Record(code);
        return true;
    }
    outcome_.Record(ExitCode::RollbackIncomplete);
    keptFolder_ = result.KeptFolder;
    RunLog::Say(SetupLogBuiltIn::logRollbackKept, {keptFolder_});
    for (const Sentence& failure : result.Failures)
        RunLog::Say(LogBuiltIn::logNotUndone, {RunLog::TextOf(failure)});
    if (!state_.Settings.Silent)
        view_.ShowError(RollbackIncompleteMessage(state_.Settings.LangPath, result));
    return false;
}

std::wstring RollbackIncompleteMessage(const std::wstring& langPath, const RollbackResult& result) {
    std::wstring text = LangMessage(langPath, L"strRollbackIncomplete", LangBuiltIn::strRollbackIncomplete);
    if (!result.KeptFolder.empty())
        text += L"\n" + FormatOne(LangMessage(langPath, L"strRollbackKept", LangBuiltIn::strRollbackKept),
                                  result.KeptFolder);
    return text;
}

bool InstallSequence::AllowClose() {
    switch (state_.Stage) {
    case RunStage::Starting:
        closeRequested_ = true;
        return false;
    case RunStage::Completing:
        return false;
    case RunStage::Copying:
    case RunStage::AwaitingProductRun:
        // Assigned, not accumulated: a later "no" clears an earlier "yes".
        state_.Shared.Cancelled = view_.ConfirmExit();
        return false;
    case RunStage::Preparing:
    case RunStage::NotStarted:
    case RunStage::Completed:
    case RunStage::Ended:
        break;
    }
    const RunSettings& settings = state_.Settings;
    if (!state_.Installed()) {
        outcome_.Record(ExitCode::CancelledBeforeInstall); // closed before any installation
        state_.Stage = RunStage::Ended;
    }
    state_.WorkDirHold.reset(); // a held directory cannot be removed
    // Backups that a rollback could keep nowhere else stay in the work directory.
    const bool backupsKeptHere =
        !keptFolder_.empty() && !settings.WorkDir.empty() && IsAtOrBelow(keptFolder_, settings.WorkDir);
    if (!settings.WorkDir.empty() && !backupsKeptHere)
        DeleteTree(settings.WorkDir);
    // The mark outlives the work directory, so that a run ended on the finish page or while
    // deleting leaves nothing behind after the next start.
    if (journalBegun_ && (settings.WorkDir.empty() || backupsKeptHere || !DirectoryExists(settings.WorkDir)))
        steps_.ClearRunMark();
    return true;
}
