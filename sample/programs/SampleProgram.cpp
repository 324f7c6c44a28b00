// One of the sample product's programs. It records its start with its arguments and then ends,
// or, for the programs that stand for the product's running processes, keeps running until it
// is ended from outside. PROGRAM_NAME and KEEPS_RUNNING come from the build.
#include <windows.h>

#include <string>

#include "Record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    const std::wstring arguments = CommandLineArguments();
#ifdef POST_INSTALL_SWITCH
    // The main executable's post-install run: do its work and end.
    if (arguments.find(POST_INSTALL_SWITCH) != std::wstring::npos) {
        RecordEvent(PROGRAM_NAME, L"post-install " + arguments);
        return 0;
    }
#endif
    RecordEvent(PROGRAM_NAME, L"started " + arguments);
#if KEEPS_RUNNING
    for (;;)
        Sleep(INFINITE);
#else
    return 0;
#endif
}
