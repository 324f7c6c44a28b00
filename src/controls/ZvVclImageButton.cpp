#include "controls/ZvVclImageButton.h"

#include <algorithm>

POINT CaptionPosition(TTextAlign align, int buttonWidth, int buttonHeight, int textWidth, int textHeight,
                      int captionLeft, int captionTop, bool pressed) {
    const int middle = (buttonHeight - textHeight) / 2 + captionTop;
    switch (align) {
    case taLeft:
        return {1 + captionLeft, middle};
    case taCenter:
        return {(buttonWidth - textWidth) / 2 + captionLeft, middle};
    case taRight:
        return {buttonWidth - textWidth - 1 + captionLeft, middle};
    case taCustom:
    default:
        return {captionLeft + (pressed ? 1 : 0), captionTop + (pressed ? 1 : 0)};
    }
}

void BlendRows(TPngImage& face, const TPngImage& from, const TPngImage& to, int width, int height,
               uint8_t alpha) {
    const int rows = std::min({face.Height(), from.Height(), to.Height()});
    const int columns = std::min({face.Width(), from.Width(), to.Width()});
    const auto mix = [alpha](uint8_t f, uint8_t t) {
        return static_cast<uint8_t>(((255 - alpha) * f) / 255 + (alpha * t) / 255);
    };
    // Colour pass.
    for (int y = 0; y < height; ++y) {
        if (y >= rows)
            break;
        uint8_t* out = face.Scanline(y);
        const uint8_t* a = from.Scanline(y);
        const uint8_t* b = to.Scanline(y);
        const int bytes = std::min(width, columns) * 3;
        for (int j = 0; j < bytes; ++j)
            out[j] = mix(a[j], b[j]);
        if (width > columns)
            break;
    }
    // Alpha pass.
    for (int y = 0; y < height; ++y) {
        if (y >= rows)
            return;
        uint8_t* out = face.AlphaScanline(y);
        const uint8_t* a = from.AlphaScanline(y);
        const uint8_t* b = to.AlphaScanline(y);
        if (out == nullptr || a == nullptr || b == nullptr)
            continue;
        const int bytes = std::min(width, columns);
        for (int i = 0; i < bytes; ++i)
            out[i] = mix(a[i], b[i]);
        if (width > columns)
            return;
    }
}

TPngImage StretchColumns(const TPngImage& source, int width, int edge) {
    TPngImage result = source;
    result.SetSize(width, source.Height());
    const int sourceWidth = source.Width();
    const auto copyColumn = [&](int to, int from) {
        if (to < 0 || to >= width || from < 0 || from >= sourceWidth)
            return;
        for (int y = 0; y < source.Height(); ++y) {
            std::copy_n(source.Scanline(y) + from * 3, 3, result.Scanline(y) + to * 3);
            if (source.HasAlpha())
                result.AlphaScanline(y)[to] = source.AlphaScanline(y)[from];
        }
    };
    for (int x = edge; x < width - edge; ++x)
        copyColumn(x, edge);
    for (int k = 0; k < edge; ++k)
        copyColumn(width - edge + k, sourceWidth - edge + k);
    return result;
}

std::vector<uint8_t> FadeAlphas(int start, int end, int param, bool quick) {
    std::vector<uint8_t> alphas;
    const int upper = quick ? end / 2 : end;
    for (int64_t i = start; i <= upper; ++i) {
        int64_t alpha = (quick ? 2 * i : i) * param;
        if (alpha > 255)
            alpha = 255;
        alphas.push_back(static_cast<uint8_t>(alpha & 0xFF));
    }
    return alphas;
}

void BlendPictureOnto(TPngImage& image, const TPngImage& over, int left, int top) {
    for (int y = std::max(0, -top); y < over.Height() && top + y < image.Height(); ++y) {
        const uint8_t* colour = over.Scanline(y);
        const uint8_t* alpha = over.AlphaScanline(y);
        uint8_t* out = image.Scanline(top + y);
        for (int x = std::max(0, -left); x < over.Width() && left + x < image.Width(); ++x) {
            const uint8_t a = alpha ? alpha[x] : 255;
            for (int c = 0; c < 3; ++c)
                out[(left + x) * 3 + c] = BlendChannel(out[(left + x) * 3 + c], colour[x * 3 + c], a);
        }
    }
}

// ---- TZvVclImageButton

namespace {

void InitialFont(TFont& font, TColor color) {
    font.SetCharset(DEFAULT_CHARSET);
    font.SetColor(color);
    font.SetHeight(-11);
    font.SetName(L"Tahoma");
    font.SetOrientation(0);
    font.SetPitch(TFontPitch::fpDefault);
    font.SetStyle(fsBold);
}

} // namespace

