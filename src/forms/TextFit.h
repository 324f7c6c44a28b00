#pragma once
// How a one-line caption fits the fixed box of a label. What decides is the text's ink as GDI
// draws it, not its cell: a face linked in for Chinese may reach above or below the cell of the
// label's own face, and a centred text wider than its box would lose both its ends.
#include <windows.h>

#include <string>
#include <string_view>

#include "forms/Graphics.h"

// The smallest character height a caption is shrunk to before it is cut short: the height of the
// windows' smallest texts.
inline constexpr int kMinimumFitHeight = 12;

struct LabelFit {
    bool AsDesigned = true; // drawn in the label's own font at the top of its box
    int FontHeight = 0;     // the height to draw with, in the font's sign convention
    int Top = 0;            // the top of the drawn line within the box
    std::wstring Text;      // the text to draw: the caption, or its start and "..."
    bool Shortened = false; // the caption did not fit even at the smallest height
};

// The caption as a label draws it on one line in `box`: at the font's height when its ink fits
// there; moved up or down within the box when only its height does not fit at the top; else
// at the largest smaller height down to `minimumHeight` pixels that fits, its line centred where
// the designed line was; else at that height, its end replaced by "...". `align` is DT_LEFT,
// DT_CENTER or DT_RIGHT; `noPrefix` as for a label that shows "&" as it is.
LabelFit FitLabelText(const TFont& font, std::wstring_view text, SIZE box, UINT align, bool noPrefix,
                      int minimumHeight = kMinimumFitHeight);
