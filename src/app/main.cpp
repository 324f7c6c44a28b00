// The setup program's entry point: the application object, the main window and its message
// loop. The run's exit code comes from the main window's record of how the run ended.
#include <windows.h>

#include "app/DllSafety.h"
#include "forms/Forms.h"
#include "ui/MainFrm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystem();
    Application.Initialize();
    Application.SetMainFormOnTaskBar(true);
    TfrmMain* main = Application.CreateForm<TfrmMain>();
    Application.Run();
    const int exitCode = main->RunExitCode();
    Application.DestroyForms();
    return exitCode;
}
