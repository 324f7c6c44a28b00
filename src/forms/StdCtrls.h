#pragma once
// The standard windowless controls: picture, labels, the transparent page, and the holder of
// a one-line text.
#include <optional>
#include <string>

#include "forms/Controls.h"
#include "forms/TextFit.h"

// Paints its picture at its top-left, blended by the picture's alpha. With AutoSize it takes
// the picture's size whenever the picture changes.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    void SetAutoSize(bool autoSize) override;
    void Paint(TCanvas& canvas) override;
    // Shows the picture, and every picture it is given later, at the new scale (from its
    // double-size picture where it has one).
    void ChangeScale(int toDpi, int fromDpi) override;

protected:
    virtual void PictureChanged();

private:
    void ScalePictureTo(int dpi);

    TPicture picture_;
    int pictureDpi_ = 96;
    bool scalingPicture_ = false;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Draws its caption in its font, on one line unless WordWrap. With AutoSize it takes the size
// of its caption (keeping its right edge when right-aligned). "&" marks the access key and
// "&&" shows one "&" unless ShowAccelChar is off. A disabled label draws the engraved look.
class TCustomLabel : public TControl {
public:
    explicit TCustomLabel(TComponent* owner);

    const std::wstring& Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool show);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    void SetAutoSize(bool autoSize) override;
    void SetTransparent(bool transparent) override;
    // The caption (without its access-key marks) unless a name is given.
    std::wstring AccessibleName() const override;
    // A label of a fixed size on one line that fits its caption into its box (FitLabelText): a
    // caption that fits is drawn as without; a longer one in a smaller font, then shortened.
    bool FitToBox() const { return fitToBox_; }
    void SetFitToBox(bool fit);
    // How the caption is drawn now; the caption as it is for a label that does not fit.
    LabelFit CurrentFit() const;

    void Paint(TCanvas& canvas) override;

protected:
    void FontChanged() override;
    void AdjustBounds();

private:
    UINT TextFlags() const;
    UINT AlignFlag() const;
    bool Fitting() const { return fitToBox_ && !AutoSize() && !wordWrap_; }

    std::wstring caption_;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool showAccelChar_ = true;
    bool wordWrap_ = false;
    bool fitToBox_ = false;
    // The last fit, for the box size it was made for: measuring draws the text several times.
    mutable std::optional<LabelFit> fit_;
    mutable SIZE fitBox_ = {0, 0};
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};

// A transparent page: it paints what lies beneath it in its parent (the parent's background
// and the parent's windowless controls), so the parent's pictures show through and the page
// covers the pages behind it; then its own controls.
class TImagePanel : public TControl {
public:
    explicit TImagePanel(TComponent* owner);
    bool IsWindowed() const override { return true; }
    void Paint(TCanvas& canvas) override;
};

// The holder of an edit field's text. It keeps the text and draws it on one line when shown;
// it takes no keyboard input.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);
    const std::wstring& Text() const { return text_; }
    void SetText(const std::wstring& text);
    void Paint(TCanvas& canvas) override;

private:
    std::wstring text_;
};
