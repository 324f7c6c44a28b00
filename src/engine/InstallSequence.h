#pragma once
// The conductor of an installation on the user-interface thread: the install action's checks,
// the start of the worker, the StatusMessage reports, the completion or the rollback, and the
// closing rule while an installation is in progress.
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/SetupState.h"
#include "engine/InstallSteps.h"
#include "engine/InstallView.h"
#include "engine/RunOutcome.h"

// The placement percentage of a progress report: item × 80 ÷ divisor + 20, the division
// truncating, kept within 0 to 100. A divisor that is not positive gives 20, the start of placement.
int32_t PlacementPercent(LPARAM itemIndex, int32_t divisor);

// The message of a rollback that could not undo everything, in the language of the file at
// `langPath`: that it stayed incomplete and where the backups are kept (their "rollback.txt" and
// the log name each item that stayed undone).
std::wstring RollbackIncompleteMessage(const std::wstring& langPath, const RollbackResult& result);

class InstallSequence {
public:
    InstallSequence(SetupState& state, InstallSteps& steps, InstallView& view, RunOutcome& outcome)
        : state_(state), steps_(steps), view_(view), outcome_(outcome) {}
    InstallSequence(const InstallSequence&) = delete;
    InstallSequence& operator=(const InstallSequence&) = delete;

    // The install action after its control was clicked (or at once in a silent run): the
    // installation folder check, the space check, the installation folder, the progress page and
    // the start of the sequence. False when the installation did not start. A silent run ends
    // with SetupCouldNotStart for a refused folder and with NotEnoughSpace when short of space.
    bool RunInstallAction(const std::wstring& requestedFolder);

    // The start of the sequence, with InstallDir set and the progress page shown: legacy removal,
    // the vendor value and the worker.
    void Start();

    // StatusMessage: wParam 1 is "finished", every other value is progress. A SetupError raised
    // by a completion step fails the run: every change is rolled back, an interactive run shows
    // the error, and the window closes.
    void HandleStatusMessage(WPARAM wParam, LPARAM lParam);
    // The worker's unpacking percentage.
    void HandleUnpackProgress(WPARAM percent);

    // The closing rule, run on every request to close the main window. While an installation is
    // in progress it asks for confirmation, assigns the answer to Cancelled and refuses the close;
    // while the install action starts or the completion runs it refuses the close (the first is
    // honoured once the action has shown its page, before anything is changed); otherwise it
    // deletes the work directory and lets the close proceed.
    bool AllowClose();

    // Where a rollback that could not undo everything kept the backups; empty otherwise.
    const std::wstring& KeptFolder() const { return keptFolder_; }

private:
    void OnProgress(LPARAM itemIndex);
    void OnFinished();
    void RunCompletion(bool waiterReport);
    bool StartProductRun();
    void RollBackAsCancelled();
    // Ends a failed run: logs `detail`, rolls back, and shows `shown` (or the general failure
    // message when empty) unless there is no detail.
    void FailRun(const std::wstring& detail, const std::wstring& shown = {},
                 ExitCode code = ExitCode::InstallFailed);
    // Releases the worker and product handles and undoes the run's changes; the outcome is
    // `code`, or RollbackIncomplete when the rollback could not undo everything. False then.
    bool ReleaseAndRollBack(ExitCode code);

    SetupState& state_;
    InstallSteps& steps_;
    InstallView& view_;
    RunOutcome& outcome_;
    bool closeRequested_ = false; // a close that arrived while it was held
    bool journalBegun_ = false;   // the run may have marked itself
    std::wstring keptFolder_;
};
