/*
 * Resolves colours, describes fonts, and decodes, stores and rescales pictures for the controls.
 * Font setters store a value and drop the GDI font, which is built again when next asked for. A
 * picture file is read whole into memory, decoded through WIC to 32-bit BGRA and then split into
 * separate colour and alpha rows. TPicture holds the image for the current DPI beside shared
 * sources at 96 DPI, from which ScaleToDpi makes a new size, with ScalePicture where pixels must
 * be resampled. Listeners are called after the new state is in place, so they can read it from
 * inside the callback.
 */
#include "forms/Graphics.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>

#include "base/ComPtr.h"
#include "base/Error.h"
#include "base/FailureTexts.h"

// The top bit selects a system colour: clBtnFace is 0x8000000F, so the mask leaves 15 and
// GetSysColor is asked for that index. Other values already have the COLORREF byte order and just
// lose their high byte.
COLORREF ColorToRGB(TColor color) {
    if (color & clSystemColor)
        return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// ---- TFont

TFont::TFont() = default;

void TFont::Changed() {
    // The old handle goes first, so a listener that calls Handle from OnChange gets a font built
    // from the new values.
    handle_.reset();
    if (OnChange)
        OnChange();
}

void TFont::Assign(const TFont& source) {
    if (&source == this)
        return;
    name_ = source.name_;
    height_ = source.height_;
    color_ = source.color_;
    style_ = source.style_;
    charset_ = source.charset_;
    pitch_ = source.pitch_;
    orientation_ = source.orientation_;
    Changed();
}

void TFont::SetName(const std::wstring& name) {
    if (name != name_) {
        name_ = name;
        Changed();
    }
}

void TFont::SetHeight(int height) {
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

int TFont::Size() const {
    // Negative heights are em heights, hence the sign flip: -11 gives 8.25, rounded to 8 points,
    // and SetSize(8) gives 10.67, rounded and negated back to -11. A positive cell height comes
    // out as a negative size.
    return -MulDiv(height_, 72, 96);
}

void TFont::SetSize(int points) {
    SetHeight(-MulDiv(points, 96, 72));
}

void TFont::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style) {
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void TFont::SetCharset(BYTE charset) {
    if (charset != charset_) {
        charset_ = charset;
        Changed();
    }
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch != pitch_) {
        pitch_ = pitch;
        Changed();
    }
}

void TFont::SetOrientation(int orientation) {
    if (orientation != orientation_) {
        orientation_ = orientation;
        Changed();
    }
}

HFONT TFont::Handle() const {
    if (!handle_) {
        LOGFONTW font = {};
        font.lfHeight = height_;
        // Both angles are in tenths of a degree and get the same value, because GDI expects them
        // to match in its default compatible graphics mode.
        font.lfEscapement = orientation_;
        font.lfOrientation = orientation_;
        font.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
        font.lfItalic = (style_ & fsItalic) ? TRUE : FALSE;
        font.lfUnderline = (style_ & fsUnderline) ? TRUE : FALSE;
        font.lfStrikeOut = (style_ & fsStrikeOut) ? TRUE : FALSE;
        font.lfCharSet = charset_;
        font.lfOutPrecision = OUT_DEFAULT_PRECIS;
        font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        font.lfQuality = DEFAULT_QUALITY;
        font.lfPitchAndFamily = pitch_ == TFontPitch::fpFixed      ? FIXED_PITCH
                                : pitch_ == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                                   : DEFAULT_PITCH;
        lstrcpynW(font.lfFaceName, name_.c_str(), LF_FACESIZE);
        handle_.reset(CreateFontIndirectW(&font));
    }
    return handle_.get();
}

// ---- TPngImage

TPngImage::TPngImage(int width, int height, bool withAlpha)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), hasAlpha_(withAlpha),
      color_(static_cast<size_t>(width_) * height_ * 3, 0),
      alpha_(withAlpha ? static_cast<size_t>(width_) * height_ : 0, 255) {}

uint32_t TPngImage::Pixel(int x, int y) const {
    // There is no range check: x and y must lie inside the picture. Bytes are stored blue first,
    // so c[2] is red and moves to bits 16 to 23.
    const uint8_t* c = Scanline(y) + x * 3;
    const uint32_t a = hasAlpha_ ? AlphaScanline(y)[x] : 255;
    return (a << 24) | (uint32_t{c[2]} << 16) | (uint32_t{c[1]} << 8) | c[0];
}

