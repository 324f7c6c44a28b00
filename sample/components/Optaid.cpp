// The product's optical-drive helper. OA_IsInstalled answers with the whole number in
// SAMPLE_OA_INSTALLED when that is set, else 1 ("yes"), so tests can choose the answer.
#include <windows.h>

#include <cwchar>

#include "Record.h"

namespace {
void Note(const wchar_t* what) {
    RecordEvent(L"Optaid.DLL", what);
}
} // namespace

extern "C" {

int WINAPI OA_Install() {
    Note(L"OA_Install");
    return 1;
}

#ifndef SAMPLE_WITHOUT_IS_INSTALLED
int WINAPI OA_IsInstalled() {
    Note(L"OA_IsInstalled");
    wchar_t answer[32] = {};
    if (GetEnvironmentVariableW(L"SAMPLE_OA_INSTALLED", answer, 32) == 0)
        return 1;
    return static_cast<int>(std::wcstol(answer, nullptr, 10));
}
#endif

int WINAPI OA_DisableCDRom() {
    Note(L"OA_DisableCDRom");
    return 1;
}

int WINAPI OA_EnableCDRom() {
    Note(L"OA_EnableCDRom");
    return 1;
}
}
