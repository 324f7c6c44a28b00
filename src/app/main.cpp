// The setup program's entry point: the application object, the main window and its message
// loop. The run's exit code comes from the main window's record of how the run ended.
#include <windows.h>

#include <string>

#include "app/DllSafety.h"
#include "app/ExitCodes.h"
#include "app/RunLog.h"
#include "forms/Forms.h"
#include "ui/MainFrm.h"

namespace {

std::wstring ExitCodeText(int code) {
    switch (static_cast<ExitCode>(code)) {
    case ExitCode::Success:
        return L"the installation completed";
    case ExitCode::SetupCouldNotStart:
        return L"setup could not start";
    case ExitCode::CancelledBeforeInstall:
        return L"cancelled before the installation started";
    case ExitCode::NotEnoughSpace:
        return L"not enough free space";
    case ExitCode::InstallFailed:
        return L"the installation failed and was rolled back";
    case ExitCode::CancelledDuringInstall:
        return L"cancelled during the installation and rolled back";
    case ExitCode::RollbackIncomplete:
        return L"the rollback could not undo everything; the backups are kept";
    case ExitCode::AnotherSetupRunning:
        return L"another setup of the same product is running";
    case ExitCode::ProgramNotClosed:
        return L"a running program of the product could not be closed; every change was undone";
    case ExitCode::DowngradeRefused:
        return L"a newer version of the product is installed; this older one was not";
    default:
        return L"see the exit code table";
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystem();
    Application.Initialize();
    Application.SetMainFormOnTaskBar(true);
    TfrmMain* main = Application.CreateForm<TfrmMain>();
    Application.Run();
    const int exitCode = main->RunExitCode();
    RunLog::Line(L"Outcome: " + ExitCodeText(exitCode) + L", exit code " + std::to_wstring(exitCode));
    RunLog::Close();
    Application.DestroyForms();
    return exitCode;
}
