#pragma once
// Forms and the application object. A form is a borderless top-level window that hosts a
// tree of windowless controls; its whole client area is composed into one back buffer and
// shown from there (WM_ERASEBKGND does nothing). Mouse input is routed to the controls as the
// VCL delivers it. An exception that leaves a message handler is shown by the application's
// default error display and ends that handler only.
#include <windows.h>

#include <oleacc.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "base/Error.h"
#include "forms/Canvas.h"
#include "forms/Controls.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPosition { poDesigned, poDesktopCenter, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;

class TForm : public TControl {
public:
    // Creates the (hidden) window. A form owned by another form is owned by that form's
    // window; any other form but the main form is owned by the main form's window.
    explicit TForm(TComponent* owner);
    ~TForm() override;

    HWND Handle() const { return handle_; }
    TForm* ParentForm() const override { return const_cast<TForm*>(this); }
    bool IsWindowed() const override { return true; }

    const std::wstring& Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int width, int height);
    // Moves or sizes the window; the size goes through FormCanResize once the form is created.
    void SetBounds(int left, int top, int width, int height) override;
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool on) { scaled_ = on; }

    // The screen's pixels per inch (the window's monitor where the system tells it), and the
    // form scaled from 96 to it with all its controls; nothing changes at 96. A form never shown
    // is not scaled.
    static int ScreenDpi(HWND window);
    void ApplyScreenDpi();
    // The form and its controls at `dpi`, scaled from the DPI they have now (a window moved to a
    // monitor of another DPI, or a change of the screen's scale: WM_DPICHANGED). The form keeps
    // its place; then AfterMonitorDpiChanged runs, once the form is created.
    void ScaleTo(int dpi);
    int Dpi() const { return dpi_; }
    int Scale(int length) const { return ScaleLength(length, dpi_); }

    // Runs FormCreate (errors go to the application's error display). Called by the
    // factories below after construction.
    void DoCreate();
    bool Created() const { return created_; }
    // A form that is never shown (a silent run's) measures no text: its auto-sized labels keep
    // the bounds they are given.
    bool NeverShown() const { return neverShown_; }
    void SetNeverShown(bool neverShown) { neverShown_ = neverShown; }

    // Visible: shows the window, running FormShow first, at the first and every later showing.
    void SetVisible(bool visible) override;
    // Requests a close: FormClose decides (caNone refuses); closing the main form ends Run.
    void Close();
    // Shows the form modally with its own message loop, which keeps dispatching every message
    // of the thread (posted messages to other windows included); returns the modal result.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    bool Modal() const { return modal_; }

    // Composes the client area now and copies it to the window.
    void Repaint();
    // The composed back buffer, composed first when something changed since.
    const TBitmapSurface& BackBuffer();
    COLORREF ComposedPixel(int x, int y);
    // Called after every composition (a test reads frames through it).
    std::function<void()> OnComposed;

    void Paint(TCanvas& canvas) override;

    // The controls under the pointer and holding the mouse, for tests and the windows.
    TControl* MouseControl() const { return mouseControl_; }
    TControl* CaptureControl() const { return captureControl_; }
    // The topmost visible control at a client point (disabled ones when allowDisabled).
    TControl* ControlAt(POINT clientPoint, bool allowDisabled);

    // Keyboard focus. A focused control that can no longer take it (hidden, disabled) hands it to
    // a focusable control of the same tab order, else to the Default control, else to none.
    TControl* FocusedControl();
    void SetFocusedControl(TControl* control);
    // The tab stops that can take the focus now, in tab order.
    std::vector<TControl*> TabStops() const;
    // Moves the focus to the next (or previous) tab stop, round the end.
    void SelectNext(bool forward);
    // The focus mark shows from the first use of Tab on, as in the system's windows, and only
    // while the window is active; a mouse user never sees it.
    bool FocusMarkShown() const { return focusMarkShown_ && active_; }
    // The showing, enabled Default (or Cancel) control, or null.
    TControl* DefaultControl() const;
    TControl* CancelControl() const;
    // Every control in creation order, depth first.
    std::vector<TControl*> AllControls() const;
    // What accessibility clients see as the children of the client area: the controls with a
    // role, each by its child id (1, 2, ...; the id stays while the control lives).
    std::vector<TControl*> AccessibleControls() const;
    long AccessibleChildId(const TControl* control) const;
    // Tells accessibility clients of a change of the control (an EVENT_OBJECT_* event).
    void NotifyAccessibleEvent(DWORD event, const TControl* control);
    // An accessibility client's default action: the control's KeyActivate, run from the message
    // loop once the client's call has returned.
    void PostDefaultAction(TControl* control);

protected:
    // The form's hooks, as the VCL's form events.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormClose(TCloseAction& /*action*/) {}
    virtual bool FormCanResize(int& /*newWidth*/, int& /*newHeight*/) { return true; }
    // After a change of scale: what the form computes from its layout (its region, places that
    // follow a text's width) is computed again.
    virtual void AfterMonitorDpiChanged(int /*oldDpi*/, int /*newDpi*/) {}
    // Any window message before the form's own handling; return true when handled.
    virtual bool WindowMessage(UINT /*message*/, WPARAM, LPARAM, LRESULT& /*result*/) { return false; }

