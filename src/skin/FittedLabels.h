#pragma once
// The labels that show a text of the language file in a box of their own and fit it there: their
// face, font height and box, for the windows that make them and for the packager, which warns
// about a text that will not fit as designed.
struct FittedLabelLook {
    const wchar_t* Name; // as the packager names it
    const wchar_t* Face;
    int FontHeight; // pixels at 96 DPI, negative: the character height
    int Width;
    int Height;
};

namespace FittedLabels {
inline constexpr FittedLabelLook SetupTitle = {L"SetupTitle", L"Tahoma", -20, 200, 28};
inline constexpr FittedLabelLook UninstallTitle = {L"UninstallTitle", L"Tahoma", -20, 200, 24};
inline constexpr FittedLabelLook UninstallTip = {L"UninstallTip", L"Tahoma", -16, 560, 20};
inline constexpr FittedLabelLook UninstallFinished = {L"UninstallFinished", L"Tahoma", -22, 560, 26};
inline constexpr FittedLabelLook All[] = {SetupTitle, UninstallTitle, UninstallTip, UninstallFinished};
} // namespace FittedLabels