TZvVclImageButton::TZvVclImageButton(TComponent* owner) : TImage(owner) {
    captionMeasure_ = std::make_unique<TLabel>(nullptr);
    captionMeasure_->SetBounds(-10000, 0, 0, 0);
    captionMeasure_->SetTransparent(true);
    captionMeasure_->SetAutoSize(true);
    stretchScratch_ = std::make_unique<TImage>(nullptr);
    stretchScratch_->SetLeft(-10000);

    InitialFont(Font(), clBlack);
    InitialFont(fontDisable_, clGray);
    SetCursor(crHandPoint);
    TImage::SetAutoSize(true);
    SetRole(TControlRole::PushButton);

    picNormal_.OnChange = [this] { PicNormalChanged(); };
    fontDisable_.OnChange = [this] { Redraw(); };
}

TZvVclImageButton::~TZvVclImageButton() = default;

void TZvVclImageButton::TakePicture(TPicture& state, const TPicture& picture) {
    state.Assign(picture);
    state.ScaleToDpi(stateDpi_);
}

void TZvVclImageButton::SetPicNormal(const TPicture& picture) {
    TakePicture(picNormal_, picture);
    Picture().Assign(picture);
    Redraw();
}

void TZvVclImageButton::SetPicMouseOn(const TPicture& picture) {
    TakePicture(picMouseOn_, picture);
}

void TZvVclImageButton::SetPicMouseDown(const TPicture& picture) {
    TakePicture(picMouseDown_, picture);
}

void TZvVclImageButton::SetPicDisabled(const TPicture& picture) {
    TakePicture(picDisabled_, picture);
    Redraw();
}

void TZvVclImageButton::SetPicSmallNormal(const TPicture& picture) {
    TakePicture(picSmallNormal_, picture);
    Redraw();
}

void TZvVclImageButton::SetPicSmallMouseOn(const TPicture& picture) {
    TakePicture(picSmallMouseOn_, picture);
}

void TZvVclImageButton::SetPicSmallMouseDown(const TPicture& picture) {
    TakePicture(picSmallMouseDown_, picture);
}

void TZvVclImageButton::SetPicSmallDisabled(const TPicture& picture) {
    TakePicture(picSmallDisabled_, picture);
    Redraw();
}

void TZvVclImageButton::SetEnabled(bool enabled) {
    TImage::SetEnabled(enabled);
    Redraw();
}

void TZvVclImageButton::SetCaption(const std::wstring& caption) {
    caption_ = caption;
    captionMeasure_->SetCaption(caption);
    Redraw();
}

void TZvVclImageButton::SetFont(const TFont& font) {
    Font().Assign(font);
}

void TZvVclImageButton::FontChanged() {
    captionMeasure_->Font().Assign(Font());
    Redraw();
}

void TZvVclImageButton::SetFontDisable(const TFont& font) {
    fontDisable_.Assign(font);
    Redraw();
}

void TZvVclImageButton::SetCaptionLeft(int value) {
    captionLeft_ = value;
    Redraw();
}

void TZvVclImageButton::SetCaptionTop(int value) {
    captionTop_ = value;
    Redraw();
}

void TZvVclImageButton::SetPicSmallPosLeft(int value) {
    picSmallPosLeft_ = value;
    Redraw();
}

void TZvVclImageButton::SetPicSmallPosTop(int value) {
    picSmallPosTop_ = value;
    Redraw();
}

void TZvVclImageButton::SetEnableAnimation(bool enable) {
    enableAnimation_ = enable;
    if (!enable)
        fadeArmed_ = false;
}

void TZvVclImageButton::SetCaptionAlign(TTextAlign align) {
    captionAlign_ = align;
    Redraw();
}

void TZvVclImageButton::PicNormalChanged() {
    if (!picNormal_.Empty()) {
        TImage::SetAutoSize(false);
        SetWidth(picNormal_.Width());
        SetHeight(picNormal_.Height());
    }
    Redraw();
}

