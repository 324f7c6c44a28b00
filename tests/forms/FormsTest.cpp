// The form library in real windows of the test's own thread: pictures decoded by WIC, the
// composed back buffer, mouse routing, labels measured by GDI, closing and the modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PixelCompare.h"
#include "PngFile.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "forms/Canvas.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "forms/TextFit.h"

namespace {

LRESULT Mouse(TForm& form, UINT message, WPARAM keys, int x, int y) {
    return SendMessageW(form.Handle(), message, keys, MAKELPARAM(x, y));
}

TPngImage Solid(int width, int height, uint32_t argb) {
    TPngImage image(width, height, true);
    image.Fill(argb);
    return image;
}

class Recorder {
public:
    void Attach(TControl& control, const std::wstring& name) {
        control.OnMouseEnter = [this, name](TObject*) { events.push_back(name + L" enter"); };
        control.OnMouseLeave = [this, name](TObject*) { events.push_back(name + L" leave"); };
        control.OnClick = [this, name](TObject*) { events.push_back(name + L" click"); };
        control.OnMouseDown = [this, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
            events.push_back(name + L" down" + ButtonName(b) + L" " + std::to_wstring(x) + L"," +
                             std::to_wstring(y));
        };
        control.OnMouseUp = [this, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
            events.push_back(name + L" up" + ButtonName(b) + L" " + std::to_wstring(x) + L"," +
                             std::to_wstring(y));
        };
    }
    std::vector<std::wstring> events;

private:
    static std::wstring ButtonName(TMouseButton b) {
        return b == TMouseButton::mbLeft ? L"L" : b == TMouseButton::mbRight ? L"R" : L"M";
    }
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application.OnException = [this](const std::wstring& message) { errors.push_back(message); };
    }
    void TearDown() override { Application.OnException = nullptr; }
    std::vector<std::wstring> errors;
};

} // namespace

TEST_F(FormsTest, PngPicturesDecodeIntoColourRowsAndSeparateAlphaRows) {
    TempFolder folder;
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00FFFFFF,
                                          0xFF000000, 0x01020304, 0xFFFEFDFC};
    WriteBytes(folder / L"rgba.png", png_fixture::Encode(3, 2, pixels, true));
    WriteBytes(folder / L"rgb.png", png_fixture::Encode(3, 2, pixels, false));

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.LoadFromFile(folder / L"rgba.png");
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    const TPngImage& rgba = *picture.Graphic();
    ASSERT_TRUE(rgba.HasAlpha());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rgba.Pixel(i % 3, i / 3), pixels[i]) << i;
    // Row layout: blue, green, red bytes; alpha in its own row.
    EXPECT_EQ(rgba.Scanline(0)[0], 0x30);
    EXPECT_EQ(rgba.Scanline(0)[2], 0x10);
    EXPECT_EQ(rgba.AlphaScanline(0)[1], 0x80);

    TPngImage rgb;
    rgb.LoadFromFile(folder / L"rgb.png");
    EXPECT_FALSE(rgb.HasAlpha());
    EXPECT_EQ(rgb.AlphaScanline(0), nullptr);
    EXPECT_EQ(rgb.Pixel(1, 0), 0xFF405060u);

    TPicture copy;
    copy.Assign(picture);
    EXPECT_EQ(copy.Graphic()->Pixel(2, 1), pixels[5]);
    copy.Graphic()->SetPixel(0, 0, 0);
    EXPECT_EQ(picture.Graphic()->Pixel(0, 0), pixels[0]) << "a copy owns its own pixels";
    picture.Assign(TPicture{});
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(changes, 2);

    EXPECT_THROW(picture.LoadFromFile(folder / L"missing.png"), SetupError);
    WriteBytes(folder / L"bad.png", "not a picture");
    EXPECT_THROW(picture.LoadFromFile(folder / L"bad.png"), SetupError);
}

TEST_F(FormsTest, ResizingAPictureKeepsTheTopLeftAndFillsNewAlphaOpaque) {
    TPngImage image = Solid(2, 2, 0x40112233);
    image.SetSize(3, 1);
    EXPECT_EQ(image.Pixel(1, 0), 0x40112233u);
    EXPECT_EQ(image.Pixel(2, 0), 0xFF000000u);
}

