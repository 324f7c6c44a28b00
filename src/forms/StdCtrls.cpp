/*
 * Implements simple controls that draw a picture, a text or the layer beneath them. Changing a
 * text or its layout invalidates the control, and the drawing happens later in Paint. With
 * automatic size, the image takes its bounds from the scaled picture and the label from its
 * measured text. The image relies on its picture's change notification, which also arrives during
 * its own rescaling and must not start another one. The label caches the result of fitting its
 * text, so a setter that changes an input of the fit has to reset it.
 */
#include "forms/StdCtrls.h"

#include "forms/Forms.h"

// ---- TImage

TImage::TImage(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 105, 105);
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::ChangeScale(int toDpi, int fromDpi) {
    TControl::ChangeScale(toDpi, fromDpi);
    pictureDpi_ = toDpi;
    ScalePictureTo(toDpi);
}

void TImage::ScalePictureTo(int dpi) {
    if (scalingPicture_ || picture_.Empty() || picture_.Dpi() == dpi)
        return;
    // ScaleToDpi calls OnChange before it returns. The flag sends that nested PictureChanged past
    // its rescaling branch, so it goes on to adjust the bounds and repaint.
    scalingPicture_ = true;
    picture_.ScaleToDpi(dpi); // notifies: the size follows below
    scalingPicture_ = false;
}

void TImage::PictureChanged() {
    // A file loaded while pictureDpi_ is 144 arrives at 96 and is scaled here; the nested
    // notification then sets the bounds from the scaled size, hence the return without doing it
    // again.
    if (!scalingPicture_ && pictureDpi_ != 96 && picture_.Dpi() != pictureDpi_ && !picture_.Empty()) {
        ScalePictureTo(pictureDpi_); // a new picture at the scale of the others
        return;
    }
    if (AutoSize() && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Invalidate();
}

void TImage::SetAutoSize(bool autoSize) {
    const bool was = AutoSize();
    TControl::SetAutoSize(autoSize);
    if (autoSize && !was && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TImage::Paint(TCanvas& canvas) {
    if (const TPngImage* image = picture_.Graphic(); image != nullptr && !image->Empty())
        canvas.Draw(0, 0, *image);
}

// ---- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 65, 17);
    // The base setter is called directly because TCustomLabel::SetAutoSize would go on to
    // AdjustBounds during construction.
    TControl::SetAutoSize(true);
    SetRole(TControlRole::Text);
}

std::wstring TCustomLabel::AccessibleName() const {
    const std::wstring name = TControl::AccessibleName();
    if (!name.empty() || !showAccelChar_)
        return name.empty() ? caption_ : name;
    // "&&" stands for one "&"; a single "&" only marks the access key.
    std::wstring text;
    // "Save && &Exit" becomes "Save & Exit": an ampersand is skipped and the character after it is
    // taken as it is, even another ampersand. One at the very end has nothing to mark and is
    // dropped.
    for (size_t i = 0; i < caption_.size(); ++i) {
        if (caption_[i] == L'&' && i + 1 < caption_.size())
            ++i;
        else if (caption_[i] == L'&')
            continue;
        text += caption_[i];
    }
    return text;
}

void TCustomLabel::SetCaption(const std::wstring& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    fit_.reset();
    Invalidate();
    AdjustBounds();
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        fit_.reset();
        Invalidate();
    }
}

void TCustomLabel::SetShowAccelChar(bool show) {
    if (show != showAccelChar_) {
        showAccelChar_ = show;
        fit_.reset();
        Invalidate();
        AdjustBounds();
    }
}

void TCustomLabel::SetWordWrap(bool wrap) {
    if (wrap != wordWrap_) {
        wordWrap_ = wrap;
        Invalidate();
        AdjustBounds();
    }
}

void TCustomLabel::SetAutoSize(bool autoSize) {
    const bool was = AutoSize();
    TControl::SetAutoSize(autoSize);
    if (autoSize && !was)
        AdjustBounds();
}

void TCustomLabel::SetTransparent(bool transparent) {
    TControl::SetTransparent(transparent);
}

void TCustomLabel::SetFitToBox(bool fit) {
    if (fit != fitToBox_) {
        fitToBox_ = fit;
        fit_.reset();
        Invalidate();
    }
}

LabelFit TCustomLabel::CurrentFit() const {
    const SIZE box = {Width(), Height()};
    if (!Fitting()) {
        LabelFit asItIs;
        asItIs.FontHeight = Font().Height();
        asItIs.Text = caption_;
        return asItIs;
    }
    // The cached fit holds for one box size, so a label resized since then is fitted again without
    // a setter having to reset it.
    if (!fit_ || fitBox_.cx != box.cx || fitBox_.cy != box.cy) {
        fit_ = FitLabelText(Font(), caption_, box, AlignFlag(), !showAccelChar_);
        fitBox_ = box;
    }
    return *fit_;
}

void TCustomLabel::FontChanged() {
    fit_.reset();
    Invalidate();
    AdjustBounds();
}

UINT TCustomLabel::AlignFlag() const {
    return alignment_ == TAlignment::taCenter         ? DT_CENTER
           : alignment_ == TAlignment::taRightJustify ? DT_RIGHT
                                                      : DT_LEFT;
}

UINT TCustomLabel::TextFlags() const {
    // Measuring wrapped text and painting share these flags, so that lines break by the same rules
    // in both.
    return DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE) | (showAccelChar_ ? 0 : DT_NOPREFIX);
}

