// The image button: its pure pixel rules called directly, and its behaviour in a real window
// driven by mouse messages, read from its face and from the form's composed back buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PixelCompare.h"
#include "controls/ZvVclImageButton.h"
#include "forms/Forms.h"

namespace {

constexpr uint32_t kNormal = 0xFF000000;    // black
constexpr uint32_t kMouseOn = 0xFFFFFFFF;   // white
constexpr uint32_t kMouseDown = 0xFF00C800; // green
constexpr uint32_t kDisabled = 0xFFC80000;  // red

TPngImage Solid(int width, int height, uint32_t argb) {
    TPngImage image(width, height, true);
    image.Fill(argb);
    return image;
}

// Every pixel of column x carries x in its colour and alpha bytes.
TPngImage Columns(int width, int height) {
    TPngImage image(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y,
                           (uint32_t(x) << 24) | (uint32_t(x) << 16) | (uint32_t(y) << 8) | uint32_t(x));
    return image;
}

} // namespace

TEST(ImageButtonLogic, CaptionPlacement) {
    struct Case {
        const char* name;
        TTextAlign align;
        int w, h, tw, th, left, top;
        bool pressed;
        POINT expected;
    };
    const Case cases[] = {
        {"install button", taCenter, 162, 79, 88, 27, 0, -10, false, {37, 16}},
        {"centre ignores the press", taCenter, 162, 79, 88, 27, 0, -10, true, {37, 16}},
        {"wider than the button truncates toward zero", taCenter, 40, 20, 101, 13, 0, 0, false, {-30, 3}},
        {"custom", taCustom, 40, 34, 10, 10, 40, 8, false, {40, 8}},
        {"custom follows the press", taCustom, 40, 34, 10, 10, 40, 8, true, {41, 9}},
        {"left", taLeft, 100, 30, 20, 11, 3, -2, true, {4, 7}},
        {"right", taRight, 100, 30, 20, 11, -3, 1, false, {76, 10}},
    };
    for (const Case& c : cases) {
        const POINT p = CaptionPosition(c.align, c.w, c.h, c.tw, c.th, c.left, c.top, c.pressed);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
}

TEST(ImageButtonLogic, BlendIsTheIntegerFormulaInTwoPasses) {
    TPngImage face = Solid(2, 2, 0x00000000);
    const TPngImage from = Solid(2, 2, 0xC8C8C8C8); // 200 everywhere
    const TPngImage to = Solid(2, 2, 0x64646464);   // 100 everywhere
    BlendRows(face, from, to, 2, 2, 128);
    // (127 × 200) div 255 + (128 × 100) div 255 = 99 + 50
    EXPECT_EQ(face.Pixel(1, 1), 0x95959595u);
    BlendRows(face, from, to, 2, 2, 255);
    EXPECT_EQ(face.Pixel(0, 0), 0x64646464u);
    BlendRows(face, from, to, 2, 2, 0);
    EXPECT_EQ(face.Pixel(0, 0), 0xC8C8C8C8u);

    // A state picture with fewer rows: each pass stops at the first missing row.
    TPngImage partial = Solid(2, 2, 0x00000000);
    BlendRows(partial, from, Solid(2, 1, 0x64646464), 2, 2, 255);
    EXPECT_EQ(partial.Pixel(0, 0), 0x64646464u);
    EXPECT_EQ(partial.Pixel(0, 1), 0x00000000u);
    // A picture without alpha: the colour pass runs, the alpha rows are skipped.
    TPngImage opaque(2, 2, false);
    opaque.Fill(0xFF646464);
    TPngImage keepsAlpha = Solid(2, 2, 0x11000000);
    BlendRows(keepsAlpha, from, opaque, 2, 2, 255);
    EXPECT_EQ(keepsAlpha.Pixel(1, 1), 0x11646464u);
}

TEST(ImageButtonLogic, StretchRepeatsOneColumnBetweenTheEdges) {
    const TPngImage source = Columns(40, 3);
    const TPngImage wide = StretchColumns(source, 100, 10);
    ASSERT_EQ(wide.Width(), 100);
    ASSERT_EQ(wide.Height(), 3);
    for (int x = 0; x < 100; ++x) {
        const int from = x < 10 ? x : x < 90 ? 10 : x - 60;
        for (int y = 0; y < 3; ++y)
            ASSERT_EQ(wide.Pixel(x, y), source.Pixel(from, y)) << "column " << x;
    }
    EXPECT_TRUE(SamePixels(StretchColumns(wide, 100, 25), wide)) << "widening again to the same width";
    // Narrower than both edges: the right edge overwrites part of the left one.
    const TPngImage narrow = StretchColumns(source, 12, 10);
    EXPECT_EQ(narrow.Pixel(1, 0), source.Pixel(1, 0));
    EXPECT_EQ(narrow.Pixel(2, 0), source.Pixel(30, 0));
    EXPECT_EQ(narrow.Pixel(11, 0), source.Pixel(39, 0));
}

TEST(ImageButtonLogic, FadeFrames) {
    const auto fade = FadeAlphas(0, 64, 4, false);
    ASSERT_EQ(fade.size(), 65u);
    EXPECT_EQ(fade[1], 4);
    EXPECT_EQ(fade[63], 252);
    EXPECT_EQ(fade[64], 255);
    const auto quick = FadeAlphas(0, 64, 4, true);
    ASSERT_EQ(quick.size(), 33u);
    EXPECT_EQ(quick[31], 248);
    EXPECT_EQ(quick[32], 255);
    EXPECT_TRUE(FadeAlphas(5, 4, 4, false).empty());
    EXPECT_EQ(FadeAlphas(-1, -1, 4, false), std::vector<uint8_t>{252}) << "low 8 bits, no clamp below 0";
}

namespace {

class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.SetClientSize(300, 200);
        form.SetColor(RGB(10, 20, 30));
        button = new TZvVclImageButton(&form);
        button->SetParent(&form);
        button->SetTransparent(true);
        button->SetEnableAnimation(false);
        button->SetBounds(10, 10, 40, 20);
        SetPictures(40, 20);
        button->OnClick = [this](TObject*) { events.push_back(L"click " + Face()); };
        button->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            events.push_back(std::wstring(b == TMouseButton::mbLeft ? L"down " : L"rdown ") + Face());
        };
        button->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
            events.push_back(L"up " + Face());
        };
    }

    void SetPictures(int width, int height) {
        TPicture picture;
        picture.Assign(Solid(width, height, kMouseOn));
        button->PicMouseOn().Assign(picture);
        picture.Assign(Solid(width, height, kMouseDown));
        button->PicMouseDown().Assign(picture);
        picture.Assign(Solid(width, height, kDisabled));
        button->SetPicDisabled(picture);
        picture.Assign(Solid(width, height, kNormal));
        button->SetPicNormal(picture);
    }

    // Which state picture the face shows, read at a corner away from any caption.
    std::wstring Face() {
        const TPngImage* face = button->Picture().Graphic();
        if (face == nullptr)
            return L"none";
        switch (face->Pixel(face->Width() - 1, face->Height() - 1)) {
        case kNormal:
            return L"normal";
        case kMouseOn:
            return L"mouse-on";
        case kMouseDown:
            return L"mouse-down";
        case kDisabled:
            return L"disabled";
        default:
            return L"other";
        }
    }

    LRESULT Mouse(UINT message, WPARAM keys, int x, int y) {
        return SendMessageW(form.Handle(), message, keys, MAKELPARAM(x, y));
    }

    TForm form{nullptr};
    TZvVclImageButton* button = nullptr;
    std::vector<std::wstring> events;
};

} // namespace