void TPngImage::SetPixel(int x, int y, uint32_t argb) {
    uint8_t* c = Scanline(y) + x * 3;
    c[0] = static_cast<uint8_t>(argb);
    c[1] = static_cast<uint8_t>(argb >> 8);
    c[2] = static_cast<uint8_t>(argb >> 16);
    if (hasAlpha_)
        AlphaScanline(y)[x] = static_cast<uint8_t>(argb >> 24);
}

void TPngImage::Fill(uint32_t argb) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            SetPixel(x, y, argb);
}

void TPngImage::SetSize(int width, int height) {
    // Rows are copied one by one because their length changes with the width: going from 4 to 6
    // pixels moves row 1 from byte 12 to byte 18. The constructor turns negative sizes into 0, and
    // then nothing is kept.
    TPngImage resized(width, height, hasAlpha_);
    const int keepW = std::min(width_, resized.width_);
    const int keepH = std::min(height_, resized.height_);
    for (int y = 0; y < keepH; ++y) {
        std::copy_n(Scanline(y), keepW * 3, resized.Scanline(y));
        if (hasAlpha_)
            std::copy_n(AlphaScanline(y), keepW, resized.AlphaScanline(y));
    }
    *this = std::move(resized);
}

namespace {

// WIC is reached through COM only, so the program imports nothing beyond the system's known DLLs.
constexpr CLSID kImagingFactory = {
    0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kFormat32bppBGRA = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};

// Whether a decoded picture keeps an alpha row per row. A PNG has one exactly when its colour
// type carries alpha (4 grey + alpha, 6 truecolour + alpha); a palette or truecolour PNG with a
// transparent colour has none. Other formats: when the decoder's pixel format has alpha.
bool PngColourTypeHasAlpha(const uint8_t* data, size_t size, bool& known) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 8-byte signature and the 4-byte chunk length put the type IHDR at offset 12; width,
    // height and bit depth then fill 16 to 24, leaving the colour type at 25. Hence the demand for
    // at least 26 bytes before anything is compared.
    known = size > 25 && memcmp(data, signature, 8) == 0 && memcmp(data + 12, "IHDR", 4) == 0;
    return known && (data[25] == 4 || data[25] == 6);
}

bool FormatHasAlpha(const GUID& format) {
    static const GUID formats[] = {
        {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}}, // 32bppBGRA
        {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}}, // 32bppPBGRA
        {0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}}, // 32bppRGBA
        {0x3cc4a650, 0xa527, 0x4d37, {0xa9, 0x16, 0x31, 0x42, 0xc7, 0xeb, 0xed, 0xba}}, // 32bppPRGBA
        {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x16}}, // 64bppRGBA
        {0x1562ff7c, 0xd352, 0x46f9, {0x97, 0x9e, 0x42, 0x97, 0x6b, 0x79, 0x22, 0x46}}, // 64bppBGRA
    };
    for (const GUID& known : formats)
        if (IsEqualGUID(format, known))
            return true;
    return false;
}

ComPtr<IWICImagingFactory> ImagingFactory() {
    ComPtr<IWICImagingFactory> factory;
    CheckHResult(CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IWICImagingFactory), factory.put_void()),
                 SharedFailureBuiltIn::errPictureDecoder);
    return factory;
}

void Decode(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, int& width, int& height, bool& hasAlpha,
            std::vector<uint8_t>& bgra) {
    ComPtr<IWICBitmapFrameDecode> frame;
    CheckHResult(decoder->GetFrame(0, frame.put()), SharedFailureBuiltIn::errReadPicture);
    UINT w = 0, h = 0;
    CheckHResult(frame->GetSize(&w, &h), SharedFailureBuiltIn::errPictureSize);
    WICPixelFormatGUID format = {};
    // The frame's own format is read before converting, since the converter's output is 32-bit
    // BGRA whatever the source was and no longer tells whether it had alpha.
    CheckHResult(frame->GetPixelFormat(&format), SharedFailureBuiltIn::errPictureFormat);
    hasAlpha = FormatHasAlpha(format);
    ComPtr<IWICFormatConverter> converter;
    CheckHResult(factory->CreateFormatConverter(converter.put()), SharedFailureBuiltIn::errConvertPicture);
    // This target has straight, not premultiplied, alpha, which is what ScalePicture expects when
    // it weights colours itself.
    CheckHResult(converter->Initialize(frame.get(), kFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom),
                 SharedFailureBuiltIn::errConvertPicture);
    bgra.assign(static_cast<size_t>(w) * h * 4, 0);
    CheckHResult(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data()),
                 SharedFailureBuiltIn::errDecodePicture);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

} // namespace

