// The setup program's entry point: the application object, the main window and its message
// loop. The run's exit code comes from the main window's record of how the run ended.
#include <windows.h>

#include <string>

#include "app/DllSafety.h"
#include "app/ExitCodes.h"
#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "forms/Forms.h"
#include "ui/MainFrm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystem();
    Application.Initialize();
    Application.Words = &RunLog::Text;
    Application.SetMainFormOnTaskBar(true);
    TfrmMain* main = Application.CreateForm<TfrmMain>();
    Application.Run();
    const int exitCode = main->RunExitCode();
    RunLog::Say(LogBuiltIn::logOutcome, {RunLog::Text(ExitCodeLogKey(exitCode)), std::to_wstring(exitCode)});
    RunLog::Close();
    Application.DestroyForms();
    return exitCode;
}
