#include "ui/WindowUtils.h"

#include <tlhelp32.h>

#include "base/Unique.h"
#include "base/WideString.h"

void SetRoundRegion(HWND window, int width, int height, int diameter) {
    UniqueRegion region(CreateRoundRectRgn(0, 0, width + 1, height + 1, diameter, diameter));
    if (region && SetWindowRgn(window, region.get(), TRUE))
        region.release(); // the system owns it now
}

int ProgressBarWidth(int barWidth, int percent) {
    if (percent > 100)
        percent = 100;
    return barWidth * percent / 100;
}

bool IsProcessRunning(const std::wstring& exeName) {
    if (exeName.empty())
        return false;
    const std::wstring wanted = ToLower(exeName);
    // Its "none" is INVALID_HANDLE_VALUE, as for a file handle.
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (ToLower(entry.szExeFile) == wanted)
            return true;
    }
    return false;
}

void DragWindow(HWND window) {
    ReleaseCapture();
    // SC_MOVE plus the caption hit-test code: the system moves the window until the button is up.
    SendMessageW(window, WM_SYSCOMMAND, 0xF012, 0);
}
