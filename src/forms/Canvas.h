#pragma once
// Drawing surfaces: a device-independent bitmap whose pixels the program can read and write,
// and a canvas that draws one-line text with GDI and pictures with alpha onto such a bitmap.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Unique.h"
#include "forms/Graphics.h"

// A top-down DIB section of 24 or 32 bits per pixel, selected into its own memory DC.
class TBitmapSurface {
public:
    TBitmapSurface(int width, int height, int bitsPerPixel);
    TBitmapSurface(const TBitmapSurface&) = delete;
    TBitmapSurface& operator=(const TBitmapSurface&) = delete;
    ~TBitmapSurface();

    HDC Dc() const { return dc_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BytesPerPixel() const { return bytesPerPixel_; }
    int Stride() const { return stride_; }
    uint8_t* Row(int y) const { return bits_ + static_cast<size_t>(y) * stride_; }
    // The colour at (x, y) as a COLORREF (0x00BBGGRR).
    COLORREF PixelAt(int x, int y) const;

private:
    int width_;
    int height_;
    int bytesPerPixel_;
    int stride_ = 0;
    uint8_t* bits_ = nullptr;
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
};

enum class TBrushStyle { bsSolid, bsClear };

// Draws on a surface with an origin and a clip rectangle, both in surface pixels.
class TCanvas {
public:
    explicit TCanvas(TBitmapSurface& surface);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    // Leaves the surface's DC with origin (0, 0) and no clip, so that blits from it read the
    // whole surface where it lies.
    ~TCanvas();

    TBitmapSurface& Surface() const { return surface_; }
    TFont& Font() { return font_; }
    TBrushStyle BrushStyle() const { return brushStyle_; }
    void SetBrushStyle(TBrushStyle style) { brushStyle_ = style; }
    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }

    // Where (0, 0) of the drawing calls lies on the surface, and what may be drawn on.
    POINT Origin() const { return origin_; }
    RECT Clip() const { return clip_; }
    void SetOrigin(POINT origin) { origin_ = origin; }
    void SetClip(const RECT& clip);

    // One line of text at (x, y), top-left, in the font's colour; transparent with bsClear.
    void TextOut(int x, int y, std::wstring_view text);
    SIZE TextExtent(std::wstring_view text);
    // DrawTextW with the canvas's font; returns the text height as DrawTextW does.
    int DrawText(std::wstring_view text, RECT& rect, UINT format);
    void FillRect(const RECT& rect);
    // The picture at (x, y), blended by its own alpha.
    void Draw(int x, int y, const TPngImage& image);

private:
    void Prepare();

    TBitmapSurface& surface_;
    TFont font_;
    TBrushStyle brushStyle_ = TBrushStyle::bsSolid;
    TColor brushColor_ = clWhite;
    POINT origin_ = {0, 0};
    RECT clip_;
};

// Draws one line of text onto the colour rows of a picture; its alpha stays as it is.
void DrawTextOnPicture(TPngImage& image, const TFont& font, int x, int y, std::wstring_view text);

// The extent of a caption as a label measures it: one line, tabs expanded, "&" as the
// accelerator prefix unless noPrefix, an empty text measured as one space.
SIZE MeasureLabelText(const TFont& font, std::wstring_view text, bool noPrefix = false);

// Composes `over` onto `under` (both colour values) with alpha 0..255.
inline uint8_t BlendChannel(uint8_t under, uint8_t over, uint8_t alpha) {
    return static_cast<uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}
