#include "forms/Canvas.h"

#include <algorithm>

#include "base/Error.h"
#include "base/FailureTexts.h"

TBitmapSurface::TBitmapSurface(int width, int height, int bitsPerPixel)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), bytesPerPixel_(bitsPerPixel / 8) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    stride_ = ((width_ * bitsPerPixel + 31) / 32) * 4;
    dc_.reset(CreateCompatibleDC(nullptr));
    if (!dc_)
        ThrowLastError(SharedFailureBuiltIn::errDrawingSurface);
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_)
        ThrowLastError(SharedFailureBuiltIn::errDrawingSurface);
    if (bits == nullptr)
        ThrowSystemError(ERROR_NOT_ENOUGH_MEMORY, SharedFailureBuiltIn::errDrawingSurface);
    bits_ = static_cast<uint8_t*>(bits);
    oldBitmap_ = SelectObject(dc_.get(), bitmap_.get());
}

TBitmapSurface::~TBitmapSurface() {
    // The bitmap must leave the DC before either is deleted.
    if (oldBitmap_ != nullptr)
        SelectObject(dc_.get(), oldBitmap_);
}

COLORREF TBitmapSurface::PixelAt(int x, int y) const {
    GdiFlush();
    const uint8_t* p = Row(y) + x * bytesPerPixel_;
    return RGB(p[2], p[1], p[0]);
}

TCanvas::TCanvas(TBitmapSurface& surface)
    : surface_(surface), clip_{0, 0, surface.Width(), surface.Height()} {}

TCanvas::~TCanvas() {
    SetViewportOrgEx(surface_.Dc(), 0, 0, nullptr);
    SelectClipRgn(surface_.Dc(), nullptr);
}

void TCanvas::SetClip(const RECT& clip) {
    const RECT whole = {0, 0, surface_.Width(), surface_.Height()};
    if (!IntersectRect(&clip_, &clip, &whole))
        clip_ = {0, 0, 0, 0};
}

// Brings the DC in line with the canvas: origin, clip rectangle, font and text colour.
void TCanvas::Prepare() {
    HDC dc = surface_.Dc();
    SetViewportOrgEx(dc, origin_.x, origin_.y, nullptr);
    UniqueRegion region(CreateRectRgnIndirect(&clip_));
    SelectClipRgn(dc, region.get()); // the DC keeps its own copy
    SetTextColor(dc, ColorToRGB(font_.Color()));
    SetBkColor(dc, ColorToRGB(brushColor_));
    SetBkMode(dc, brushStyle_ == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
}

void TCanvas::TextOut(int x, int y, std::wstring_view text) {
    Prepare();
    ScopedSelect font(surface_.Dc(), font_.Handle());
    ::TextOutW(surface_.Dc(), x, y, text.data(), static_cast<int>(text.size()));
}

SIZE TCanvas::TextExtent(std::wstring_view text) {
    SIZE size = {0, 0};
    ScopedSelect font(surface_.Dc(), font_.Handle());
    GetTextExtentPoint32W(surface_.Dc(), text.data(), static_cast<int>(text.size()), &size);
    return size;
}

int TCanvas::DrawText(std::wstring_view text, RECT& rect, UINT format) {
    Prepare();
    ScopedSelect font(surface_.Dc(), font_.Handle());
    return ::DrawTextW(surface_.Dc(), text.data(), static_cast<int>(text.size()), &rect, format);
}

void TCanvas::FillRect(const RECT& rect) {
    Prepare();
    UniqueBrush brush(CreateSolidBrush(ColorToRGB(brushColor_)));
    ::FillRect(surface_.Dc(), &rect, brush.get());
}

void TCanvas::Draw(int x, int y, const TPngImage& image) {
    GdiFlush();
    const int left = std::max<int>(clip_.left, origin_.x + x);
    const int top = std::max<int>(clip_.top, origin_.y + y);
    const int right = std::min<int>(clip_.right, origin_.x + x + image.Width());
    const int bottom = std::min<int>(clip_.bottom, origin_.y + y + image.Height());
    const int bpp = surface_.BytesPerPixel();
    for (int sy = top; sy < bottom; ++sy) {
        const int iy = sy - origin_.y - y;
        const uint8_t* colour = image.Scanline(iy);
        const uint8_t* alpha = image.AlphaScanline(iy);
        uint8_t* out = surface_.Row(sy);
        for (int sx = left; sx < right; ++sx) {
            const int ix = sx - origin_.x - x;
            const uint8_t a = alpha ? alpha[ix] : 255;
            uint8_t* p = out + sx * bpp;
            for (int c = 0; c < 3; ++c)
                p[c] = BlendChannel(p[c], colour[ix * 3 + c], a);
        }
    }
}

void DrawTextOnPicture(TPngImage& image, const TFont& font, int x, int y, std::wstring_view text) {
    if (image.Empty())
        return;
    TBitmapSurface surface(image.Width(), image.Height(), 24);
    for (int row = 0; row < image.Height(); ++row)
        std::copy_n(image.Scanline(row), image.Width() * 3, surface.Row(row));
    TCanvas canvas(surface);
    canvas.Font().Assign(font);
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    canvas.TextOut(x, y, text);
    GdiFlush();
    for (int row = 0; row < image.Height(); ++row)
        std::copy_n(surface.Row(row), image.Width() * 3, image.Scanline(row));
}

SIZE MeasureLabelText(const TFont& font, std::wstring_view text, bool noPrefix) {
    std::wstring measured(text);
    if (measured.empty() || (!noPrefix && measured == L"&"))
        measured += L' ';
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    ScopedSelect selected(dc.get(), font.Handle());
    RECT rect = {0, 0, 0, 0};
    DrawTextW(dc.get(), measured.c_str(), static_cast<int>(measured.size()), &rect,
              DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE | (noPrefix ? DT_NOPREFIX : 0));
    return {rect.right - rect.left, rect.bottom - rect.top};
}
