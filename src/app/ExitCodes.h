#pragma once
// The installer's exit codes, for deployment tools that run it silently. A code is never given
// another meaning; README.md says what each one leaves behind.
enum class ExitCode : int {
    Success = 0,
    SetupCouldNotStart = 1,     // a resource or the work directory could not be written, or a
                                // configuration value was refused; nothing was changed
    CancelledBeforeInstall = 2, // the user declined to stop the running product
    NotEnoughSpace = 3,         // silent run: the target drive lacks the space asked for
    InstallFailed = 4,          // a failure during the installation; every change rolled back
    CancelledDuringInstall = 5, // the user stopped the installation; every change rolled back
    RollbackIncomplete = 6,     // failed or cancelled, and the rollback could not undo
                                // everything: the backups are kept in a private folder
    AnotherSetupRunning = 7,    // another setup of the same product is running; nothing done
    DowngradeRefused = 8,       // Downgrade = 0 and a newer version is installed; nothing done
    ProgramNotClosed = 9,       // a running program of the product could not be closed (no
                                // process plug-in); every change rolled back
};
