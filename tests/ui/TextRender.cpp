// Draws one line of text as the window's labels draw it (the same font description, GDI's
// DrawTextW), white on black and without clipping, and writes its brightness as a PGM picture. A
// window test compares what the window shows with this rendering of the text it should show.
// The first line after the PGM's magic is a comment with the process's ANSI code page.
// usage: TextRender FACE HEIGHT TEXT-AS-HEX-UTF16 OUT.pgm   (TEXT: code units joined by "-")
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/Unique.h"
#include "forms/Graphics.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5)
        return 2;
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
        ScopedSelect selectFont(dc.get(), font.Handle());
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), RGB(255, 255, 255));
        RECT rect = {0, 0, kWidth, kHeight};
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