TEST_F(ImageButtonTest, InitialValues) {
    TZvVclImageButton fresh(nullptr);
    EXPECT_TRUE(fresh.PicNormal().Empty());
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_FALSE(fresh.NeedStretch());
    EXPECT_EQ(fresh.CaptionLeft(), 40);
    EXPECT_EQ(fresh.CaptionTop(), 8);
    EXPECT_EQ(fresh.PicSmallPosLeft(), 10);
    EXPECT_EQ(fresh.PicSmallPosTop(), 7);
    EXPECT_EQ(fresh.AnimationStart(), 0);
    EXPECT_EQ(fresh.AnimationEnd(), 64);
    EXPECT_EQ(fresh.AnimationParam(), 4);
    EXPECT_TRUE(fresh.EnableAnimation());
    EXPECT_EQ(fresh.CaptionAlign(), taCustom);
    EXPECT_EQ(fresh.Cursor(), crHandPoint);
    EXPECT_TRUE(fresh.AutoSize());
    EXPECT_EQ(fresh.StretchEdge(), 1);
    EXPECT_FALSE(fresh.FadeArmed());
    EXPECT_FALSE(fresh.ClickPending());
    EXPECT_EQ(fresh.Font().Name(), L"Tahoma");
    EXPECT_EQ(fresh.Font().Height(), -11);
    EXPECT_EQ(fresh.Font().Style(), fsBold);
    EXPECT_EQ(fresh.Font().Color(), clBlack);
    EXPECT_EQ(fresh.Font().Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(fresh.FontDisable().Color(), clGray);
    EXPECT_EQ(fresh.FontDisable().Style(), fsBold);
}

TEST_F(ImageButtonTest, LeftClickRaisesOnClickOnceAfterTheNormalFace) {
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_EQ(Face(), L"mouse-on");
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 20, 15);
    Mouse(WM_LBUTTONUP, 0, 20, 15);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"down mouse-down", L"click normal", L"up normal"}));
    Mouse(WM_MOUSEMOVE, 0, 21, 16);
    EXPECT_EQ(Face(), L"normal") << "the normal face stays under the resting pointer";
    EXPECT_FALSE(button->ClickPending());
}

