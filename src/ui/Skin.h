#pragma once
// The look that the installer's windows share: their colours, the caption fonts of their skinned
// buttons, and the factory of those buttons.
#include <type_traits>

#include "controls/ZvVclImageButton.h"
#include "forms/Graphics.h"
#include "forms/StdCtrls.h"

namespace Skin {

inline constexpr TColor Grey = 4934475;  // RGB (75, 75, 75): page texts
inline constexpr TColor Blue = 13865216; // RGB (0, 145, 211): links and the exit question
inline constexpr const wchar_t* SongTi = L"宋体";

// A font height in pixels, negative for the em height as in LOGFONT. A type of its own, so that
// a height and a colour (both whole numbers) cannot change places in a call.
struct FontHeight {
    explicit constexpr FontHeight(int pixels) : Pixels(pixels) {}
    int Pixels;
};
static_assert(!std::is_convertible_v<TColor, FontHeight> && !std::is_convertible_v<FontHeight, TColor>);

void SetFont(TFont& font, const wchar_t* face, FontHeight height, TColor color, TFontStyles style);
// A label's face, height and colour; its style stays.
void SetLabelFont(TCustomLabel& label, const wchar_t* face, FontHeight height, TColor color);

// The Tahoma caption fonts of a skinned button, which the button copies.
void SetButtonFont(TZvVclImageButton& button, FontHeight height, TColor color, TFontStyles style);
void SetButtonFontDisabled(TZvVclImageButton& button, FontHeight height, TColor color, TFontStyles style);

// A skinned button at its place in `parent`: hand cursor, transparent, no fade, black bold
// Tahoma 11 for its caption and grey for its disabled caption.
TZvVclImageButton* MakeButton(TComponent* owner, TControl* parent, int left, int top, int width, int height);

// The button's state pictures from the artwork resources; without a disabled picture the
// button keeps none.
void LoadButtonPictures(TZvVclImageButton& button, const wchar_t* normal, const wchar_t* over,
                        const wchar_t* down, const wchar_t* disabled = nullptr);

} // namespace Skin
