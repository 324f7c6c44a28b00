#pragma once
// Pixel-for-pixel comparison of two pictures, for the tests of what the forms and controls draw.
#include "forms/Graphics.h"

inline bool SamePixels(const TPngImage& a, const TPngImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}
