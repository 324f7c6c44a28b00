/*
 * Builds and styles the controls of the windows: labels, pictures, pages, buttons and the progress
 * display, all at fixed pixel positions. The Make functions create a control, place it under its
 * parent and return it for further changes; the Set functions then adjust fonts, captions and
 * keyboard use. Since MakeButton sets default fonts, calls such as SetCentredCaption have to come
 * after it.
 */
#include "skin/Skin.h"

#include <string>

#include "skin/Artwork.h"
#include "skin/WindowUtils.h"

namespace Skin {

void SetFont(TFont& font, const wchar_t* face, FontHeight height, TColor color, TFontStyles style) {
    font.SetName(face);
    font.SetHeight(height.Pixels);
    font.SetColor(color);
    font.SetStyle(style);
}

// Changes the label's font in place and leaves its style as it was, unlike SetFont.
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

void SetUpMainWindow(TForm& form) {
    form.SetClientSize(618, 399);
    form.SetPosition(TPosition::poDesktopCenter);
    form.SetDoubleBuffered(true);
    form.SetScaled(false);
    form.SetColor(clBtnFace);
    form.Font().SetName(L"Tahoma");
    form.Font().SetHeight(-11);
}

TImage* MakePicture(TComponent* owner, TControl* parent, int left, int top, int width, int height) {
    auto* picture = new TImage(owner);
    picture->SetParent(parent);
    picture->SetBounds(left, top, width, height);
    picture->SetTransparent(true);
    picture->SetAutoSize(true);
    return picture;
}

TLabel* MakeLabel(TComponent* owner, TControl* parent, int left, int top, int width, int height) {
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetBounds(left, top, width, height);
    label->SetTransparent(true);
    return label;
}

TLabel* MakeFittedLabel(TComponent* owner, TControl* parent, int left, int top, const FittedLabelLook& look,
                        TColor color) {
    TLabel* label = MakeLabel(owner, parent, left, top, look.Width, look.Height);
    // The box keeps the size given in look, and the text is fitted to it instead of the label
    // growing with the text.
    label->SetAutoSize(false);
    label->SetAlignment(TAlignment::taCenter);
    label->SetFitToBox(true);
    SetLabelFont(*label, look.Face, FontHeight(look.FontHeight), color);
    return label;
}

TImagePanel* MakePage(TComponent* owner, TControl* parent, int left, int top) {
    auto* page = new TImagePanel(owner);
    page->SetParent(parent);
    page->SetBounds(left, top, 560, 348);
    return page;
}

// Laid out for the 560 pixel width of MakePage: the bar runs from 5 to 555, and the percent label
// ends at 531 + 24 = 555, flush with it. Without artwork the two pictures stay empty for the
// caller to fill.
ProgressDisplay MakeProgressDisplay(TComponent* owner, TControl* page, bool withArtwork) {
    ProgressDisplay display{};
    display.Tip = MakeLabel(owner, page, 5, 285, 120, 12);
    SetLabelFont(*display.Tip, SongTi, FontHeight(-12), Grey);
    display.Tip->SetAutoSize(true);
    display.Bar = MakePicture(owner, page, 5, 306, 550, 10);
    // Has the same bounds as Bar and is created after it, so that the filled part lies over the
    // background.
    display.Filled = MakePicture(owner, page, 5, 306, 550, 10);
    if (withArtwork) {
        LoadArtwork(display.Bar->Picture(), L"ART_PB_BK");
        LoadArtwork(display.Filled->Picture(), L"ART_PB_TOP");
    }
    // Comes after the artwork is loaded; with automatic sizing left on, the picture's size would
    // compete with the width that ShowProgress sets.
    display.Filled->SetAutoSize(false); // its width shows the percentage
    display.Bar->SetRole(TControlRole::ProgressBar);
    display.Percent = MakeLabel(owner, page, 531, 285, 24, 12);
    display.Percent->SetAlignment(TAlignment::taRightJustify);
    SetLabelFont(*display.Percent, SongTi, FontHeight(-12), Grey);
    return display;
}

void ShowProgress(TImage& bar, TImage& filled, TLabel& percentText, int percent) {
    // Anything above 100 counts as 100, so 130 gives the same width and text as 100.
    if (percent > 100)
        percent = 100;
    // Measured from bar, whose width stays put; the width of filled changes with each call and
    // would be no fixed measure.
    filled.SetWidth(ProgressBarWidth(bar.Width(), percent));
    percentText.SetCaption(std::to_wstring(percent) + L"%");
    // Gives assistive tools the same text as the label shows.
    bar.SetAccessibleValue(percentText.Caption());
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

void SetCentredCaption(TZvVclImageButton& button, FontHeight height, int captionTop) {
    // Replaces the bold black font from MakeButton with a plain white one; the font for the
    // disabled state stays.
    SetButtonFont(button, height, clWhite, 0);
    button.SetCaptionAlign(taCenter);
    button.SetCaptionLeft(0);
    button.SetCaptionTop(captionTop);
}

void SetUpKeyboard(TZvVclImageButton& button, ButtonKind kind, int tabOrder) {
    button.SetTabStop(true);
    button.SetTabOrder(tabOrder);
    switch (kind) {
    case ButtonKind::Big: // the face spans 10..152 × 6..56, rounded by 25
        // The mark lies inside the face, 14 pixels from its left and right edges and 4 from top
        // and bottom, which keeps it clear of the rounded corners.
        button.SetFocusMark({24, 10, 138, 52}, clWhite);
        break;
    case ButtonKind::Answer:
        button.SetFocusMark({3, 3, 91, 31}, clWhite);
        break;
    case ButtonKind::Close:
        button.SetFocusMark({5, 4, 35, 30}, clWhite);
        break;
    case ButtonKind::Box: // the box spans 7..21
        // Here the mark goes around the box, 3 pixels outside it on each side.
        button.SetFocusMark({4, 4, 24, 24}, Blue);
        button.SetRole(TControlRole::CheckBox);
        break;
    }
}

std::wstring CloseCommandName(HWND window) {
    wchar_t text[128] = {};
    // FALSE asks for the window's current menu; TRUE would reset it to the default. If there is no
    // menu or no such item, text stays empty and the fallback below applies.
    if (HMENU menu = GetSystemMenu(window, FALSE))
        GetMenuStringW(menu, SC_CLOSE, text, 128, MF_BYCOMMAND);
    std::wstring name;
    // Drops the access-key mark and stops at the tab before the shortcut: "&Close", tab, "Alt+F4"
    // gives "Close".
    for (const wchar_t* c = text; *c != L'\0' && *c != L'\t'; ++c)
        if (*c != L'&')
            name += *c;
    return name.empty() ? L"Close" : name;
}

void LoadButtonPictures(TZvVclImageButton& button, const wchar_t* normal, const wchar_t* over,
                        const wchar_t* down, const wchar_t* disabled) {
    // One local picture serves all states in turn, so this relies on each setter taking its own
    // copy before the next load.
    TPicture picture;
    LoadArtwork(picture, normal);
    button.SetPicNormal(picture);
    LoadArtwork(picture, over);
    button.SetPicMouseOn(picture);
    LoadArtwork(picture, down);
    button.SetPicMouseDown(picture);
    // Null means that the button has no picture of its own for the disabled state, and the setter
    // is not called.
    if (disabled != nullptr) {
        LoadArtwork(picture, disabled);
        button.SetPicDisabled(picture);
    }
}

} // namespace Skin
