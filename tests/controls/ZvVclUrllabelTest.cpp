// The hyperlink label in a real window: colours on hover, the click through the real shell to
// a recorder program registered as the handler of a test URL scheme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "controls/ZvVclUrllabel.h"
#include "forms/Forms.h"

namespace {

void Mouse(TForm& form, UINT message, WPARAM keys, int x, int y) {
    SendMessageW(form.Handle(), message, keys, MAKELPARAM(x, y));
}

void ClickAt(TForm& form, int x, int y) {
    Mouse(form, WM_MOUSEMOVE, 0, x, y);
    Mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Mouse(form, WM_LBUTTONUP, 0, x, y);
}

// Lines of the recorder's file, waiting up to 10 s for `count` of them.
std::vector<std::string> WaitForLines(const std::wstring& path, size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        lines.clear();
        const std::string text = ReadBytes(path);
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        if (lines.size() >= count)
            break;
        Sleep(50);
    }
    return lines;
}

class UrlLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheme_ = L"ztestlink" + std::to_wstring(GetCurrentProcessId());
        // Wine's shell reads HKEY_CLASSES_ROOT from the machine's classes only.
        const std::wstring key = L"Software\\Classes\\" + scheme_;
        const std::wstring command = L"\"" + BinaryPath(L"tests\\controls\\linkrecorder.exe") + L"\" \"%1\"";
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, (key + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                        command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        form_.SetClientSize(200, 100);
        label_ = new TZvVclUrllabel(&form_);
        label_->SetParent(&form_);
        label_->SetBounds(10, 10, 48, 12);
        label_->SetCaption(L"Details");
        label_->OnClick = [this](TObject*) { ++clicks_; };
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + scheme_).c_str());
    }

    std::wstring scheme_;
    TempFolder folder_;
    TForm form_{nullptr};
    TZvVclUrllabel* label_ = nullptr;
    int clicks_ = 0;
};

} // namespace

TEST_F(UrlLabelTest, StartsUnderlinedBlueWithTheHandPointer) {
    TZvVclUrllabel label(nullptr);
    EXPECT_EQ(label.Font().Style(), fsUnderline);
    EXPECT_EQ(label.Font().Color(), clBlue);
    EXPECT_EQ(label.FontHoverColor(), clRed);
    EXPECT_EQ(label.FontLinkColor(), clBlue);
    EXPECT_EQ(label.Cursor(), crHandPoint);
    EXPECT_TRUE(label.AutoSize());
    EXPECT_EQ(label.Caption(), L"");
    EXPECT_EQ(label.URL(), L"");
}

TEST_F(UrlLabelTest, AClickOpensTheAddressThroughTheShellThenRaisesOnClick) {
    ScopedEnvironment record(L"SAMPLE_RECORD", folder_ / L"links.log");
    std::vector<int> clicksAtShell;

    const DWORD started = ProcessesStarted();
    label_->SetURL(L"   ");
    ClickAt(form_, 15, 15);
    EXPECT_EQ(clicks_, 1) << "a blank address still raises OnClick";
    EXPECT_EQ(ProcessesStarted(), started) << "no shell call for the blank address";

    label_->SetURL(scheme_ + L":licence?x=1");
    ClickAt(form_, 15, 15);
    EXPECT_EQ(clicks_, 2);
    EXPECT_EQ(ProcessesStarted() - started, 1u);
    const auto lines = WaitForLines(folder_ / L"links.log", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "link\t" + ToUtf8(scheme_) + ":licence?x=1");
}

TEST_F(UrlLabelTest, TheShellGetsTheAddressUntrimmed) {
    // Wine's shell refuses an address with a leading blank, so the hand-over is seen here.
    std::vector<std::wstring> opened;
    auto original = TZvVclUrllabel::ShellOpen;
    TZvVclUrllabel::ShellOpen = [&](const std::wstring& address) {
        opened.push_back(address);
        EXPECT_EQ(clicks_, static_cast<int>(opened.size()) - 1) << "the shell comes before OnClick";
    };
    label_->SetURL(L" http://example.invalid/license-agreement.htm\t");
    label_->SetURL(L" http://example.invalid/license-agreement.htm\t"); // the same again: unchanged
    ClickAt(form_, 15, 15);
    label_->SetURL(L"\x01\x1f ");
    ClickAt(form_, 15, 15);
    TZvVclUrllabel::ShellOpen = original;
    EXPECT_EQ(opened, (std::vector<std::wstring>{L" http://example.invalid/license-agreement.htm\t"}));
    EXPECT_EQ(clicks_, 2);

    label_->SetEnabled(false);
    ClickAt(form_, 15, 15);
    EXPECT_EQ(clicks_, 2) << "a disabled label gets no clicks";
}

TEST_F(UrlLabelTest, HoverAndLinkColours) {
    std::vector<std::wstring> events;
    label_->OnMouseEnter = [&](TObject*) { events.push_back(L"enter"); };
    label_->OnMouseLeave = [&](TObject*) { events.push_back(L"leave"); };
    label_->SetFontHoverColor(0x00FF00);
    Mouse(form_, WM_MOUSEMOVE, 0, 15, 15);
    EXPECT_EQ(label_->Font().Color(), 0x00FF00);
    label_->SetFontLinkColor(0x123456);
    EXPECT_EQ(label_->Font().Color(), 0x123456) << "the link colour applies at once, even under the pointer";
    Mouse(form_, WM_MOUSEMOVE, 0, 16, 15);
    EXPECT_EQ(label_->Font().Color(), 0x123456) << "the hover colour returns only at the next entry";
    Mouse(form_, WM_MOUSEMOVE, 0, 150, 80);
    EXPECT_EQ(label_->Font().Color(), 0x123456);
    Mouse(form_, WM_MOUSEMOVE, 0, 15, 15);
    EXPECT_EQ(label_->Font().Color(), 0x00FF00);
    EXPECT_TRUE(events.empty()) << "enter and leave are not passed on";
    Mouse(form_, WM_MOUSEMOVE, 0, 150, 80);

    // The installer's link: equal colours, style cleared by the form: no change and no underline.
    label_->Font().SetStyle(0);
    label_->SetFontHoverColor(13865216);
    label_->SetFontLinkColor(13865216);
    label_->Font().SetName(L"宋体");
    label_->Font().SetHeight(-12);
    label_->SetTransparent(true);
    form_.SetColor(clWhite);
    label_->SetCaption(L"i   i   i   i");
    // The longest unbroken run of ink in any row: an underline runs across the spaces.
    const auto inkiestRow = [&] {
        int best = 0;
        for (int y = 0; y < label_->Height(); ++y)
            for (int x = 0, run = 0; x < label_->Width(); ++x) {
                run = form_.ComposedPixel(10 + x, 10 + y) != RGB(255, 255, 255) ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    };
    std::vector<COLORREF> sample;
    for (int x = 0; x < label_->Width(); ++x)
        sample.push_back(form_.ComposedPixel(10 + x, 15));
    const int plain = inkiestRow();
    Mouse(form_, WM_MOUSEMOVE, 0, 15, 15);
    EXPECT_EQ(label_->Font().Color(), 13865216);
    EXPECT_EQ(label_->Font().Style(), 0u);
    for (int x = 0; x < label_->Width(); ++x)
        EXPECT_EQ(form_.ComposedPixel(10 + x, 15), sample[x]) << "hovering changes nothing";
    EXPECT_LT(plain, label_->Width() / 2) << "no underline";
    label_->Font().SetStyle(fsUnderline);
    EXPECT_GE(inkiestRow(), label_->Width() * 8 / 10) << "an underline would have been seen";
}
