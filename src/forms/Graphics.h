#pragma once
// Colours, fonts and pictures of the form library. Pictures are PNG pictures held as rows of
// 3 colour bytes per pixel (blue, green, red) with a separate alpha row of 1 byte per pixel,
// the layout that the skinned controls compute on.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Unique.h"

// 0x00BBGGRR; values with the top bit set name a system colour (COLOR_* in the low byte).
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;

// A length of 96 pixels per inch at `dpi` (rounded to the nearest pixel).
inline int ScaleLength(int length, int dpi) {
    return MulDiv(length, dpi, 96);
}

// The RGB value of a colour, system colours resolved.
COLORREF ColorToRGB(TColor color);

// Font styles, combined as bits.
using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

// A font description with a change notification; its GDI font is made on demand.
class TFont {
public:
    TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    // Copies every value (not the notification) and notifies once.
    void Assign(const TFont& source);

    const std::wstring& Name() const { return name_; }
    void SetName(const std::wstring& name);
    // Character height in pixels; negative values are the em height, as in LOGFONT.
    int Height() const { return height_; }
    void SetHeight(int height);
    // Point size at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    BYTE Charset() const { return charset_; }
    void SetCharset(BYTE charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    int Orientation() const { return orientation_; }
    void SetOrientation(int orientation);

    // The GDI font; owned by this object and valid until the next change.
    HFONT Handle() const;

    std::function<void()> OnChange;

private:
    void Changed();

    std::wstring name_ = L"Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
    BYTE charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = TFontPitch::fpDefault;
    int orientation_ = 0;
    mutable UniqueFont handle_;
};

// An 8-bit truecolour picture, optionally with alpha, as rows from the top.
class TPngImage {
public:
    TPngImage() = default;
    TPngImage(int width, int height, bool withAlpha);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    bool HasAlpha() const { return hasAlpha_; }

    // 3 × Width bytes: blue, green, red per pixel.
    uint8_t* Scanline(int row) { return color_.data() + static_cast<size_t>(row) * width_ * 3; }
    const uint8_t* Scanline(int row) const { return color_.data() + static_cast<size_t>(row) * width_ * 3; }
    // Width bytes of alpha, or null for a picture without alpha.
    uint8_t* AlphaScanline(int row) {
        return hasAlpha_ ? alpha_.data() + static_cast<size_t>(row) * width_ : nullptr;
    }
    const uint8_t* AlphaScanline(int row) const {
        return hasAlpha_ ? alpha_.data() + static_cast<size_t>(row) * width_ : nullptr;
    }

    // Pixel as 0xAARRGGBB (alpha 255 without an alpha channel).
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    void Fill(uint32_t argb);

    // New size keeping the top-left part; new colour bytes are 0 and new alpha 255.
    void SetSize(int width, int height);

    // Decodes a PNG (or any picture WIC reads) file or memory block. Raises SetupError.
    void LoadFromFile(const std::wstring& path);
    void LoadFromMemory(const void* data, size_t size);

private:
    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
    std::vector<uint8_t> color_;
    std::vector<uint8_t> alpha_;
};

// A holder of one picture (or none) with a change notification, as the controls own them.
// The picture resampled to width × height (bilinear; colour weighted by alpha, so that
// transparent pixels lend an edge no colour of theirs).
TPngImage ScalePicture(const TPngImage& source, int width, int height);

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    bool Empty() const { return !graphic_ || graphic_->Empty(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // The picture, or null when there is none.
    TPngImage* Graphic() { return graphic_.get(); }
    const TPngImage* Graphic() const { return graphic_.get(); }

    // Copies the other picture (an empty one clears this one), with its double-size picture and
    // its scale; notifies.
    void Assign(const TPicture& source);
    // A picture at 96 pixels per inch, without a double-size one.
    void Assign(const TPngImage& image);
    void Clear();
    // Loads a picture file; the format follows from the content. Raises SetupError.
    void LoadFromFile(const std::wstring& path);
    // Notifies after the pixels of the graphic were changed in place.
    void Changed();

    // The same picture drawn at twice the size, for screens of high DPI: given, or decoded when a
    // scale above 96 first asks for it (so a picture shown at 96 never decodes it). Taken only
    // for a picture at 96 DPI, and used only at exactly twice its width and height.
    void SetDoubleSize(const TPngImage& image);
    void SetDoubleSizeSource(std::function<TPngImage()> decode);
    // The double-size picture, decoded now if needed; null when there is none (or it does not
    // decode, or is not of twice the size).
    const TPngImage* DoubleSize() const;
    // The DPI the graphic is drawn for (96 until scaled).
    int Dpi() const { return dpi_; }
    // The picture for `dpi`, always made from the 96-DPI picture or, above 96, from the
    // double-size one when there is one: that one as it is at 192, resampled at any other DPI
    // (so a change of scale never resamples a resampled picture). Notifies when it changed.
    void ScaleToDpi(int dpi);

    std::function<void()> OnChange;

private:
    // What every scale is made from; shared by the copies of a picture.
    struct Sources {
        TPngImage Base;
        std::function<TPngImage()> DecodeDoubleSize;
        mutable bool Decoded = false;
        mutable std::unique_ptr<TPngImage> DoubleSize;
    };

    std::unique_ptr<TPngImage> graphic_;
    std::shared_ptr<const Sources> sources_;
    int dpi_ = 96;
};
