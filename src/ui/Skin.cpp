#include "ui/Skin.h"

#include "ui/Artwork.h"

namespace Skin {

void SetFont(TFont& font, const wchar_t* face, FontHeight height, TColor color, TFontStyles style) {
    font.SetName(face);
    font.SetHeight(height.Pixels);
    font.SetColor(color);
    font.SetStyle(style);
}

void SetLabelFont(TCustomLabel& label, const wchar_t* face, FontHeight height, TColor color) {
    label.Font().SetName(face);
    label.Font().SetHeight(height.Pixels);
    label.Font().SetColor(color);
}

// Buttons copy the fonts they are given.
void SetButtonFont(TZvVclImageButton& button, FontHeight height, TColor color, TFontStyles style) {
    TFont font;
    SetFont(font, L"Tahoma", height, color, style);
    button.SetFont(font);
}

void SetButtonFontDisabled(TZvVclImageButton& button, FontHeight height, TColor color, TFontStyles style) {
    TFont font;
    SetFont(font, L"Tahoma", height, color, style);
    button.SetFontDisable(font);
}

TZvVclImageButton* MakeButton(TComponent* owner, TControl* parent, int left, int top, int width, int height) {
    auto* button = new TZvVclImageButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, top, width, height);
    button->SetCursor(crHandPoint);
    button->SetTransparent(true);
    button->SetEnableAnimation(false);
    SetButtonFontDisabled(*button, FontHeight(-11), clGray, fsBold);
    SetButtonFont(*button, FontHeight(-11), clBlack, fsBold);
    return button;
}

void LoadButtonPictures(TZvVclImageButton& button, const wchar_t* normal, const wchar_t* over,
                        const wchar_t* down, const wchar_t* disabled) {
    TPicture picture;
    LoadArtwork(picture, normal);
    button.SetPicNormal(picture);
    LoadArtwork(picture, over);
    button.SetPicMouseOn(picture);
    LoadArtwork(picture, down);
    button.SetPicMouseDown(picture);
    if (disabled != nullptr) {
        LoadArtwork(picture, disabled);
        button.SetPicDisabled(picture);
    }
}

} // namespace Skin