TEST_F(ImageButtonTest, PressOnTheButtonAndReleaseOutside) {
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 20, 15);
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, 200, 150);
    EXPECT_EQ(Face(), L"normal") << "the pointer left while pressed";
    Mouse(WM_LBUTTONUP, 0, 200, 150);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"down mouse-down", L"up mouse-on"}));
    EXPECT_EQ(Face(), L"mouse-on");
}

TEST_F(ImageButtonTest, RightButtonShowsTheMouseDownFaceButNeverClicks) {
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    Mouse(WM_RBUTTONDOWN, MK_RBUTTON, 20, 15);
    Mouse(WM_RBUTTONUP, 0, 20, 15);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"rdown mouse-down", L"up mouse-on"}));
}

TEST_F(ImageButtonTest, DisabledIgnoresInputAndLeavesTheArrowCursor) {
    // What lies beneath the button (a page that drags the window) never hears its presses.
    auto* beneath = new TImage(&form);
    beneath->SetParent(&form);
    beneath->SetBounds(0, 0, 100, 100);
    beneath->SendToBack();
    beneath->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        events.push_back(L"beneath");
    };
    button->SetEnabled(false);
    EXPECT_EQ(Face(), L"disabled");
    std::vector<std::wstring> entered;
    button->OnMouseEnter = [&](TObject*) { entered.push_back(L"enter"); };
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_EQ(button->Cursor(), crDefault);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 20, 15);
    Mouse(WM_LBUTTONUP, 0, 20, 15);
    Mouse(WM_RBUTTONDOWN, MK_RBUTTON, 20, 15);
    Mouse(WM_RBUTTONUP, 0, 20, 15);
    Mouse(WM_MOUSEMOVE, 0, 200, 150);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(entered.empty()) << "the enter is not passed on";
    EXPECT_EQ(Face(), L"disabled");
    EXPECT_FALSE(button->TControl::Enabled()) << "one enabled flag, the control's own";

    button->SetEnabled(true);
    EXPECT_EQ(Face(), L"normal");
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_EQ(button->Cursor(), crDefault) << "the arrow stays until Cursor is written";
    EXPECT_EQ(entered.size(), 1u);
}

TEST_F(ImageButtonTest, DisabledWithoutAPictureShowsThePlainNormalPicture) {
    button->SetCaption(L"WWWW");
    button->Font().SetColor(clWhite);
    button->SetCaptionLeft(2);
    button->SetCaptionTop(2);
    button->SetPicDisabled(TPicture{});
    button->SetEnabled(false);
    EXPECT_TRUE(SamePixels(*button->Picture().Graphic(), *button->PicNormal().Graphic())) << "no caption";
    button->SetEnabled(true);
    EXPECT_FALSE(SamePixels(*button->Picture().Graphic(), *button->PicNormal().Graphic())) << "caption drawn";
}

