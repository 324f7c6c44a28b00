#pragma once
// The look that the installer's windows share: their colours, the frame of the two main windows
// (the setup's and the uninstaller's), the caption fonts of their skinned buttons, and the
// factories of their buttons, pictures, labels and pages.
#include <string>
#include <type_traits>

#include "controls/ZvVclImageButton.h"
#include "forms/Forms.h"
#include "forms/Graphics.h"
#include "forms/StdCtrls.h"
#include "skin/FittedLabels.h"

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

// The main windows' frame: a 618 × 399 client area centred on the desktop, double-buffered, not
// scaled, the button face colour and Tahoma of height −11 as the default font.
void SetUpMainWindow(TForm& form);

// A transparent picture at its place in `parent` that sizes itself to its picture.
TImage* MakePicture(TComponent* owner, TControl* parent, int left, int top, int width, int height);
// A transparent label at its place in `parent`.
TLabel* MakeLabel(TComponent* owner, TControl* parent, int left, int top, int width, int height);
// A transparent label of a fixed box, centred, that fits its text into the box (SetFitToBox).
TLabel* MakeFittedLabel(TComponent* owner, TControl* parent, int left, int top, const FittedLabelLook& look,
                        TColor color);
// A page of a main window: a transparent panel of 560 × 348 at its place in `parent`.
TImagePanel* MakePage(TComponent* owner, TControl* parent, int left, int top);

// The progress page's display, the same in both main windows: the tip, the empty bar, the filled
// bar lying on it (its width shows the percentage) and the percentage text.
struct ProgressDisplay {
    TLabel* Tip;
    TImage* Bar;
    TImage* Filled;
    TLabel* Percent;
};
// Places it on `page`; without artwork (a run that shows no window) the bars have no pictures.
ProgressDisplay MakeProgressDisplay(TComponent* owner, TControl* page, bool withArtwork);
// The filled bar's width and the percentage text; above 100 counts as 100.
void ShowProgress(TImage& bar, TImage& filled, TLabel& percentText, int percent);

// A skinned button at its place in `parent`: hand cursor, transparent, no fade, black bold
// Tahoma 11 for its caption and grey for its disabled caption.
TZvVclImageButton* MakeButton(TComponent* owner, TControl* parent, int left, int top, int width, int height);

// A white caption centred on a skinned button: Tahoma of `height`, no style, CaptionLeft 0 and
// the given CaptionTop.
void SetCentredCaption(TZvVclImageButton& button, FontHeight height, int captionTop);

// The keyboard's view of a skinned button: a tab stop at `tabOrder` with its focus mark inside the
// face (white on the blue faces and on the title bar) or, for the licence box, around the box in
// the page's blue.
enum class ButtonKind { Big, Answer, Close, Box };
void SetUpKeyboard(TZvVclImageButton& button, ButtonKind kind, int tabOrder);
// A close button's accessible name: the system's own word for its Close command.
std::wstring CloseCommandName(HWND window);

// The button's state pictures from the artwork resources; without a disabled picture the
// button keeps none.
void LoadButtonPictures(TZvVclImageButton& button, const wchar_t* normal, const wchar_t* over,
                        const wchar_t* down, const wchar_t* disabled = nullptr);

} // namespace Skin
