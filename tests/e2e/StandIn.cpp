// Stands in for a file that an attacker put in the installer's way: built as a library it
// records that it was loaded, built as a program that it ran, in the sample product's record.
#include <windows.h>

#include "Record.h"

#ifdef STANDIN_LIBRARY
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        RecordEvent(L"stand-in", L"loaded");
    return TRUE;
}
#else
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RecordEvent(L"stand-in", L"ran " + CommandLineArguments());
    return 0;
}
#endif
