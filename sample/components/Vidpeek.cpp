// The product's video decoder helper.
#include <windows.h>

#include "Record.h"

extern "C" int WINAPI DVDPlayer_InstallDecoder() {
    RecordEvent(L"Vidpeek.DLL", L"DVDPlayer_InstallDecoder");
    return 1;
}
