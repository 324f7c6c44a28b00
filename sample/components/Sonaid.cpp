// The product's audio decoder helper.
#include <windows.h>

#include "Record.h"

extern "C" int WINAPI Audio_InstallDecoder() {
    RecordEvent(L"SONAID.DLL", L"Audio_InstallDecoder");
    return 1;
}