TEST_F(FormsTest, ComposesBackgroundPicturesAndPagesIntoOneBuffer) {
    TForm form(nullptr);
    form.SetClientSize(100, 60);
    form.SetColor(RGB(10, 20, 30));
    auto* background = new TImage(&form);
    background->SetParent(&form);
    background->SetAutoSize(true);
    background->Picture().Assign(Solid(100, 60, 0xFF0000FF)); // blue
    EXPECT_EQ(background->Width(), 100) << "AutoSize takes the picture's size";
    auto* half = new TImage(&form);
    half->SetParent(&form);
    half->SetBounds(10, 10, 20, 20);
    half->Picture().Assign(Solid(20, 20, 0x80FF0000)); // red at half alpha

    auto* behind = new TImagePanel(&form);
    behind->SetParent(&form);
    behind->SetBounds(50, 0, 50, 60);
    auto* behindPicture = new TImage(&form);
    behindPicture->SetParent(behind);
    behindPicture->SetBounds(0, 0, 50, 60);
    behindPicture->Picture().Assign(Solid(50, 60, 0xFF00FF00)); // green, on the page behind
    auto* front = new TImagePanel(&form);
    front->SetParent(&form);
    front->SetBounds(50, 0, 50, 60);
    auto* small = new TImage(&form);
    small->SetParent(front);
    small->SetBounds(5, 5, 4, 4);
    small->Picture().Assign(Solid(4, 4, 0xFFFFFFFF));

    EXPECT_EQ(form.ComposedPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(form.ComposedPixel(15, 15), RGB(128, 0, 127)) << "half alpha over the background";
    EXPECT_EQ(form.ComposedPixel(70, 30), RGB(0, 0, 255)) << "the front page shows the form's pictures";
    EXPECT_EQ(form.ComposedPixel(56, 6), RGB(255, 255, 255));

    front->Hide();
    EXPECT_EQ(form.ComposedPixel(70, 30), RGB(0, 255, 0));
    front->Show();
    behind->BringToFront();
    EXPECT_EQ(form.ComposedPixel(56, 6), RGB(0, 255, 0)) << "the page in front covers the one behind";

    // Windowed pages lie above the form's windowless controls whatever the order.
    half->BringToFront();
    half->SetLeft(45);
    EXPECT_EQ(form.ComposedPixel(47, 15), RGB(128, 0, 127));
    EXPECT_EQ(form.ComposedPixel(52, 15), RGB(0, 255, 0));

    int compositions = 0;
    form.OnComposed = [&] { ++compositions; };
    form.Repaint();
    EXPECT_EQ(compositions, 1);
    (void)form.ComposedPixel(0, 0);
    EXPECT_EQ(compositions, 1) << "nothing changed since";
    EXPECT_EQ(SendMessageW(form.Handle(), WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(FormsTest, MouseInputFollowsTheVclRules) {
    TForm form(nullptr);
    form.SetClientSize(200, 100);
    auto* a = new TImage(&form);
    a->SetParent(&form);
    a->SetBounds(10, 10, 50, 50);
    auto* b = new TImage(&form);
    b->SetParent(&form);
    b->SetBounds(100, 10, 50, 50);
    Recorder log;
    log.Attach(*a, L"a");
    log.Attach(*b, L"b");

    Mouse(form, WM_MOUSEMOVE, 0, 20, 20);
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 20, 21);
    EXPECT_EQ(form.CaptureControl(), a);
    EXPECT_EQ(GetCapture(), form.Handle());
    Mouse(form, WM_LBUTTONUP, 0, 22, 23);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(log.events,
              (std::vector<std::wstring>{L"a enter", L"a downL 10,11", L"a click", L"a upL 12,13"}));

    // Press on a, move over b and release there: only a hears its leave and there is no click.
    log.events.clear();
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    Mouse(form, WM_MOUSEMOVE, MK_LBUTTON, 120, 20);
    Mouse(form, WM_LBUTTONUP, 0, 120, 20);
    EXPECT_EQ(log.events, (std::vector<std::wstring>{L"a downL 10,10", L"a leave", L"a upL 110,10"}));
    EXPECT_EQ(form.MouseControl(), b) << "b is under the pointer but, as in the VCL, was not entered";

    // Right button: down and up, never a click.
    log.events.clear();
    Mouse(form, WM_RBUTTONDOWN, MK_RBUTTON, 120, 20);
    Mouse(form, WM_RBUTTONUP, 0, 120, 20);
    EXPECT_EQ(log.events, (std::vector<std::wstring>{L"b downR 20,10", L"b upR 20,10"}));

    // Losing the capture (as a drag does) forgets the press.
    log.events.clear();
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 120, 20);
    ReleaseCapture();
    EXPECT_EQ(form.CaptureControl(), nullptr);
    Mouse(form, WM_LBUTTONUP, 0, 120, 20);
    EXPECT_EQ(log.events, (std::vector<std::wstring>{L"b downL 20,10", L"b upL 20,10"}));

    // A disabled control gets no input but still counts for enter and leave.
    log.events.clear();
    b->SetEnabled(false);
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 120, 20);
    Mouse(form, WM_LBUTTONUP, 0, 120, 20);
    Mouse(form, WM_MOUSEMOVE, 0, 20, 20);
    EXPECT_EQ(log.events, (std::vector<std::wstring>{L"b leave", L"a enter"}));

    SendMessageW(form.Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(log.events.back(), L"a leave");
    EXPECT_EQ(form.MouseControl(), nullptr);

    // A double click gives the second press as a double click, and its release no click.
    log.events.clear();
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    Mouse(form, WM_LBUTTONUP, 0, 20, 20);
    Mouse(form, WM_LBUTTONDBLCLK, MK_LBUTTON, 20, 20);
    Mouse(form, WM_LBUTTONUP, 0, 20, 20);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), L"a click"), 1);
}

