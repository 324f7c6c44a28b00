// The main window without a screen: its progress display and its composed picture, read from
// the window's back buffer. The window's behaviour under real input is ui_driver.py's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/Canvas.h"
#include "ui/MainFrm.h"

namespace {

bool IsBarBlue(COLORREF pixel) {
    return GetBValue(pixel) > 180 && GetRValue(pixel) < 120;
}

class MainWindowTest : public ::testing::Test {
protected:
    TfrmMain form{nullptr};

    // The pixel of the filled bar's middle row, `x` pixels from its left end.
    COLORREF BarPixel(int x) {
        const POINT origin = form.imgPBTop->FormOrigin();
        return form.ComposedPixel(origin.x + x, origin.y + 5);
    }
};

TEST_F(MainWindowTest, ProgressFillsTheBarByPercentAndShowsTheNumber) {
    form.ShowProgressPage();
    struct Case {
        int percent;
        int width;
        const wchar_t* text;
    };
    for (const Case& c :
         {Case{55, 302, L"55%"}, Case{120, 550, L"100%"}, Case{0, 0, L"0%"}, Case{1, 5, L"1%"}}) {
        SCOPED_TRACE(c.percent);
        form.ShowProgress(c.percent);
        EXPECT_EQ(form.imgPBTop->Width(), c.width);
        EXPECT_EQ(form.imgPBBK->Width(), 550);
        EXPECT_EQ(form.lblPercent->Caption(), c.text);
        // What the user sees: blue up to the filled width, not beyond it.
        if (c.width > 10) {
            EXPECT_TRUE(IsBarBlue(BarPixel(c.width - 1)));
        }
        if (c.width < 550) {
            EXPECT_FALSE(IsBarBlue(BarPixel(c.width + 1)));
        }
    }
}

// The window's paint copies the back buffer through the buffer's DC: a canvas that drew text
// must leave that DC unshifted and unclipped, or the window shows a shifted corner of the picture.
TEST(CanvasTest, LeavesItsSurfaceDcUnshiftedAndUnclipped) {
    TBitmapSurface surface(618, 399, 32);
    {
        TCanvas canvas(surface);
        canvas.SetOrigin({201, 358});
        canvas.SetClip({201, 358, 270, 372});
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        canvas.TextOut(0, 0, L"Know More");
    }
    POINT origin = {-1, -1};
    GetViewportOrgEx(surface.Dc(), &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(surface.Dc(), clip), 0); // 0: no clip region
    DeleteObject(clip);
}

} // namespace