TEST_F(ImageButtonTest, CentredCaptionLiesWithinItsMeasuredBox) {
    form.SetClientSize(400, 200);
    button->SetBounds(10, 10, 162, 79);
    SetPictures(162, 79);
    button->Font().SetColor(clWhite);
    button->Font().SetHeight(-22);
    button->Font().SetStyle(0);
    button->SetCaptionAlign(taCenter);
    button->SetCaptionLeft(0);
    button->SetCaptionTop(-10);
    button->SetCaption(L"Install now");

    TFont font;
    font.Assign(button->Font());
    const SIZE extent = MeasureLabelText(font, L"Install now");
    const POINT at = CaptionPosition(taCenter, 162, 79, extent.cx, extent.cy, 0, -10, false);
    const TPngImage& face = *button->Picture().Graphic();
    RECT ink = {1000, 1000, -1, -1};
    for (int y = 0; y < face.Height(); ++y)
        for (int x = 0; x < face.Width(); ++x)
            if (face.Pixel(x, y) != kNormal) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    ASSERT_LT(ink.left, ink.right) << "the caption was drawn";
    EXPECT_GE(ink.left, at.x);
    EXPECT_GE(ink.top, at.y);
    EXPECT_LE(ink.right, at.x + extent.cx);
    EXPECT_LE(ink.bottom, at.y + extent.cy);
    EXPECT_LT(ink.left, at.x + 4) << "starts at the computed point";

    // A caption wider than the button is cut at both edges of the picture.
    button->SetCaption(L"WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    int leftInk = 0, rightInk = 0;
    for (int y = 0; y < 79; ++y) {
        leftInk += button->Picture().Graphic()->Pixel(0, y) != kNormal;
        rightInk += button->Picture().Graphic()->Pixel(161, y) != kNormal;
    }
    EXPECT_GT(leftInk, 0);
    EXPECT_GT(rightInk, 0);
    EXPECT_EQ(button->Picture().Width(), 162);
}

TEST_F(ImageButtonTest, CaptionAndSmallPictureDoNotShowOverTransparentPixels) {
    TPngImage half = Solid(40, 20, kNormal);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            half.SetPixel(x, y, 0x00000000); // right half fully transparent
    TPicture picture;
    picture.Assign(half);
    button->SetPicNormal(picture);
    picture.Assign(Solid(30, 6, 0xFFFFFFFF));
    button->SetPicSmallPosLeft(5);
    button->SetPicSmallPosTop(2);
    button->SetPicSmallNormal(picture);
    button->Font().SetColor(clWhite);
    button->SetCaptionLeft(0);
    button->SetCaptionTop(8);
    button->SetCaption(L"WWWWWWWWWW");

    EXPECT_EQ(form.ComposedPixel(10 + 10, 10 + 4), RGB(255, 255, 255)) << "small picture over opaque pixels";
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(form.ComposedPixel(10 + x, 10 + y), RGB(10, 20, 30)) << x << "," << y;
    EXPECT_EQ(button->Picture().Graphic()->AlphaScanline(4)[30], 0) << "alpha keeps the state picture's";
}

TEST_F(ImageButtonTest, WritesRedrawTheNormalFaceOrNothing) {
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    ASSERT_EQ(Face(), L"mouse-on");
    button->SetCaption(L"x");
    EXPECT_EQ(Face(), L"normal") << "writing Caption under the pointer draws the normal face";

    int compositions = 0;
    form.OnComposed = [&] { ++compositions; };
    TPicture other;
    other.Assign(Solid(40, 20, 0xFF0000FF));
    button->PicMouseOn().Assign(other);
    button->SetPicMouseDown(other);
    button->SetAnimationEnd(10);
    EXPECT_EQ(compositions, 0) << "copying into PicMouseOn draws nothing";
    EXPECT_EQ(Face(), L"normal");
    Mouse(WM_MOUSEMOVE, 0, 200, 150);
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_EQ(button->Picture().Graphic()->Pixel(39, 19), 0xFF0000FFu) << "the next entry shows it";
    compositions = 0;
    button->SetCaptionTop(3);
    EXPECT_EQ(compositions, 1) << "a drawing property redraws once, at once";
}

TEST_F(ImageButtonTest, CopyingIntoPicNormalResizesAndTurnsAutoSizeOff) {
    auto* small = new TZvVclImageButton(&form);
    small->SetParent(&form);
    small->SetBounds(100, 100, 10, 10);
    ASSERT_TRUE(small->AutoSize());
    TPicture picture;
    picture.Assign(Solid(94, 34, kNormal));
    small->PicNormal().Assign(picture);
    EXPECT_EQ(small->Width(), 94);
    EXPECT_EQ(small->Height(), 34);
    EXPECT_FALSE(small->AutoSize());
    // Another button's pictures copied picture by picture, as the dialog does.
    auto* copy = new TZvVclImageButton(&form);
    copy->PicNormal().Assign(small->PicNormal());
    EXPECT_EQ(copy->Width(), 94);
    EXPECT_TRUE(SamePixels(*copy->Picture().Graphic(), *small->PicNormal().Graphic()));
}

TEST_F(ImageButtonTest, StretchOnBoundsChange) {
    TPicture picture;
    picture.Assign(Columns(40, 20));
    button->PicMouseOn().Assign(picture);
    button->SetPicNormal(picture);
    button->SetNeedStretch(true);
    EXPECT_EQ(button->PicNormal().Width(), 40) << "takes effect at the next change of bounds";
    button->SetWidth(100);
    EXPECT_EQ(button->StretchEdge(), 10);
    ASSERT_EQ(button->PicNormal().Width(), 100);
    EXPECT_EQ(button->Width(), 100);
    const TPngImage expected = StretchColumns(Columns(40, 20), 100, 10);
    EXPECT_TRUE(SamePixels(*button->PicNormal().Graphic(), expected));
    EXPECT_TRUE(SamePixels(*button->PicMouseOn().Graphic(), expected));
    EXPECT_EQ(button->PicDisabled().Width(), 100);
    button->SetLeft(30);
    EXPECT_EQ(button->StretchEdge(), 25);
    EXPECT_TRUE(SamePixels(*button->PicNormal().Graphic(), expected)) << "moving changes no picture";
    EXPECT_TRUE(SamePixels(*button->PicMouseOn().Graphic(), expected));
}

TEST_F(ImageButtonTest, FadeFramesOnceArmed) {
    button->SetEnableAnimation(true);
    std::vector<int> frames;
    form.OnComposed = [&] { frames.push_back(GetRValue(form.ComposedPixel(10 + 39, 10 + 19))); };
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_TRUE(button->FadeArmed());
    ASSERT_EQ(frames.size(), 65u) << "the entry's own drawing already fades";
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[1], 4);
    EXPECT_EQ(frames[63], 252);
    EXPECT_EQ(frames[64], 255);

    frames.clear();
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 20, 15);
    EXPECT_EQ(frames.size(), 65u);
    frames.clear();
    std::vector<size_t> framesAtClick;
    button->OnClick = [&](TObject*) { framesAtClick.push_back(frames.size()); };
    Mouse(WM_LBUTTONUP, 0, 20, 15);
    EXPECT_EQ(framesAtClick, std::vector<size_t>{33}) << "the quick fade of a click";
    EXPECT_EQ(frames.size(), 33u + 65u);

    button->SetEnableAnimation(false);
    EXPECT_FALSE(button->FadeArmed());
    button->SetEnableAnimation(true);
    EXPECT_FALSE(button->FadeArmed()) << "only an entry arms it";
    frames.clear();
    button->SetCaption(L"y");
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(ImageButtonTest, EmptyFadeLeavesThePlainNormalPicture) {
    button->SetEnableAnimation(true);
    button->SetAnimationEnd(-1);
    button->Font().SetColor(clWhite);
    button->SetCaptionLeft(2);
    button->SetCaptionTop(2);
    button->SetCaption(L"WWWW");
    EXPECT_FALSE(SamePixels(*button->Picture().Graphic(), *button->PicNormal().Graphic()));
    int compositions = 0;
    form.OnComposed = [&] { ++compositions; };
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_EQ(compositions, 0);
    EXPECT_TRUE(SamePixels(*button->Picture().Graphic(), *button->PicNormal().Graphic()))
        << "no frame: the face stays the plain normal picture, without caption";
}

TEST_F(ImageButtonTest, EmptyNormalPictureClearsTheFace) {
    button->SetPicNormal(TPicture{});
    EXPECT_TRUE(button->Picture().Empty());
    Mouse(WM_MOUSEMOVE, 0, 20, 15);
    EXPECT_TRUE(button->Picture().Empty());
}
