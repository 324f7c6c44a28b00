#pragma once
// Window utilities of the installer's windows: the rounded outline, the progress bar's
// arithmetic, the shortened path and the drag.
#include <windows.h>

#include <string>

#include "forms/Graphics.h"

// Gives a window its rounded outline: corners that are ellipses of diameter × diameter pixels
// over the window's whole size plus one pixel. The window owns the region afterwards.
void SetRoundRegion(HWND window, int width, int height, int diameter);

// The filled bar's width for a percentage: above 100 counts as 100; bar × percent div 100.
int ProgressBarWidth(int barWidth, int percent);

// The path as it fits `width` pixels in the font: unchanged when it fits, else its drive and first
// folder, "..." and as much of its end as fits.
std::wstring CompactPathToWidth(const TFont& font, const std::wstring& path, int width);

// Lets the system move a window with the mouse, as a drag of its caption would.
void DragWindow(HWND window);