private:
    friend class TControl;
    friend class TApplication;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleMouse(UINT message, WPARAM wParam, LPARAM lParam);
    void UpdateMouseControl(POINT clientPoint, bool inside);
    void ControlRemoved(TControl* control);
    void InvalidateComposition();
    void Compose();
    void PlaceForShowing();
    // WM_DPICHANGED: the new scale, and the system's suggested place.
    void HandleDpiChanged(WPARAM wParam, LPARAM lParam);
    void ApplyWindowBounds();
    TControl* ControlAtIn(TControl& container, POINT point, bool allowDisabled);
    bool HandleKey(WPARAM key, LPARAM flags);
    LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam);
    bool HandleAccessibilityMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Tells accessibility clients where the focus is now.
    void NotifyFocus();
    void DisconnectAccessible();
    // Space, Enter or Esc on a control: its KeyActivate, if it is showing and enabled.
    void KeyActivate(TControl* control);
    void PaintFocusMark(TCanvas& canvas);

    HWND handle_ = nullptr;
    std::wstring caption_;
    TPosition position_ = TPosition::poDesigned;
    bool doubleBuffered_ = false;
    bool scaled_ = true;
    bool created_ = false;
    bool neverShown_ = false;
    bool shownOnce_ = false;
    bool modal_ = false;
    TModalResult modalResult_ = mrNone;
    bool dirty_ = true;
    bool trackingLeave_ = false;
    TControl* mouseControl_ = nullptr;
    TControl* captureControl_ = nullptr;
    TControl* clickedControl_ = nullptr;
    // The target of each mouse dispatch in progress, the innermost last (a handler that
    // processes messages nests one); an entry is cleared when its control goes away.
    std::vector<TControl*> dispatchTargets_;
    bool applyingBounds_ = false;
    bool rescaling_ = false; // a change of scale sizes the form past FormCanResize
    TControl* focusedControl_ = nullptr;
    bool focusMarkShown_ = false;
    bool active_ = false;
    int dpi_ = 96;
    ComPtr<IAccessible> accessible_; // made at the first WM_GETOBJECT, cut off with the form
    std::unique_ptr<TBitmapSurface> backBuffer_;
};

class TApplication {
public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // Prepares the application window and COM for the user-interface thread.
    void Initialize();
    // The hidden application window.
    HWND Handle();

    const std::wstring& Title() const { return title_; }
    void SetTitle(const std::wstring& title) { title_ = title; }
    bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
    void SetMainFormOnTaskBar(bool on) { mainFormOnTaskBar_ = on; }
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool show) { showMainForm_ = show; }
    std::wstring ExeName() const;

    // Creates a form of type T owned by the application; the first one becomes the main form.
    template <typename T, typename... Args> T* CreateForm(Args&&... args) {
        const bool first = mainForm_ == nullptr;
        creatingMainForm_ = first;
        auto form = std::make_unique<T>(nullptr, std::forward<Args>(args)...);
        creatingMainForm_ = false;
        T* raw = form.get();
        forms_.push_back(std::move(form));
        if (first)
            mainForm_ = raw;
        raw->DoCreate();
        return raw;
    }
    TForm* MainForm() const { return mainForm_; }
    // Forgets and destroys the forms it created (the main form last).
    void DestroyForms();

    // Shows the main form unless ShowMainForm is off and dispatches messages until Terminate.
    void Run();
    // Dispatches every message waiting in the queue; a WM_QUIT sets Terminated.
    void ProcessMessages();
    // Waits for one message and dispatches it; returns false after WM_QUIT.
    bool HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Clears Terminated so that another loop can run (tests run several in one process).
    void ResetTerminated() { terminated_ = false; }

    // The default error display: a message box with the title, or OnException when set.
    void HandleException(const std::wstring& message);
    void HandleCurrentException();
    // Replaces the message box (a silent run, a test).
    std::function<void(const std::wstring& message)> OnException;
    // The language file's texts in which an error is told (null: the built-in ones).
    TextOfKey Words = nullptr;

    bool CreatingMainForm() const { return creatingMainForm_; }

private:
    bool ProcessMessage(MSG& message);

    HWND handle_ = nullptr;
    std::wstring title_;
    bool mainFormOnTaskBar_ = false;
    bool showMainForm_ = true;
    bool terminated_ = false;
    bool creatingMainForm_ = false;
    bool comInitialized_ = false;
    TForm* mainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication Application;

// Creates a form owned by `owner` (deleted with it unless freed before) and runs FormCreate.
template <typename T, typename... Args>
std::unique_ptr<T> CreateOwnedForm(TComponent* owner, Args&&... args) {
    auto form = std::make_unique<T>(owner, std::forward<Args>(args)...);
    form->DoCreate();
    return form;
}
