// Draws one line of text as the window's labels draw it (the same font description, GDI's
// DrawTextW), without clipping, white on black or in the given colours, and writes the least of
// each pixel's channels as a PGM picture. A window test compares what the window shows with this
// rendering of the text it should show. The first line after the PGM's magic is a comment with
// the process's ANSI code page.
// usage: TextRender FACE HEIGHT TEXT-AS-HEX-UTF16 OUT.pgm [TEXT-RRGGBB GROUND-RRGGBB]
//        (TEXT: code units joined by "-")
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/Unique.h"
#include "forms/Graphics.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 7)
        return 2;
    const auto colour = [](const wchar_t* hex) {
        const unsigned long rgb = wcstoul(hex, nullptr, 16);
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    };
    const COLORREF textColour = argc == 7 ? colour(argv[5]) : RGB(255, 255, 255);
    const COLORREF ground = argc == 7 ? colour(argv[6]) : RGB(0, 0, 0);
    std::wstring text;
    for (const wchar_t* p = argv[3]; *p != L'\0';) {
        wchar_t* end = nullptr;
        text.push_back(static_cast<wchar_t>(wcstoul(p, &end, 16)));
        p = *end == L'-' ? end + 1 : end;
    }
    TFont font;
    font.SetName(argv[1]);
    font.SetHeight(_wtoi(argv[2]));

    constexpr int kWidth = 480, kHeight = 64;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc)
        return 1;
    {
        ScopedSelect selectBitmap(dc.get(), bitmap.get());
        RECT rect = {0, 0, kWidth, kHeight};
        UniqueBrush brush(CreateSolidBrush(ground));
        FillRect(dc.get(), &rect, brush.get());
        ScopedSelect selectFont(dc.get(), font.Handle());
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), textColour);
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
        GdiFlush();
    }
    FILE* out = _wfopen(argv[4], L"wb");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "P5\n# acp %u\n%d %d\n255\n", GetACP(), kWidth, kHeight);
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const unsigned char* p = pixels + 4 * i;
        std::fputc(std::min(p[0], std::min(p[1], p[2])), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
