#pragma once
// The skinned push button: a windowless picture control that shows one composed face, made
// from a state picture (normal, mouse-on, mouse-down, disabled), an optional small picture
// and a caption, optionally faded in from the normal picture and widened to the button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/StdCtrls.h"

enum TTextAlign { taCustom, taLeft, taCenter, taRight };

// Which state picture a face is composed from (the disabled one whenever the button is disabled).
enum class TButtonFace { Normal, MouseOn, MouseDown };

// Top-left of the caption text. Divisions truncate toward zero; only taCustom follows the press.
POINT CaptionPosition(TTextAlign align, int buttonWidth, int buttonHeight, int textWidth, int textHeight,
                      int captionLeft, int captionTop, bool pressed);

// face := ((255 − alpha) × from) div 255 + (alpha × to) div 255, byte by byte over width ×
// height pixels: a colour pass over every row, then an alpha pass over the rows where all three
// pictures have alpha. Each pass stops at the first byte that one of the pictures lacks.
void BlendRows(TPngImage& face, const TPngImage& from, const TPngImage& to, int width, int height,
               uint8_t alpha);

// The picture widened (or narrowed) to `width`: columns 0..edge−1 from the source's left edge,
// edge..width−edge−1 repeating source column `edge`, width−edge..width−1 from the source's
// right edge; columns the rule leaves out keep the resized copy (new alpha 255).
TPngImage StretchColumns(const TPngImage& source, int width, int edge);

// The alpha of every frame of a fade: i from start to end (end div 2 when quick), alpha
// i × param (2 × i × param when quick), above 255 taken as 255, used as its low 8 bits.
std::vector<uint8_t> FadeAlphas(int start, int end, int param, bool quick);

// `over` drawn onto the colour rows of `image` at (left, top), blended by its own alpha;
// the image's alpha stays.
void BlendPictureOnto(TPngImage& image, const TPngImage& over, int left, int top);

class TZvVclImageButton : public TImage {
public:
    explicit TZvVclImageButton(TComponent* owner);
    ~TZvVclImageButton() override;

    TPicture& PicNormal() { return picNormal_; }
    TPicture& PicMouseOn() { return picMouseOn_; }
    TPicture& PicMouseDown() { return picMouseDown_; }
    TPicture& PicDisabled() { return picDisabled_; }
    TPicture& PicSmallNormal() { return picSmallNormal_; }
    TPicture& PicSmallMouseOn() { return picSmallMouseOn_; }
    TPicture& PicSmallMouseDown() { return picSmallMouseDown_; }
    TPicture& PicSmallDisabled() { return picSmallDisabled_; }
    void SetPicNormal(const TPicture& picture);
    void SetPicMouseOn(const TPicture& picture);
    void SetPicMouseDown(const TPicture& picture);
    void SetPicDisabled(const TPicture& picture);
    void SetPicSmallNormal(const TPicture& picture);
    void SetPicSmallMouseOn(const TPicture& picture);
    void SetPicSmallMouseDown(const TPicture& picture);
    void SetPicSmallDisabled(const TPicture& picture);

    // Redraws the face; a disabled button still takes the mouse and ignores it itself, so a
    // press on it never reaches the page beneath.
    void SetEnabled(bool enabled) override;
    bool TakesMouseWhenDisabled() const override { return true; }
    bool NeedStretch() const { return needStretch_; }
    void SetNeedStretch(bool stretch) { needStretch_ = stretch; }
    const std::wstring& Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    // The caption's font is the control's Font.
    void SetFont(const TFont& font);
    TFont& FontDisable() { return fontDisable_; }
    void SetFontDisable(const TFont& font);
    int CaptionLeft() const { return captionLeft_; }
    void SetCaptionLeft(int value);
    int CaptionTop() const { return captionTop_; }
    void SetCaptionTop(int value);
    int PicSmallPosLeft() const { return picSmallPosLeft_; }
    void SetPicSmallPosLeft(int value);
    int PicSmallPosTop() const { return picSmallPosTop_; }
    void SetPicSmallPosTop(int value);
    int AnimationStart() const { return animationStart_; }
    void SetAnimationStart(int value) { animationStart_ = value; }
    int AnimationEnd() const { return animationEnd_; }
    void SetAnimationEnd(int value) { animationEnd_ = value; }
    int AnimationParam() const { return animationParam_; }
    void SetAnimationParam(int value) { animationParam_ = value; }
    bool EnableAnimation() const { return enableAnimation_; }
    void SetEnableAnimation(bool enable);
    TTextAlign CaptionAlign() const { return captionAlign_; }
    void SetCaptionAlign(TTextAlign align);

    // Pressed shifts the small picture and a taCustom caption by one pixel; Quick chooses the
    // short fade.
    void DrawFace(TButtonFace face, bool pressed, bool quick);
    // Writes the blend of two pictures into the face, over the normal picture's size.
    void BlendFace(const TPngImage& from, const TPngImage& to, int alpha);
    // Widens a picture in place to `width` with the column rule of StretchColumns.
    void StretchPicture(TPicture& source, int width, int edge);

    bool FadeArmed() const { return fadeArmed_; }
    bool ClickPending() const { return clickPending_; }
    int StretchEdge() const { return stretchEdge_; }

    void Click() override;
    // A key press clicks without the mouse's fade; a disabled button ignores it.
    void KeyActivate() override;
    // The caption unless a name is given.
    std::wstring AccessibleName() const override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void WMWindowPosChanged() override;
    // Its state pictures (and those it is given later), caption place and fonts; the face is
    // composed again at the new size.
    void ChangeScale(int toDpi, int fromDpi) override;

private:
    void FontChanged() override;
    // A copy of a state picture at the button's scale.
    void TakePicture(TPicture& state, const TPicture& picture);
    void PicNormalChanged();
    void Redraw() { DrawFace(TButtonFace::Normal, false, false); }

    TPicture picNormal_, picMouseOn_, picMouseDown_, picDisabled_;
    TPicture picSmallNormal_, picSmallMouseOn_, picSmallMouseDown_, picSmallDisabled_;
    bool needStretch_ = false;
    std::wstring caption_;
    TFont fontDisable_;
    TFont stateFont_;
    int captionLeft_ = 40;
    int captionTop_ = 8;
    int picSmallPosLeft_ = 10;
    int picSmallPosTop_ = 7;
    int animationStart_ = 0;
    int animationEnd_ = 64;
    int animationParam_ = 4;
    bool enableAnimation_ = true;
    TTextAlign captionAlign_ = taCustom;

    std::unique_ptr<TLabel> captionMeasure_;
    std::unique_ptr<TImage> stretchScratch_;
    int stretchEdge_ = 1;
    TPngImage fadeFrom_;
    bool fadeArmed_ = false;
    bool clickPending_ = false;
    int stateDpi_ = 96; // the scale of the state pictures
    // The caption's and the small picture's offsets and the disabled font's height.
    TScaledLength scaledOffsets_[5];
};
