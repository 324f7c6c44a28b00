#include "forms/TextFit.h"

#include <algorithm>
#include <cstdlib>

#include "base/Unique.h"
#include "forms/Canvas.h"

namespace {

// A line of text as DrawTextW lays it out: its cell, and its ink relative to the cell's top-left
// (empty when nothing is drawn, as for blanks).
struct MeasuredLine {
    SIZE Cell = {0, 0};
    bool HasInk = false;
    RECT Ink = {0, 0, 0, 0};
};

MeasuredLine MeasureLine(const TFont& font, std::wstring_view text, UINT flags) {
    MeasuredLine line;
    const std::wstring drawn = text.empty() ? std::wstring(L" ") : std::wstring(text);
    {
        UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        ScopedSelect selected(dc.get(), font.Handle());
        RECT cell = {0, 0, 0, 0};
        DrawTextW(dc.get(), drawn.c_str(), static_cast<int>(drawn.size()), &cell, flags | DT_CALCRECT);
        line.Cell = {cell.right - cell.left, cell.bottom - cell.top};
    }
    // Room on every side for glyphs that reach out of the cell.
    const int margin = std::max<int>(line.Cell.cy, 8);
    TBitmapSurface surface(line.Cell.cx + 2 * margin, line.Cell.cy + 2 * margin, 24);
    {
        ScopedSelect selected(surface.Dc(), font.Handle());
        SetTextColor(surface.Dc(), RGB(255, 255, 255));
        SetBkMode(surface.Dc(), TRANSPARENT);
        RECT rect = {margin, margin, margin + line.Cell.cx, margin + line.Cell.cy};
        DrawTextW(surface.Dc(), drawn.c_str(), static_cast<int>(drawn.size()), &rect, flags | DT_NOCLIP);
        GdiFlush();
    }
    for (int y = 0; y < surface.Height(); ++y) {
        const uint8_t* row = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            const uint8_t* p = row + x * 3;
            if ((p[0] | p[1] | p[2]) == 0)
                continue;
            const RECT pixel = {x - margin, y - margin, x - margin + 1, y - margin + 1};
            if (!line.HasInk) {
                line.Ink = pixel;
                line.HasInk = true;
            } else {
                UnionRect(&line.Ink, &line.Ink, &pixel);
            }
        }
    }
    return line;
}

// Where the line's top goes so that its ink lies inside the box's rows, starting from `top`;
// nothing when the ink is taller than the box or leaves its columns.
bool Place(const MeasuredLine& line, SIZE box, UINT align, int& top) {
    if (!line.HasInk)
        return true;
    const int left = align == DT_CENTER  ? (box.cx - line.Cell.cx) / 2
                     : align == DT_RIGHT ? box.cx - line.Cell.cx
                                         : 0;
    if (left + line.Ink.left < 0 || left + line.Ink.right > box.cx)
        return false;
    if (line.Ink.top + top < 0)
        top = -line.Ink.top;
    if (line.Ink.bottom + top > box.cy)
        top = box.cy - line.Ink.bottom;
    return line.Ink.top + top >= 0;
}

// The first `count` characters and "...", never splitting a surrogate pair or leaving the
// accelerator prefix alone at the end.
std::wstring Shortened(std::wstring_view text, size_t count, bool noPrefix) {
    if (count > 0 && count < text.size() && IS_HIGH_SURROGATE(text[count - 1]))
        --count;
    std::wstring start(text.substr(0, count));
    if (!noPrefix) {
        size_t ampersands = 0;
        while (ampersands < start.size() && start[start.size() - 1 - ampersands] == L'&')
            ++ampersands;
        if (ampersands % 2 == 1)
            start.pop_back();
    }
    while (!start.empty() && start.back() == L' ')
        start.pop_back();
    return start + L"...";
}

} // namespace

LabelFit FitLabelText(const TFont& font, std::wstring_view text, SIZE box, UINT align, bool noPrefix,
                      int minimumHeight) {
    const UINT flags = DT_EXPANDTABS | DT_SINGLELINE | align | (noPrefix ? DT_NOPREFIX : 0);
    LabelFit fit;
    fit.FontHeight = font.Height();
    fit.Text = std::wstring(text);
    const MeasuredLine designed = MeasureLine(font, text, flags);
    int top = 0;
    if (Place(designed, box, align, top)) {
        fit.AsDesigned = top == 0;
        fit.Top = top;
        return fit;
    }
    fit.AsDesigned = false;

    TFont smaller;
    smaller.Assign(font);
    const int sign = font.Height() < 0 ? -1 : 1;
    const int designedHeight = std::abs(font.Height());
    const int smallest = std::min(designedHeight, minimumHeight);
    // The designed line's middle stays where it was.
    const auto centredTop = [&](const MeasuredLine& line) { return (designed.Cell.cy - line.Cell.cy) / 2; };
    for (int height = designedHeight - 1; height >= smallest; --height) {
        smaller.SetHeight(sign * height);
        const MeasuredLine line = MeasureLine(smaller, text, flags);
        top = centredTop(line);
        if (Place(line, box, align, top)) {
            fit.FontHeight = sign * height;
            fit.Top = top;
            return fit;
        }
    }

    // The longest start of the caption that fits with "..." at the smallest height.
    smaller.SetHeight(sign * smallest);
    fit.FontHeight = sign * smallest;
    fit.Shortened = true;
    size_t fits = 0, tooLong = text.size();
    int fitsTop = 0;
    while (tooLong - fits > 1) {
        const size_t middle = (fits + tooLong) / 2;
        const MeasuredLine line = MeasureLine(smaller, Shortened(text, middle, noPrefix), flags);
        top = centredTop(line);
        if (Place(line, box, align, top)) {
            fits = middle;
            fitsTop = top;
        } else {
            tooLong = middle;
        }
    }
    fit.Text = Shortened(text, fits, noPrefix);
    fit.Top = fits > 0 ? fitsTop : centredTop(MeasureLine(smaller, fit.Text, flags));
    return fit;
}