void TPngImage::LoadFromFile(const std::wstring& path) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        ThrowLastError(SharedFailureBuiltIn::errOpenPictureFile, {path});
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size))
        ThrowLastError(SharedFailureBuiltIn::errReadPictureFile, {path});
    // The limit of 256 MB is checked before allocating, and it also keeps the size within the
    // DWORD that a single ReadFile call takes.
    if (size.QuadPart > 256 * 1024 * 1024)
        ThrowSystemError(ERROR_FILE_TOO_LARGE, SharedFailureBuiltIn::errReadPictureFile, {path});
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        ThrowLastError(SharedFailureBuiltIn::errReadPictureFile, {path});
    // ReadFile can succeed with fewer bytes than asked when the file ends early, so the count has
    // to be tested apart from the call's result.
    if (read != bytes.size())
        ThrowSystemError(ERROR_HANDLE_EOF, SharedFailureBuiltIn::errReadPictureFile, {path});
    LoadFromMemory(bytes.data(), bytes.size());
}

void TPngImage::LoadFromMemory(const void* data, size_t size) {
    // Declared first so that it is destroyed last: the factory, stream and decoder pointers are
    // released while COM is still initialised.
    ScopedComInit com;
    auto factory = ImagingFactory();
    ComPtr<IWICStream> stream;
    CheckHResult(factory->CreateStream(stream.put()), SharedFailureBuiltIn::errReadPicture);
    // The stream reads the caller's block in place, without a copy, so data has to stay valid for
    // this whole call. Decode copies the pixels out before it returns.
    CheckHResult(
        stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size)),
        SharedFailureBuiltIn::errReadPicture);
    ComPtr<IWICBitmapDecoder> decoder;
    CheckHResult(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                  decoder.put()),
                 SharedFailureBuiltIn::errReadPicture);
    int w = 0, h = 0;
    bool alpha = false;
    std::vector<uint8_t> bgra;
    Decode(factory.get(), decoder.get(), w, h, alpha, bgra);
    bool isPng = false;
    const bool pngAlpha = PngColourTypeHasAlpha(static_cast<const uint8_t*>(data), size, isPng);
    if (isPng)
        alpha = pngAlpha;
    // Filled aside and moved in at the end, so a failure on the way leaves the present picture as
    // it was.
    TPngImage image(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            image.SetPixel(x, y,
                           (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
        }
    *this = std::move(image);
}

// ---- TPicture

void TPicture::Changed() {
    if (OnChange)
        OnChange();
}

void TPicture::Assign(const TPicture& source) {
    if (&source == this) {
        Changed();
        return;
    }
    if (source.graphic_)
        graphic_ = std::make_unique<TPngImage>(*source.graphic_);
    else
        graphic_.reset();
    // The pixels are copied but the sources are shared, so a double-size picture decoded through
    // one copy is ready for the other as well.
    sources_ = source.sources_;
    dpi_ = source.dpi_;
    Changed();
}

void TPicture::Assign(const TPngImage& image) {
    graphic_ = std::make_unique<TPngImage>(image);
    sources_.reset();
    dpi_ = 96;
    Changed();
}

void TPicture::Clear() {
    graphic_.reset();
    sources_.reset();
    dpi_ = 96;
    Changed();
}

void TPicture::LoadFromFile(const std::wstring& path) {
    // Loaded into a separate object first: if the file does not decode, graphic, sources and DPI
    // stay as they were and no listener is called.
    auto image = std::make_unique<TPngImage>();
    image->LoadFromFile(path);
    graphic_ = std::move(image);
    sources_.reset();
    dpi_ = 96;
    Changed();
}

void TPicture::SetDoubleSize(const TPngImage& image) {
    SetDoubleSizeSource([image] { return image; });
}

void TPicture::SetDoubleSizeSource(std::function<TPngImage()> decode) {
    // Ignored without notice when there is no picture or it is already scaled, because Base must
    // be a 96-DPI original.
    if (Empty() || dpi_ != 96)
        return;
    // Fresh sources replace the old ones instead of altering them, as other pictures may share
    // those. The graphic shown at 96 DPI stays the same, so listeners are not called.
    auto sources = std::make_shared<Sources>();
    sources->Base = *graphic_;
    sources->DecodeDoubleSize = std::move(decode);
    sources_ = std::move(sources);
}

const TPngImage* TPicture::DoubleSize() const {
    if (!sources_ || !sources_->DecodeDoubleSize)
        return nullptr;
    if (!sources_->Decoded) {
        // Set before decoding so that a failed attempt is not repeated; later calls then return
        // null at once.
        sources_->Decoded = true;
        try {
            TPngImage image = sources_->DecodeDoubleSize();
            const TPngImage& base = sources_->Base;
            if (image.Width() == 2 * base.Width() && image.Height() == 2 * base.Height())
                sources_->DoubleSize = std::make_unique<TPngImage>(std::move(image));
        } catch (const SetupError&) {
            // A picture that does not decode: the base picture is resampled instead.
        }
    }
    return sources_->DoubleSize.get();
}

void TPicture::ScaleToDpi(int dpi) {
    if (dpi == dpi_ || Empty())
        return;
    if (!sources_) {
        auto sources = std::make_shared<Sources>();
        sources->Base = *graphic_; // unscaled: a picture without sources is at 96
        sources_ = std::move(sources);
    }
    const TPngImage& base = sources_->Base;
    // A base width of 33 at 144 DPI is 49.5, which MulDiv rounds to 50. With a double-size
    // picture, 66 pixels are then reduced to 50 instead of 33 being enlarged.
    const int width = ScaleLength(base.Width(), dpi);
    const int height = ScaleLength(base.Height(), dpi);
    const TPngImage* larger = dpi > 96 ? DoubleSize() : nullptr;
    if (dpi == 96)
        graphic_ = std::make_unique<TPngImage>(base);
    else if (larger != nullptr && larger->Width() == width && larger->Height() == height)
        graphic_ = std::make_unique<TPngImage>(*larger);
    else
        graphic_ =
            std::make_unique<TPngImage>(ScalePicture(larger != nullptr ? *larger : base, width, height));
    dpi_ = dpi;
    Changed();
}

TPngImage ScalePicture(const TPngImage& source, int width, int height) {
    TPngImage result(width, height, source.HasAlpha());
    if (source.Empty() || width <= 0 || height <= 0)
        return result;
    // Source position of a target pixel's centre, clamped to the source's pixel centres.
    const auto position = [](int target, int targetSize, int sourceSize, int& low, double& fraction) {
        // Doubling 2 pixels to 4 puts the targets at -0.25, 0.25, 0.75 and 1.25; the clamp makes
        // the outer two 0 and 1, so edges repeat the border pixel instead of reading outside the
        // source.
        double at = (target + 0.5) * sourceSize / targetSize - 0.5;
        at = std::clamp(at, 0.0, static_cast<double>(sourceSize - 1));
        low = static_cast<int>(at);
        fraction = at - low;
    };
    for (int y = 0; y < height; ++y) {
        int y0;
        double fy;
        position(y, height, source.Height(), y0, fy);
        const int y1 = std::min(y0 + 1, source.Height() - 1);
        for (int x = 0; x < width; ++x) {
            int x0;
            double fx;
            position(x, width, source.Width(), x0, fx);
            const int x1 = std::min(x0 + 1, source.Width() - 1);
            const int xs[4] = {x0, x1, x0, x1};
            const int ys[4] = {y0, y0, y1, y1};
            const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            double alpha = 0, colour[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const uint8_t* alphaRow = source.AlphaScanline(ys[k]);
                // Each neighbour counts by its alpha as well as its distance. An opaque red and a
                // fully transparent blue at half weight each give alpha 127.5 and a red sum of 255
                // × 127.5, which the division below returns to 255; the stored alpha is 128. Where
                // the alpha sum is 0, the colour becomes 0.
                const double a = (alphaRow ? alphaRow[xs[k]] : 255) * weights[k];
                alpha += a;
                for (int c = 0; c < 3; ++c)
                    colour[c] += source.Scanline(ys[k])[xs[k] * 3 + c] * a;
            }
            for (int c = 0; c < 3; ++c)
                result.Scanline(y)[x * 3 + c] =
                    static_cast<uint8_t>(alpha > 0 ? std::lround(colour[c] / alpha) : 0);
            if (uint8_t* alphaRow = result.AlphaScanline(y))
                alphaRow[x] = static_cast<uint8_t>(std::lround(alpha));
        }
    }
    return result;
}
