// The setup program's entry point: prepares the run and, once the main window exists, hands
// over to it.
#include <windows.h>

#include "app/Common.h"
#include "app/DllSafety.h"
#include "app/ExitCodes.h"
#include "app/RunStart.h"
#include "base/Error.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystem();
    SetupState state;
    ReadRunSwitches(state, ExeName(), FirstArgument());
    int exitCode = static_cast<int>(ExitCode::Success);
    try {
        PrepareRun(state);
    } catch (const SetupError& error) {
        // A silent run must never wait for a click; it ends with its exit code.
        if (!state.Silent)
            MessageBoxW(nullptr, error.Message().c_str(), ExtractFileName(ExeName()).c_str(), MB_ICONERROR);
        exitCode = static_cast<int>(ExitCode::SetupCouldNotStart);
    }
    if (!state.WorkDir.empty())
        DeleteTree(state.WorkDir);
    return exitCode;
}
