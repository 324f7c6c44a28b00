#include "skin/WindowUtils.h"

#include "base/Unique.h"
#include "forms/Canvas.h"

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

void DragWindow(HWND window) {
    ReleaseCapture();
    // SC_MOVE plus the caption hit-test code: the system moves the window until the button is up.
    SendMessageW(window, WM_SYSCOMMAND, 0xF012, 0);
}

std::wstring CompactPathToWidth(const TFont& font, const std::wstring& path, int width) {
    const auto fits = [&](const std::wstring& text) {
        return MeasureLabelText(font, text, true).cx <= width;
    };
    if (fits(path))
        return path;
    // The drive and the first folder stay, then "...", then as much of the end as fits.
    size_t head = path.find(L'\\');
    head = head == std::wstring::npos ? 0 : path.find(L'\\', head + 1);
    head = head == std::wstring::npos ? 0 : head + 1;
    for (size_t tail = path.size() - head; tail > 0; --tail) {
        const std::wstring shortened = path.substr(0, head) + L"..." + path.substr(path.size() - tail);
        if (fits(shortened))
            return shortened;
    }
    return path.substr(0, head) + L"...";
}