void TZvVclImageButton::DrawFace(TButtonFace face, bool pressed, bool quick) {
    if (picNormal_.Empty()) {
        Picture().Clear();
        return;
    }
    Picture().Clear();
    Picture().Assign(picNormal_);

    const TPicture* statePicture = &picDisabled_;
    if (Enabled()) {
        statePicture = &picNormal_;
        if (face == TButtonFace::MouseOn && !picMouseOn_.Empty())
            statePicture = &picMouseOn_;
        else if (face == TButtonFace::MouseDown && !picMouseDown_.Empty())
            statePicture = &picMouseDown_;
    } else if (picDisabled_.Empty()) {
        return; // the plain normal picture, without caption or small picture
    }
    TPngImage work = *statePicture->Graphic();

    stateFont_.Assign(Enabled() ? Font() : fontDisable_);
    const TPicture& small = Enabled() ? picSmallNormal_ : picSmallDisabled_;
    if (!small.Empty())
        BlendPictureOnto(work, *small.Graphic(), picSmallPosLeft_ + (pressed ? 1 : 0),
                         picSmallPosTop_ + (pressed ? 1 : 0));

    captionMeasure_->Font().Assign(stateFont_);
    const POINT at = CaptionPosition(captionAlign_, Width(), Height(), captionMeasure_->Width(),
                                     captionMeasure_->Height(), captionLeft_, captionTop_, pressed);
    DrawTextOnPicture(work, stateFont_, at.x, at.y, caption_);

    if (!Enabled()) {
        Picture().Assign(work);
        return;
    }
    fadeFrom_ = *Picture().Graphic();
    if (!fadeArmed_) {
        BlendFace(fadeFrom_, work, 255);
        Repaint();
        return;
    }
    for (const uint8_t alpha : FadeAlphas(animationStart_, animationEnd_, animationParam_, quick)) {
        BlendFace(fadeFrom_, work, alpha);
        Repaint();
    }
}

void TZvVclImageButton::BlendFace(const TPngImage& from, const TPngImage& to, int alpha) {
    if (TPngImage* face = Picture().Graphic())
        BlendRows(*face, from, to, picNormal_.Width(), picNormal_.Height(),
                  static_cast<uint8_t>(alpha & 0xFF));
}

void TZvVclImageButton::StretchPicture(TPicture& source, int width, int edge) {
    if (const TPngImage* image = source.Graphic())
        source.Assign(StretchColumns(*image, width, edge));
}

void TZvVclImageButton::WMWindowPosChanged() {
    TImage::WMWindowPosChanged();
    if (!needStretch_)
        return;
    stretchEdge_ = picNormal_.Empty() ? 1 : picNormal_.Width() / 4;
    const int width = Width();
    const int edge = stretchEdge_;
    for (TPicture* picture : {&picNormal_, &picMouseOn_, &picMouseDown_, &picDisabled_}) {
        if (picture->Empty())
            continue;
        stretchScratch_->Picture().Assign(*picture);
        StretchPicture(stretchScratch_->Picture(), width, edge);
        picture->Assign(stretchScratch_->Picture());
    }
    Redraw();
}

void TZvVclImageButton::ChangeScale(int toDpi, int fromDpi) {
    TControl::ChangeScale(toDpi, fromDpi); // not TImage's: the face is composed here, never resampled
    const auto rescale = [toDpi, fromDpi](TScaledLength& memo, int length) {
        return memo.Rescale(length, fromDpi, toDpi);
    };
    stateDpi_ = toDpi;
    for (TPicture* picture : {&picNormal_, &picMouseOn_, &picMouseDown_, &picDisabled_, &picSmallNormal_,
                              &picSmallMouseOn_, &picSmallMouseDown_, &picSmallDisabled_})
        picture->ScaleToDpi(toDpi);
    captionLeft_ = rescale(scaledOffsets_[0], captionLeft_);
    captionTop_ = rescale(scaledOffsets_[1], captionTop_);
    picSmallPosLeft_ = rescale(scaledOffsets_[2], picSmallPosLeft_);
    picSmallPosTop_ = rescale(scaledOffsets_[3], picSmallPosTop_);
    if (fontDisable_.Height() != 0)
        fontDisable_.SetHeight(rescale(scaledOffsets_[4], fontDisable_.Height()));
    Redraw();
}

void TZvVclImageButton::CMMouseEnter() {
    if (!Enabled()) {
        SetCursor(crDefault);
        return;
    }
    if (enableAnimation_)
        fadeArmed_ = true;
    clickPending_ = false;
    DrawFace(TButtonFace::MouseOn, false, false);
    TImage::CMMouseEnter();
}

void TZvVclImageButton::CMMouseLeave() {
    if (!Enabled())
        return;
    DrawFace(TButtonFace::Normal, false, false);
    TImage::CMMouseLeave();
}

void TZvVclImageButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Enabled())
        return;
    DrawFace(TButtonFace::MouseDown, true, false);
    TImage::MouseDown(button, shift, x, y);
}

void TZvVclImageButton::Click() {
    if (!Enabled())
        return;
    clickPending_ = true;
    DrawFace(TButtonFace::Normal, false, true);
    TImage::Click();
}

void TZvVclImageButton::KeyActivate() {
    if (Enabled())
        TImage::Click();
}

std::wstring TZvVclImageButton::AccessibleName() const {
    const std::wstring name = TImage::AccessibleName();
    return name.empty() ? caption_ : name;
}

void TZvVclImageButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Enabled())
        return;
    if (clickPending_) {
        DrawFace(TButtonFace::Normal, false, false);
        clickPending_ = false;
    } else {
        DrawFace(TButtonFace::MouseOn, false, false);
    }
    TImage::MouseUp(button, shift, x, y);
}
