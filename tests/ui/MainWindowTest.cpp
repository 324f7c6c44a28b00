// The main window without a screen: its progress display and its composed picture, read from
// the window's back buffer. The window's behaviour under real input is ui_driver.py's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "RecordFile.h"
#include "TestSupport.h"
#include "forms/Canvas.h"
#include "ui/MainFrm.h"

namespace {

// A message box's text: its one static control with a text.
BOOL CALLBACK TakeStaticText(HWND child, LPARAM out) {
    wchar_t name[32] = {}, text[256] = {};
    GetClassNameW(child, name, 32);
    if (lstrcmpiW(name, L"Static") == 0 && GetWindowTextW(child, text, 256) > 0)
        *reinterpret_cast<std::wstring*>(out) = text;
    return TRUE;
}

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

// Without a language file the window keeps its designed texts and places; with one, the licence
// link follows the licence label, which sizes itself to its text, 5 pixels after its end.
TEST_F(MainWindowTest, DesignedTextsWithoutALanguageFileAndTheLicenceLinkAfterTheLabel) {
    TempFolder temp;
    form.ShowTexts(ReadWindowTexts(temp / L"Lang.ini", L"Lumen Test 9"));
    EXPECT_EQ(form.Caption(), L"Lumen Test 9 - 安装程序");
    EXPECT_EQ(Application.Title(), L"Lumen Test 9 - 安装程序");
    EXPECT_EQ(form.lblTitle->Caption(), L"安装向导");
    EXPECT_EQ(form.btnInstall->Caption(), L"立即安装");
    EXPECT_EQ(form.btnFinish->Caption(), L"完成");
    EXPECT_EQ(form.lblProgreasTip->Caption(), L"正在安装 Lumen Test 9,请稍后...");
    EXPECT_EQ(form.lblLicense->Caption(), L"已经阅读并同意安装协议");
    EXPECT_EQ(form.lblLicenseFile->Caption(), L"了解详情");
    EXPECT_EQ(std::make_pair(form.lblLicense->Left(), form.lblLicense->Top()), std::make_pair(33, 318));
    EXPECT_EQ(std::make_pair(form.lblLicenseFile->Left(), form.lblLicenseFile->Top()),
              std::make_pair(171, 318));

    int lastWidth = 0;
    for (const char* license : {"OK", "Read && Accept the install agreement",
                                "Read && Accept the install agreement of this product and its parts"}) {
        SCOPED_TRACE(license);
        WriteBytes(temp / L"Lang.ini",
                   std::string("[Install]\r\nlblLicense=") + license + "\r\nlblLicenseFile=Know More\r\n");
        form.ShowTexts(ReadWindowTexts(temp / L"Lang.ini", L"Lumen Test 9"));
        EXPECT_EQ(form.lblLicenseFile->Caption(), L"Know More");
        EXPECT_EQ(form.lblLicense->Left(), 33);
        EXPECT_GT(form.lblLicense->Width(), lastWidth) << "sized to its text";
        lastWidth = form.lblLicense->Width();
        EXPECT_EQ(form.lblLicenseFile->Left(), 33 + lastWidth + 5);
        EXPECT_EQ(form.lblLicenseFile->Top(), 318);
    }
}

// The running-product check: the product's process counts under a name in capitals; without a
// language file the question is the built-in one, with the configured display name; only Cancel
// declines.
TEST_F(MainWindowTest, RunningProductCheckFindsTheProductInCapitalsAndAsksInTheBuiltInText) {
    TempFolder temp;
    RecordFile record(temp / L"record.log");
    SetupState& state = form.State();
    state.Settings.Names.MainExe = L"Tonvia.exe";
    state.Settings.LangPath = temp / L"Lang.ini"; // no language file
    state.Settings.ConfigPath = temp / L"Config.ini";
    WriteUtf16(state.Settings.ConfigPath, L"[Setup]\r\nDisplayName = Lumen Test 9\r\n");
    state.Settings.Config = SetupConfig(state.Settings.ConfigPath);
    EXPECT_FALSE(form.RunningProductCheck()) << "no product runs: no question";

    const std::wstring product = temp / L"TONVIA.EXE";
    ASSERT_TRUE(CopyFileW(BinaryPath(L"sample\\payload\\Tonvia.exe").c_str(), product.c_str(), FALSE));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION running{};
    ASSERT_TRUE(CreateProcessW(product.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &running));
    // Found by a process snapshot only once it has started.
    const auto started = [&] {
        for (const std::wstring& line : record.Lines())
            if (line.rfind(L"Tonvia.exe\tstarted", 0) == 0)
                return true;
        return false;
    };
    for (int wait = 0; wait < 500 && !started(); ++wait)
        Sleep(20);
    ASSERT_TRUE(started());

    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        std::wstring shown;
        std::thread user([&] {
            for (int wait = 0; wait < 500; ++wait, Sleep(20)) {
                HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr);
                DWORD owner = 0;
                // Visible once initialised, with its text.
                if (box == nullptr || !IsWindowVisible(box) ||
                    (GetWindowThreadProcessId(box, &owner), owner != GetCurrentProcessId()))
                    continue;
                EnumChildWindows(box, TakeStaticText, reinterpret_cast<LPARAM>(&shown));
                PostMessageW(box, WM_COMMAND, answer, 0);
                return;
            }
        });
        const bool declined = form.RunningProductCheck();
        user.join();
        EXPECT_EQ(declined, answer == IDCANCEL);
        EXPECT_EQ(shown, L"Lumen Test 9 正在运行，确定要终止程序，继续安装吗？");
    }
    TerminateProcess(running.hProcess, 0);
    WaitForSingleObject(running.hProcess, 5000);
    CloseHandle(running.hProcess);
    CloseHandle(running.hThread);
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