TEST_F(FormsTest, AControlDestroyedInItsHandlerIsForgotten) {
    TForm form(nullptr);
    form.SetClientSize(100, 100);
    auto* a = new TImage(&form);
    a->SetParent(&form);
    a->SetBounds(0, 0, 50, 50);
    a->OnClick = [&](TObject*) { delete a; };
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    Mouse(form, WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(form.Controls().size(), 0u);
    EXPECT_EQ(form.MouseControl(), nullptr);
    EXPECT_EQ(form.CaptureControl(), nullptr);
}

// The windows' click handlers process pending messages; a mouse message dispatched in there
// must not cost the clicked control the MouseUp of its own release.
TEST_F(FormsTest, AClickHandlerThatProcessesMessagesStillGetsItsMouseUp) {
    TForm form(nullptr);
    form.SetClientSize(100, 100);
    auto* a = new TImage(&form);
    a->SetParent(&form);
    a->SetBounds(0, 0, 50, 50);
    Recorder log;
    log.Attach(*a, L"a");
    a->OnClick = [&](TObject*) {
        log.events.push_back(L"a click");
        PostMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
        Application.ProcessMessages();
    };
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    Mouse(form, WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(log.events, (std::vector<std::wstring>{L"a enter", L"a downL 5,5", L"a click", L"a upL 5,5"}));

    // A control destroyed by the inner dispatch is not called afterwards by the outer one.
    auto* b = new TImage(&form);
    b->SetParent(&form);
    b->SetBounds(50, 50, 50, 50);
    b->OnMouseMove = [&](TObject*, TShiftState, int, int) { delete a; };
    a->OnClick = [&](TObject*) {
        PostMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
        Application.ProcessMessages();
    };
    a->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ADD_FAILURE() << "a was destroyed"; };
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    Mouse(form, WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(form.Controls().size(), 1u);
}

TEST_F(FormsTest, LabelsOfAFormNeverShownKeepTheirBounds) {
    for (const bool neverShown : {false, true}) {
        TForm form(nullptr);
        form.SetNeverShown(neverShown);
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        label->SetBounds(3, 4, 5, 6);
        label->Font().SetHeight(-20);
        label->SetCaption(L"Read and Accept");
        EXPECT_EQ(label->Width() == 5 && label->Height() == 6, neverShown) << neverShown;
    }
}

TEST_F(FormsTest, LabelsSizeThemselvesToTheirTextAsGdiMeasuresIt) {
    TForm form(nullptr);
    form.SetClientSize(300, 50);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->Font().SetName(L"Tahoma");
    label->Font().SetHeight(-20);
    label->SetCaption(L"Read && Accept");

    TFont font;
    font.SetHeight(-20);
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    ScopedSelect selected(dc.get(), font.Handle());
    SIZE extent;
    GetTextExtentPoint32W(dc.get(), L"Read & Accept", 13, &extent);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc.get(), &metrics);
    EXPECT_EQ(label->Width(), extent.cx) << "&& shows as one &";
    EXPECT_EQ(label->Height(), metrics.tmHeight);

    label->SetCaption(L"");
    GetTextExtentPoint32W(dc.get(), L" ", 1, &extent);
    EXPECT_EQ(label->Width(), extent.cx) << "an empty caption measures as one space";

    // A right-aligned label keeps its right edge when its text grows.
    label->SetAlignment(TAlignment::taRightJustify);
    label->SetCaption(L"1%");
    const int right = label->Left() + label->Width();
    label->SetCaption(L"100%");
    EXPECT_EQ(label->Left() + label->Width(), right);

    // Drawn in its colour, transparently.
    label->SetAlignment(TAlignment::taLeftJustify);
    label->SetTransparent(true);
    label->SetLeft(0);
    label->Font().SetColor(RGB(255, 0, 0));
    label->SetCaption(L"WWWW");
    form.SetColor(RGB(0, 0, 255));
    int red = 0, background = 0;
    for (int y = 0; y < label->Height(); ++y)
        for (int x = 0; x < label->Width(); ++x) {
            const COLORREF p = form.ComposedPixel(x, y);
            red += p == RGB(255, 0, 0);
            background += p == RGB(0, 0, 255);
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(background, 20);
}

namespace {

// The pixels of a text drawn white on black without any clipping, as a label draws it.
int UnclippedInk(const std::wstring& face, int height, const std::wstring& text) {
    TFont font;
    font.SetName(face);
    font.SetHeight(height);
    TBitmapSurface surface(800, 160, 24);
    ScopedSelect selected(surface.Dc(), font.Handle());
    SetTextColor(surface.Dc(), RGB(255, 255, 255));
    SetBkMode(surface.Dc(), TRANSPARENT);
    RECT rect = {100, 50, 700, 110};
    DrawTextW(surface.Dc(), text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP);
    GdiFlush();
    int ink = 0;
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            ink += surface.PixelAt(x, y) != RGB(0, 0, 0);
    return ink;
}

} // namespace

// A label that fits its caption into its box draws a caption that fits exactly as before, and
// any other one whole: every pixel of the text it draws, drawn without clipping, shows in the box.
TEST_F(FormsTest, ALabelFitsItsCaptionIntoItsBoxWithoutCuttingAGlyph) {
    enum class Look { AsDesigned, Fitted, Either };
    struct Case {
        const char* name;
        SIZE box;
        int fontHeight;
        std::wstring text;
        Look look;
        bool shortened;
    };
    const std::wstring longText =
        L"Welcome to Pebble Clock, the clock for every desk in the office and at home";
    const Case cases[] = {
        {"fits", {200, 28}, -20, L"Install guide", Look::AsDesigned, false},
        {"wider than its box: a smaller font",
         {200, 28},
         -20,
         L"Welcome to Pebble Clock",
         Look::Fitted,
         false},
        {"too wide even at the smallest height: shortened", {200, 28}, -20, longText, Look::Fitted, true},
        {"descenders below a short box: moved up", {200, 22}, -20, L"Setup guide", Look::Fitted, false},
        {"lower than the line: a smaller font", {200, 14}, -20, L"Setup guide", Look::Fitted, false},
        {"empty", {200, 28}, -20, L"", Look::AsDesigned, false},
        // On a Chinese Windows the face linked in for these glyphs reaches above the Tahoma cell.
        {"Chinese in a Tahoma line: whole glyphs on every code page",
         {560, 26},
         -22,
         L"卸载完成",
         Look::Either,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetClientSize(620, 60);
        form.SetColor(RGB(0, 0, 0));
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        label->SetAutoSize(false);
        label->SetBounds(30, 10, c.box.cx, c.box.cy);
        label->SetTransparent(true);
        label->SetAlignment(TAlignment::taCenter);
        label->Font().SetName(L"Tahoma");
        label->Font().SetHeight(c.fontHeight);
        label->Font().SetColor(RGB(255, 255, 255));
        label->SetCaption(c.text);
        const auto composed = [&] {
            std::vector<COLORREF> pixels;
            form.Repaint();
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 620; ++x)
                    pixels.push_back(form.ComposedPixel(x, y));
            return pixels;
        };
        const std::vector<COLORREF> unfitted = composed();
        label->SetFitToBox(true);
        const std::vector<COLORREF> fitted = composed();
        const LabelFit fit = label->CurrentFit();
        if (c.look != Look::Either) {
            EXPECT_EQ(fit.AsDesigned, c.look == Look::AsDesigned);
        }
        EXPECT_EQ(fit.Shortened, c.shortened);
        EXPECT_EQ(fitted == unfitted, fit.AsDesigned) << "a caption that fits is drawn as before";
        if (c.shortened) {
            EXPECT_EQ(fit.FontHeight, -kMinimumFitHeight);
            EXPECT_EQ(fit.Text.substr(fit.Text.size() - 3), L"...");
            EXPECT_GT(fit.Text.size(), 10u);
        } else {
            EXPECT_EQ(fit.Text, c.text);
            EXPECT_GE(fit.FontHeight, c.fontHeight);
        }
        const int ink = static_cast<int>(
            std::count_if(fitted.begin(), fitted.end(), [](COLORREF p) { return p != RGB(0, 0, 0); }));
        EXPECT_EQ(ink, UnclippedInk(L"Tahoma", fit.FontHeight, fit.Text)) << "no pixel of the text is cut";
        if (!fit.AsDesigned && !c.text.empty()) {
            EXPECT_LT(
                std::count_if(unfitted.begin(), unfitted.end(), [](COLORREF p) { return p != RGB(0, 0, 0); }),
                UnclippedInk(L"Tahoma", c.fontHeight, c.text))
                << "without fitting the same caption is cut";
        }
    }
}

namespace {

class TestForm : public TForm {
public:
    using TForm::TForm;
    TCloseAction answer = TCloseAction::caHide;
    bool resizable = false;
    std::vector<std::wstring> calls;
    std::function<void()> onShow;
    std::function<void(UINT, WPARAM)> onMessage;

protected:
    void FormCreate() override { calls.push_back(L"create"); }
    void FormShow() override {
        calls.push_back(L"show");
        if (onShow)
            onShow();
    }
    void FormClose(TCloseAction& action) override {
        calls.push_back(L"close");
        action = answer;
    }
    bool FormCanResize(int&, int&) override { return resizable; }
    void AfterMonitorDpiChanged(int oldDpi, int newDpi) override {
        calls.push_back(L"dpi " + std::to_wstring(oldDpi) + L"->" + std::to_wstring(newDpi));
    }
    bool WindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        if (message < WM_USER)
            return false;
        if (onMessage)
            onMessage(message, wParam);
        return true;
    }
};

} // namespace

TEST_F(FormsTest, FormsKeepTheirSizeShowCloseAndReportErrors) {
    auto form = CreateOwnedForm<TestForm>(nullptr);
    EXPECT_EQ(form->calls, (std::vector<std::wstring>{L"create"}));
    form->SetClientSize(618, 399); // refused once created
    EXPECT_EQ(form->Width(), 0);

    auto window = std::make_unique<TestForm>(nullptr);
    window->SetClientSize(618, 399);
    window->DoCreate();
    SetWindowPos(window->Handle(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    RECT rect;
    GetClientRect(window->Handle(), &rect);
    EXPECT_EQ(rect.right, 618);
    EXPECT_EQ(rect.bottom, 399);

    window->SetPosition(TPosition::poDesktopCenter);
    window->Show();
    EXPECT_TRUE(IsWindowVisible(window->Handle()));
    EXPECT_EQ(window->calls.back(), L"show");
    const int desktopWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    EXPECT_EQ(window->Left(), GetSystemMetrics(SM_XVIRTUALSCREEN) + (desktopWidth - 618) / 2);

    window->answer = TCloseAction::caNone;
    SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(window->Visible()) << "caNone refuses the close";
    window->answer = TCloseAction::caHide;
    window->Close();
    EXPECT_FALSE(IsWindowVisible(window->Handle()));

    // An error that leaves a handler goes to the error display; the handler ends there.
    window->onMessage = [](UINT, WPARAM) { throw TestFailure(L"cannot write"); };
    SendMessageW(window->Handle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(errors, (std::vector<std::wstring>{L"cannot write"}));
}

TEST_F(FormsTest, ModalLoopKeepsDispatchingPostedMessagesToTheMainWindow) {
    TestForm main(nullptr);
    main.SetClientSize(300, 200);
    main.DoCreate();
    main.Show();
    std::vector<WPARAM> received;
    main.onMessage = [&](UINT, WPARAM w) { received.push_back(w); };

    auto dialog = CreateOwnedForm<TestForm>(&main);
    dialog->resizable = true;
    dialog->SetClientSize(100, 50);
    dialog->SetPosition(TPosition::poOwnerFormCenter);
    dialog->onShow = [&] {
        EXPECT_FALSE(IsWindowEnabled(main.Handle())) << "the owner is disabled while the dialog runs";
        PostMessageW(main.Handle(), WM_USER + 247, 0, 5);
        PostMessageW(main.Handle(), WM_USER + 247, 1, 0);
        PostMessageW(dialog->Handle(), WM_USER + 9, 0, 0);
    };
    dialog->onMessage = [&](UINT message, WPARAM) {
        if (message == WM_USER + 9)
            dialog->SetModalResult(mrOk);
    };
    dialog->answer = TCloseAction::caHide;
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(received, (std::vector<WPARAM>{0, 1}));
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(dialog->Left(), main.Left() + (300 - 100) / 2);

    // Close on a modal form ends the loop with mrCancel.
    dialog->onShow = [&] { PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    dialog.reset();
    EXPECT_TRUE(main.Components().empty()) << "a freed dialog leaves its owner";
}

TEST_F(FormsTest, ClosingTheMainFormEndsRun) {
    Application.ResetTerminated();
    auto* main = Application.CreateForm<TestForm>();
    EXPECT_EQ(Application.MainForm(), main);
    main->SetClientSize(50, 50);
    Application.SetShowMainForm(false);
    PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_FALSE(IsWindowVisible(main->Handle())) << "ShowMainForm off keeps the window hidden";
    EXPECT_EQ(main->calls, (std::vector<std::wstring>{L"create", L"close"}));
    Application.DestroyForms();
    Application.ResetTerminated();
    Application.SetShowMainForm(true);
}

namespace {

LRESULT Key(TForm& form, WPARAM key, bool repeat = false) {
    return SendMessageW(form.Handle(), WM_KEYDOWN, key, repeat ? (1 | (1 << 30)) : 1);
}

void PressShiftTab(TForm& form) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    Key(form, VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

} // namespace

// The keyboard acts through the controls' click rules: tab stops in their order, Space and Enter
// on the focused control, Enter on the default one (also from a check box), Esc on the cancel one.
TEST_F(FormsTest, KeysMoveTheFocusInTabOrderAndActAsClicks) {
    TForm form(nullptr);
    form.SetClientSize(200, 100);
    auto make = [&](int left, int order) {
        auto* c = new TImage(&form);
        c->SetParent(&form);
        c->SetBounds(left, 10, 30, 30);
        c->SetTabStop(true);
        c->SetTabOrder(order);
        return c;
    };
    TImage* box = make(10, 1);
    TImage* boxTwin = make(10, 1); // takes the box's turn when the box hides
    TImage* main = make(50, 3);
    TImage* link = make(90, 2);
    TImage* close = make(130, 9);
    boxTwin->SetVisible(false);
    box->SetRole(TControlRole::CheckBox);
    main->SetDefault(true);
    close->SetCancel(true);
    form.Show();
    Recorder log;
    const std::pair<TImage*, const wchar_t*> names[] = {
        {box, L"box"}, {boxTwin, L"twin"}, {main, L"main"}, {link, L"link"}, {close, L"close"}};
    for (const auto& [c, name] : names)
        log.Attach(*c, name);

    EXPECT_EQ(form.FocusedControl(), main) << "the default control has the focus at first";
    EXPECT_EQ(form.TabStops(), (std::vector<TControl*>{box, link, main, close}));
    Key(form, VK_RETURN);
    Key(form, VK_RETURN, true); // auto-repeat does not click again
    Key(form, VK_TAB);
    EXPECT_EQ(form.FocusedControl(), close);
    Key(form, VK_TAB);
    EXPECT_EQ(form.FocusedControl(), box) << "round the end";
    Key(form, VK_SPACE);
    Key(form, VK_RETURN); // a check box hands Enter to the default control
    PressShiftTab(form);
    EXPECT_EQ(form.FocusedControl(), close);
    Key(form, VK_ESCAPE);
    EXPECT_EQ(log.events,
              (std::vector<std::wstring>{L"main click", L"box click", L"main click", L"close click"}));

    // What a mouse cannot click, a key cannot either; Tab passes over it.
    log.events.clear();
    main->SetEnabled(false);
    form.SetFocusedControl(link);
    Key(form, VK_TAB);
    EXPECT_EQ(form.FocusedControl(), close);
    form.SetFocusedControl(box);
    Key(form, VK_RETURN);
    EXPECT_TRUE(log.events.empty());

    // The twin takes over the focus of the box it replaces; with no twin and no default, nothing has it.
    box->SetVisible(false);
    boxTwin->SetVisible(true);
    EXPECT_EQ(form.FocusedControl(), boxTwin);
    boxTwin->SetVisible(false);
    EXPECT_EQ(form.FocusedControl(), nullptr);
    Key(form, VK_SPACE);
    Key(form, VK_RETURN);
    EXPECT_TRUE(log.events.empty());

    // A control that goes away in its own handler is forgotten.
    form.SetFocusedControl(link);
    link->OnClick = [&](TObject*) { delete link; };
    Key(form, VK_SPACE);
    EXPECT_EQ(form.FocusedControl(), nullptr);
    EXPECT_EQ(form.TabStops(), (std::vector<TControl*>{close}));
}

// A mouse user never sees the focus mark; from the first Tab on it shows while the window is active.
TEST_F(FormsTest, TheFocusMarkShowsAfterTabWhileTheWindowIsActive) {
    TForm form(nullptr);
    form.SetClientSize(100, 60);
    form.SetColor(clWhite);
    auto* button = new TImage(&form);
    button->SetParent(&form);
    button->SetBounds(20, 10, 40, 30);
    button->SetTabStop(true);
    button->SetDefault(true);
    button->SetFocusMark({2, 2, 38, 28}, clRed);
    form.Show();
    SendMessageW(form.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 30, 20);
    Mouse(form, WM_LBUTTONUP, 0, 30, 20);
    EXPECT_EQ(form.FocusedControl(), button);
    EXPECT_EQ(form.ComposedPixel(22, 12), RGB(255, 255, 255)) << "no mark for the mouse";

    Key(form, VK_TAB);
    EXPECT_EQ(form.ComposedPixel(22, 12), RGB(255, 0, 0)) << "the mark's dotted corner";
    EXPECT_EQ(form.ComposedPixel(23, 12), RGB(255, 255, 255)) << "dotted, every other pixel";
    EXPECT_EQ(form.ComposedPixel(57, 37), RGB(255, 0, 0)) << "the opposite corner";
    EXPECT_EQ(form.ComposedPixel(30, 20), RGB(255, 255, 255)) << "nothing inside the mark";

    SendMessageW(form.Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(form.ComposedPixel(22, 12), RGB(255, 255, 255)) << "no mark while inactive";
}

// At a higher DPI every control grows by the DPI: places, fonts (labels measure themselves at the
// larger font, not at a stretched width) and pictures (smoothly, without dark fringes from
// transparent pixels). At 96 nothing changes.
TEST_F(FormsTest, ScalingByTheDpiScalesPlacesFontsAndPictures) {
    TForm form(nullptr);
    form.SetClientSize(200, 100);
    auto* page = new TImagePanel(&form);
    page->SetParent(&form);
    page->SetBounds(10, 20, 100, 60);
    auto* picture = new TImage(&form);
    picture->SetParent(page);
    picture->SetAutoSize(true);
    picture->SetBounds(4, 6, 0, 0);
    TPngImage art(20, 10, true);
    art.Fill(0xFFFF0000); // opaque red
    for (int y = 0; y < 10; ++y)
        art.SetPixel(19, y, 0x00000000); // a transparent black edge
    picture->Picture().Assign(art);
    auto* label = new TLabel(&form);
    label->SetParent(page);
    label->SetBounds(3, 30, 10, 10);
    label->Font().SetName(L"Tahoma");
    label->Font().SetHeight(-12);
    label->SetCaption(L"Install guide");

    form.ChangeScale(96 * 3 / 2, 96);
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(page->BoundsRect().left, 15);
    EXPECT_EQ(page->BoundsRect().bottom, 30 + 90);
    EXPECT_EQ(picture->Picture().Width(), 30);
    EXPECT_EQ(picture->Width(), 30) << "an auto-sized picture takes its scaled picture's size";
    EXPECT_EQ(picture->Left(), 6);
    EXPECT_EQ(label->Font().Height(), -18);
    EXPECT_EQ(label->Width(), MeasureLabelText(label->Font(), L"Install guide").cx);
    // Red where the picture is opaque, up to its edge; the edge only fades.
    const TPngImage& scaled = *picture->Picture().Graphic();
    for (int x = 0; x < 30; ++x) {
        const uint32_t pixel = scaled.Pixel(x, 7);
        if ((pixel >> 24) > 0) {
            EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << x;
        }
    }
    EXPECT_EQ(scaled.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_LT(scaled.Pixel(29, 0) >> 24, 128u);

    // A picture given later is scaled as well.
    picture->Picture().Assign(art);
    EXPECT_EQ(picture->Width(), 30);
}

namespace {

// A picture whose double-size picture is not its enlargement: a checkerboard of single pixels
// (resampled, it turns grey) beside a sharp twice-size one, so the test sees which was used.
TPngImage Checkerboard(int width, int height, int cell) {
    TPngImage image(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, ((x / cell + y / cell) % 2) != 0 ? 0xFF000000u : 0xFFFFFFFFu);
    return image;
}

} // namespace

// Above 96 a picture is made from its double-size picture (that one as it is at 192, resampled at
// any other DPI); without one, or with one of the wrong size, from the picture itself. At 96 the
// double-size picture is never decoded.
TEST_F(FormsTest, DoubleSizePicturesAreUsedAboveNinetySix) {
    const TPngImage base = Checkerboard(20, 10, 1);
    const TPngImage large = Checkerboard(40, 20, 2);
    struct Case {
        const char* name;
        int dpi;
        bool withDouble;
        bool rightSize;
    };
    for (const Case& c :
         {Case{"96 keeps the picture", 96, true, true}, Case{"192 takes it as it is", 192, true, true},
          Case{"144 resamples it down", 144, true, true}, Case{"120 resamples it down", 120, true, true},
          Case{"240 resamples it up", 240, true, true}, Case{"none: the picture resampled", 144, false, true},
          Case{"wrong size: ignored", 192, true, false}}) {
        SCOPED_TRACE(c.name);
        int decoded = 0;
        TPicture picture;
        picture.Assign(base);
        if (c.withDouble)
            picture.SetDoubleSizeSource([&] {
                ++decoded;
                return c.rightSize ? large : Checkerboard(41, 20, 2);
            });
        TImage image(nullptr);
        image.SetAutoSize(true);
        image.Picture().Assign(picture);
        image.ChangeScale(c.dpi, 96);
        const int width = ScaleLength(20, c.dpi), height = ScaleLength(10, c.dpi);
        ASSERT_EQ(image.Picture().Width(), width);
        EXPECT_EQ(image.Width(), width);
        const TPngImage& shown = *image.Picture().Graphic();
        if (c.dpi == 96)
            EXPECT_TRUE(SamePixels(shown, base));
        else if (c.withDouble && c.rightSize && c.dpi == 192)
            EXPECT_TRUE(SamePixels(shown, large));
        else if (c.withDouble && c.rightSize)
            EXPECT_TRUE(SamePixels(shown, ScalePicture(large, width, height)));
        else
            EXPECT_TRUE(SamePixels(shown, ScalePicture(base, width, height)));
        EXPECT_EQ(decoded, c.dpi == 96 || !c.withDouble ? 0 : 1);
    }
}

// A change of scale while the window is shown (WM_DPICHANGED, sent as Windows sends it: new DPI
// in wParam, the suggested window rectangle in lParam): the form takes the suggested place and the
// size of its layout at the new scale, even though it refuses every resize; places, fonts and
// pictures come from the 96-DPI layout however many changes there were (96 → 144 → 192 is 96 →
// 192, and back at 96 every value is as built); the form hears of it after.
TEST_F(FormsTest, AChangeOfDpiRescalesFromTheLayoutWithoutDrift) {
    TestForm form(nullptr);
    form.SetClientSize(201, 101);
    form.DoCreate();
    auto* picture = new TImage(&form);
    picture->SetParent(&form);
    picture->SetAutoSize(true);
    picture->SetBounds(5, 7, 0, 0);
    TPicture art;
    art.Assign(Checkerboard(21, 11, 1));
    art.SetDoubleSize(Checkerboard(42, 22, 2));
    picture->Picture().Assign(art);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetAutoSize(false);
    label->SetBounds(3, 31, 13, 11);
    label->Font().SetHeight(-11);
    label->SetFocusMark({1, 1, 9, 5}, clBlack);

    const auto dpiChanged = [&form](int dpi, RECT suggested) {
        SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
    };
    dpiChanged(144, {40, 50, 40 + 302, 50 + 152});
    EXPECT_EQ(form.Dpi(), 144);
    EXPECT_EQ(form.Left(), 40);
    EXPECT_EQ(form.Top(), 50);
    EXPECT_EQ(form.Width(), 302) << "201 × 1.5, rounded";
    RECT window;
    GetWindowRect(form.Handle(), &window);
    EXPECT_EQ(window.right - window.left, 302) << "the window itself, past FormCanResize";
    EXPECT_EQ(label->Left(), 5) << "4.5 rounded";
    dpiChanged(192, {60, 70, 60 + 402, 70 + 202});
    EXPECT_EQ(form.Left(), 60);
    EXPECT_EQ(form.Width(), 402);
    EXPECT_EQ(form.Height(), 202);
    EXPECT_EQ(label->Left(), 6) << "from 3 at 96, not from 5 at 144";
    EXPECT_EQ(label->Top(), 62);
    EXPECT_EQ(label->Width(), 26);
    EXPECT_EQ(label->Font().Height(), -22);
    EXPECT_EQ(label->FocusMark().right, 18);
    EXPECT_EQ(picture->Left(), 10);
    EXPECT_TRUE(SamePixels(*picture->Picture().Graphic(), *art.DoubleSize()))
        << "at 192 the double-size picture itself, not a resample of the one at 144";

    dpiChanged(96, {60, 70, 60 + 201, 70 + 101});
    EXPECT_EQ(form.Width(), 201);
    EXPECT_EQ(label->BoundsRect().left, 3);
    EXPECT_EQ(label->BoundsRect().right, 16);
    EXPECT_EQ(label->Font().Height(), -11);
    EXPECT_EQ(label->FocusMark().right, 9);
    EXPECT_EQ(picture->Width(), 21);
    EXPECT_TRUE(SamePixels(*picture->Picture().Graphic(), *art.Graphic())) << "the picture as given";
    const std::vector<std::wstring> expected = {L"create", L"dpi 96->144", L"dpi 144->192", L"dpi 192->96"};
    EXPECT_EQ(form.calls, expected);

    // A value the program set at a scale is where the next change starts from.
    dpiChanged(144, {60, 70, 60 + 302, 70 + 152});
    label->SetLeft(20);
    dpiChanged(192, {60, 70, 60 + 402, 70 + 202});
    EXPECT_EQ(label->Left(), 27) << "20 at 144 is 26.7 at 192";
}
