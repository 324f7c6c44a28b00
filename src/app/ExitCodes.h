#pragma once
// The installer's exit codes, for deployment tools that run it silently.
enum class ExitCode : int {
    Success = 0,
    SetupCouldNotStart = 1,      // a resource or the work directory could not be written
    CancelledBeforeInstall = 2,  // the user declined to stop the running product
    NotEnoughSpace = 3,          // silent run: the target drive lacks the space asked for
    InstallFailed = 4,           // the decoder or the payload failed; rolled back
    CancelledDuringInstall = 5,  // the user stopped the installation; rolled back
};