void TCustomLabel::AdjustBounds() {
    // Measuring realizes the font, which may load a large linked face for one label.
    const TForm* form = ParentForm();
    if (!AutoSize() || (form != nullptr && form->NeverShown()))
        return;
    SIZE extent;
    if (wordWrap_) {
        // An empty caption is measured as one space, which keeps the label one line high instead
        // of collapsing.
        std::wstring text = caption_.empty() ? L" " : caption_;
        UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        ScopedSelect font(dc.get(), Font().Handle());
        // DT_CALCRECT draws nothing: the present width limits the lines, and the rectangle's
        // bottom becomes the height needed.
        RECT rect = {0, 0, Width(), 0};
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &rect, TextFlags() | DT_CALCRECT);
        extent = {rect.right, rect.bottom};
    } else {
        extent = MeasureLabelText(Font(), caption_, !showAccelChar_);
    }
    // The right edge stays put: a label at 100 with width 65 whose text needs 40 moves to 100 + 65
    // - 40 = 125, and still ends at 165.
    int left = Left();
    if (alignment_ == TAlignment::taRightJustify)
        left += Width() - extent.cx;
    SetBounds(left, Top(), extent.cx, extent.cy);
}

void TCustomLabel::Paint(TCanvas& canvas) {
    RECT rect = ClientRect();
    if (!Transparent()) {
        canvas.SetBrushStyle(TBrushStyle::bsSolid);
        canvas.SetBrushColor(Color());
        canvas.FillRect(rect);
    }
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    canvas.Font().Assign(Font());
    UINT flags = TextFlags() | AlignFlag();
    std::wstring text = caption_;
    if (Fitting()) {
        const LabelFit fit = CurrentFit();
        if (!fit.AsDesigned) {
            // Measured to lie inside the box: only the box clips it, not the moved line's cell.
            canvas.Font().SetHeight(fit.FontHeight);
            OffsetRect(&rect, 0, fit.Top);
            text = fit.Text;
            flags |= DT_NOCLIP;
        }
    }
    // Disabled text looks engraved: a highlight copy one pixel right and down goes first, then the
    // shadow-coloured text over it. In the other order the highlight would cover the text.
    if (!Enabled()) {
        RECT shifted = rect;
        OffsetRect(&shifted, 1, 1);
        canvas.Font().SetColor(clBtnHighlight);
        canvas.DrawText(text, shifted, flags);
        canvas.Font().SetColor(clBtnShadow);
    }
    canvas.DrawText(text, rect, flags);
}

// ---- TImagePanel

TImagePanel::TImagePanel(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 185, 41);
    TControl::SetTransparent(true);
}

void TImagePanel::Paint(TCanvas& canvas) {
    PaintLayerBeneath(*this, canvas);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetCursor(crIBeam);
}

void TEdit::SetText(const std::wstring& text) {
    if (text != text_) {
        text_ = text;
        Invalidate();
    }
}

void TEdit::Paint(TCanvas& canvas) {
    RECT rect = ClientRect();
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    canvas.Font().Assign(Font());
    // DT_VCENTER takes effect only together with DT_SINGLELINE, and DT_NOPREFIX shows an ampersand
    // in the text as it stands.
    canvas.DrawText(text_, rect, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_VCENTER);
}
