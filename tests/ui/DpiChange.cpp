// Tells a window of another process that its DPI changed, as Windows does when the window is
// moved to a monitor of another DPI or the user changes the scale: WM_DPICHANGED, sent, with the
// new DPI in wParam and a pointer to the suggested window rectangle in lParam.
// usage: DpiChange WIDTH HEIGHT DPI LEFT TOP RIGHT BOTTOM (the window is found by its size)
// Wine cannot change a monitor's DPI while a window is open, so the test sends the message itself.
// The rectangle lies at the same address in both processes, so it reads the same whether the
// message's pointer is passed on as it is or copied from this process.
#include <windows.h>

#include <cstdint>

#include "SetupWindowSearch.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 8)
        return 2;
    const HWND window = FindSetupWindowOfSize(_wtoi(argv[1]), _wtoi(argv[2]));
    if (window == nullptr)
        return 3;
    const int dpi = _wtoi(argv[3]);
    const RECT suggested = {_wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]), _wtoi(argv[7])};
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr)
        return 4;
    int result = 5;
    // A page free in both processes: the same address taken here and there (tried upwards from
    // the middle of the address space, which neither program's images nor heaps start in).
    for (uintptr_t address = 0x60000000; address < 0x70000000 && result == 5; address += 0x10000) {
        void* here =
            VirtualAlloc(reinterpret_cast<void*>(address), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (here == nullptr)
            continue;
        void* there = VirtualAllocEx(process, here, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (there == here) {
            *static_cast<RECT*>(here) = suggested;
            if (WriteProcessMemory(process, there, &suggested, sizeof(suggested), nullptr)) {
                DWORD_PTR answer = 0;
                result = SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                             reinterpret_cast<LPARAM>(here), SMTO_NORMAL, 10000, &answer) != 0
                             ? 0
                             : 6;
            }
            VirtualFreeEx(process, there, 0, MEM_RELEASE);
        } else if (there != nullptr) {
            VirtualFreeEx(process, there, 0, MEM_RELEASE);
        }
        VirtualFree(here, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return result;
}
