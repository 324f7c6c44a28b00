/*
 * Runs borderless top-level windows and the message loop behind them. Messages reach WindowProc,
 * which finds the form through the window's user data and passes them to HandleMessage; mouse
 * messages go on to HandleMouse, which picks a control and calls its handlers. Changes mark the
 * form dirty, and Compose redraws the back buffer when WM_PAINT, Repaint or BackBuffer needs it.
 * Handlers may run nested loops or delete controls, so the remembered control pointers are cleared
 * by ControlRemoved and checked again after calls. The global Application owns the forms made by
 * CreateForm and displays exceptions caught here.
 */
#include "forms/Forms.h"

#include <windowsx.h>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/Unique.h"
#include "base/WideString.h"

TApplication Application;

namespace {

constexpr wchar_t kFormClass[] = L"SetupFormWindow";
constexpr wchar_t kApplicationClass[] = L"SetupApplicationWindow";

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

void RegisterApplicationClass() {
    // The static initializer runs once per process, so repeated calls do not register the class
    // again.
    static const bool registered = [] {
        WNDCLASSEXW app = {};
        app.cbSize = sizeof(app);
        app.lpfnWndProc = DefWindowProcW;
        app.hInstance = Instance();
        app.lpszClassName = kApplicationClass;
        return RegisterClassExW(&app) != 0;
    }();
    (void)registered;
}

TShiftState ShiftFromKeys(WPARAM keys) {
    TShiftState shift = 0;
    if (keys & MK_SHIFT)
        shift |= ssShift;
    if (keys & MK_CONTROL)
        shift |= ssCtrl;
    if (keys & MK_LBUTTON)
        shift |= ssLeft;
    if (keys & MK_RBUTTON)
        shift |= ssRight;
    if (keys & MK_MBUTTON)
        shift |= ssMiddle;
    // The key flags of a mouse message have no bit for Alt, so its state is asked for separately;
    // a negative result means the key is down.
    if (GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    return shift;
}

// A control counts as within itself. A null control is within nothing, so callers can pass
// pointers that may be unset.
bool IsWithin(const TControl* control, const TControl* ancestor) {
    for (const TControl* c = control; c != nullptr; c = c->Parent())
        if (c == ancestor)
            return true;
    return false;
}

// The VCL's modal rule: every other visible, enabled window of the thread is disabled.
BOOL CALLBACK DisableTaskWindow(HWND window, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(data);
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        // The list holds just the windows disabled here. One that was disabled before, say by an
        // outer modal form, is left out and so stays disabled when ShowModal undoes its work.
        list->push_back(window);
    }
    return TRUE;
}

} // namespace

// ---- TForm

TForm::TForm(TComponent* owner) : TControl(owner) {
    static const bool registered = [] {
        WNDCLASSEXW form = {};
        form.cbSize = sizeof(form);
        form.style = CS_DBLCLKS; // double clicks arrive as such, as the VCL's forms get them
        form.lpfnWndProc = &TForm::WindowProc;
        form.hInstance = Instance();
        form.lpszClassName = kFormClass;
        return RegisterClassExW(&form) != 0;
    }();
    (void)registered;
    // The qualified call goes past the form's own SetVisible, which works on a window handle that
    // does not exist yet.
    TControl::SetVisible(false);
    HWND ownerWindow = nullptr;
    if (auto* ownerForm = dynamic_cast<TForm*>(owner))
        ownerWindow = ownerForm->Handle();
    else if (!Application.CreatingMainForm() && Application.MainForm() != nullptr)
        ownerWindow = Application.MainForm()->Handle();
    // While CreateForm builds the main form there is no main form to own its window, so it stays
    // unowned, and this style gives it a taskbar button when that is asked for.
    const DWORD exStyle =
        Application.CreatingMainForm() && Application.MainFormOnTaskBar() ? WS_EX_APPWINDOW : 0;
    // The last argument hands this object to WindowProc in WM_NCCREATE. handle_ is still null
    // while CreateWindowExW runs, so messages sent during creation get the default handling and do
    // not reach the unfinished form.
    handle_ =
        CreateWindowExW(exStyle, kFormClass, L"", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0,
                        0, 0, 0, ownerWindow, nullptr, Instance(), this);
    if (handle_ == nullptr)
        ThrowLastError(SharedFailureBuiltIn::errCreateWindow);
}

TForm::~TForm() {
    // Children and owned components go while the form is whole, so their removal can
    // reach the form's mouse state.
    while (!Controls().empty())
        delete Controls().back();
    DestroyComponents();
    DisconnectAccessible();
    if (handle_ != nullptr) {
        // DestroyWindow sends more messages before it returns. With the user data cleared,
        // WindowProc gives them to DefWindowProcW and not to a form that is being destroyed.
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

int TForm::ScreenDpi(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time, because linking to the function directly would keep the program from
    // starting on a Windows whose user32.dll lacks it. Without it, or without a window, the
    // screen's own value is used, and 96 when that cannot be read.
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr && window != nullptr)
        if (const UINT dpi = dpiForWindow(window); dpi != 0)
            return static_cast<int>(dpi);
    const ScopedWindowDc screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? dpi : 96;
}

void TForm::ApplyScreenDpi() {
    if (!neverShown_)
        ScaleTo(ScreenDpi(handle_));
}

// A DPI of zero or less, or the present one, changes nothing. ChangeScale needs both the old and
// the new value, so dpi_ is replaced after it. Going from 96 to 144, a form at (100, 50) gets new
// sizes but is put back at (100, 50).
void TForm::ScaleTo(int dpi) {
    if (dpi <= 0 || dpi == dpi_)
        return;
    const int from = dpi_;
    const POINT place = {Left(), Top()};
    // While this is set, neither SetBounds nor WM_WINDOWPOSCHANGING asks FormCanResize, so the
    // hook cannot refuse a size that the new scale requires.
    rescaling_ = true;
    ChangeScale(dpi, from);
    dpi_ = dpi;
    // The form's own place is not a length of its layout: it stays where it is.
    UpdateBounds(place.x, place.y, Width(), Height());
    ApplyWindowBounds();
    rescaling_ = false;
    InvalidateComposition();
    if (created_)
        try {
            AfterMonitorDpiChanged(from, dpi);
        } catch (...) {
            Application.HandleCurrentException();
        }
}

void TForm::HandleDpiChanged(WPARAM wParam, LPARAM lParam) {
    if (neverShown_)
        return;
    ScaleTo(HIWORD(wParam));
    // The suggested place keeps the window where the user put it (under the pointer when it was
    // dragged to the other monitor); the size is the layout's at the new scale, which is the
    // suggested one but for rounding.
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        // ScaleTo has run by now, so Width and Height are already those of the new scale. If the
        // DPI did not change, ScaleTo returned early and this still takes the suggested place.
        UpdateBounds(suggested->left, suggested->top, Width(), Height());
        ApplyWindowBounds();
    }
}

// An error in FormCreate is displayed and the form still counts as created. Until created_ is set,
// sizes are applied without asking FormCanResize, so FormCreate can lay the form out freely.
void TForm::DoCreate() {
    try {
        FormCreate();
    } catch (...) {
        Application.HandleCurrentException();
    }
    created_ = true;
}

void TForm::SetCaption(const std::wstring& caption) {
    caption_ = caption;
    SetWindowTextW(handle_, caption_.c_str());
}

// The window style has no caption or sizing border, so the client size is also the window's size.
void TForm::SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), width, height);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    if (created_ && !rescaling_ && (width != Width() || height != Height())) {
        int newWidth = width;
        int newHeight = height;
        // The hook gets copies that it may adjust. A refusal drops the new size but not the move:
        // a 300 by 200 form asked for (10, 20, 500, 400) ends at (10, 20), still 300 by 200.
        if (FormCanResize(newWidth, newHeight)) {
            width = newWidth;
            height = newHeight;
        } else {
            width = Width();
            height = Height();
        }
    }
    UpdateBounds(left, top, width, height);
    ApplyWindowBounds();
}

void TForm::ApplyWindowBounds() {
    // SetWindowPos sends its position messages before it returns. The flag tells their handlers
    // that these bounds are the form's own, so FormCanResize is not asked again and the bounds are
    // not read back.
    applyingBounds_ = true;
    SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    applyingBounds_ = false;
}

void TForm::PlaceForShowing() {
    // The primary screen is the starting area. It serves poScreenCenter, and also the form-centred
    // positions when no other form is found to centre on.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    switch (position_) {
    case TPosition::poDesigned:
        return;
    case TPosition::poDesktopCenter:
        // The virtual screen spans all monitors, and its origin can be negative when one lies left
        // of or above the primary.
        area = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        break;
    case TPosition::poScreenCenter:
        break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
        TForm* centre =
            position_ == TPosition::poMainFormCenter ? Application.MainForm() : dynamic_cast<TForm*>(Owner());
        // The main form cannot be centred on itself, and there may be no main form; the owner is
        // tried next.
        if (centre == nullptr || centre == this)
            centre = dynamic_cast<TForm*>(Owner());
        if (centre != nullptr && centre != this)
            area = {centre->Left(), centre->Top(), centre->Left() + centre->Width(),
                    centre->Top() + centre->Height()};
        break;
    }
    }
    // On a 1920 by 1080 screen a 500 by 300 form goes to (710, 390). Adding the area's origin
    // matters for the virtual screen: from -1920 with a width of 3840, the same form's left is
    // -1920 + 1670 = -250.
    const int left = area.left + (area.right - area.left - Width()) / 2;
    const int top = area.top + (area.bottom - area.top - Height()) / 2;
    UpdateBounds(left, top, Width(), Height());
    ApplyWindowBounds();
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible())
        return;
    if (!visible) {
        TControl::SetVisible(false);
        ShowWindow(handle_, SW_HIDE);
        return;
    }
    // Placed at the first showing only, so a form that is hidden and shown again keeps the place
    // it was moved to.
    if (!shownOnce_) {
        shownOnce_ = true;
        PlaceForShowing();
    }
    TControl::SetVisible(true);
    try {
        // Runs before the window appears, so changes made by the hook are there from the first
        // picture. An error is displayed and the form is shown all the same.
        FormShow();
    } catch (...) {
        Application.HandleCurrentException();
    }
    ShowWindow(handle_, SW_SHOWNORMAL);
}

void TForm::Close() {
    // A modal form only gets a result here; the loop in ShowModal then sees it and asks FormClose.
    // Asking here as well would run the hook twice for one close.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    switch (action) {
    case TCloseAction::caNone:
        return;
    case TCloseAction::caMinimize:
        ShowWindow(handle_, SW_MINIMIZE);
        return;
    default:
        if (Application.MainForm() == this)
            Application.Terminate();
        else
            Hide();
        return;
    }
}

TModalResult TForm::ShowModal() {
    if (Visible() || modal_)
        throw SetupError(SharedFailureBuiltIn::errModalVisible);
    std::vector<HWND> disabled;
    // Runs before Show, while this form's window is hidden, so DisableTaskWindow passes it over
    // and it stays enabled.
    EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&disabled));
    const HWND active = GetActiveWindow();
    modal_ = true;
    modalResult_ = mrNone;
    Show();
    while (modalResult_ == mrNone) {
        // False means WM_QUIT or a failed wait. The form is then cancelled, since no further
        // message would end the loop.
        if (!Application.HandleMessage())
            modalResult_ = mrCancel;
        if (modalResult_ != mrNone) {
            TCloseAction action = TCloseAction::caHide;
            try {
                FormClose(action);
            } catch (...) {
                Application.HandleCurrentException();
            }
            // FormClose may refuse by answering caNone, and the loop goes on with the result
            // cleared. Once the application is terminated a refusal no longer counts, or the loop
            // could not end.
            if (action == TCloseAction::caNone && !Application.Terminated())
                modalResult_ = mrNone;
        }
    }
    // The other windows are enabled before this one is hidden. In the opposite order the system
    // would find no enabled window of this thread to activate and could bring another program to
    // the front.
    for (HWND window : disabled)
        EnableWindow(window, TRUE);
    Hide();
    // Handlers run by the loop may have destroyed the window that was active before.
    if (active != nullptr && IsWindow(active))
        SetActiveWindow(active);
    modal_ = false;
    return modalResult_;
}

// Only marks the picture as stale. Several changes in a row cost one composition, done when the
// window is painted or the buffer is read.
void TForm::InvalidateComposition() {
    dirty_ = true;
    InvalidateRect(handle_, nullptr, FALSE);
}

void TForm::Paint(TCanvas& canvas) {
    PaintBackground(*this, canvas);
}

void TForm::Compose() {
    if (!backBuffer_ || backBuffer_->Width() != std::max(Width(), 1) ||
        backBuffer_->Height() != std::max(Height(), 1))
        backBuffer_ = std::make_unique<TBitmapSurface>(Width(), Height(), 32);
    TCanvas canvas(*backBuffer_);
    PaintControl(*this, canvas);
    FocusedControl(); // hands the focus on now when its control went away (and says so)
    PaintFocusMark(canvas);
    // GDI may batch drawing calls; flushing completes the pixels for code that reads the bitmap's
    // memory directly.
    GdiFlush();
    dirty_ = false;
    if (OnComposed)
        OnComposed();
}

void TForm::Repaint() {
    Compose();
    if (IsWindowVisible(handle_)) {
        const ScopedWindowDc dc(handle_);
        BitBlt(dc.get(), 0, 0, Width(), Height(), backBuffer_->Dc(), 0, 0, SRCCOPY);
        // The window now shows the new picture, so a pending WM_PAINT has nothing left to do.
        ValidateRect(handle_, nullptr);
    }
}

const TBitmapSurface& TForm::BackBuffer() {
    if (dirty_ || !backBuffer_)
        Compose();
    return *backBuffer_;
}

COLORREF TForm::ComposedPixel(int x, int y) {
    return BackBuffer().PixelAt(x, y);
}

// The point is in the container's coordinates. Windowed children are tried before the others, as
// child windows lie above what their parent draws, and within each kind the last child is the
// topmost. A disabled child is passed over, so the control beneath it can be found. Null means
// that no child was hit; the container itself is not returned.
TControl* TForm::ControlAtIn(TControl& container, POINT point, bool allowDisabled) {
    const auto& children = container.Controls();
    for (bool windowed : {true, false})
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            TControl* child = *it;
            if (child->IsWindowed() != windowed || !child->Visible())
                continue;
            const RECT bounds = child->BoundsRect();
            if (!PtInRect(&bounds, point) ||
                (!allowDisabled && !child->Enabled() && !child->TakesMouseWhenDisabled()))
                continue;
            if (windowed) {
                // For a child at (30, 10) the point (50, 40) becomes (20, 30). If nothing inside
                // is hit, the child itself is the answer.
                const POINT inner = {point.x - child->Left(), point.y - child->Top()};
                if (TControl* found = ControlAtIn(*child, inner, allowDisabled))
                    return found;
            }
            return child;
        }
    return nullptr;
}

TControl* TForm::ControlAt(POINT clientPoint, bool allowDisabled) {
    return ControlAtIn(*this, clientPoint, allowDisabled);
}

// Forgets the control and anything inside it, so that later messages do not use a deleted object.
void TForm::ControlRemoved(TControl* control) {
    if (IsWithin(mouseControl_, control))
        mouseControl_ = nullptr;
    if (IsWithin(captureControl_, control)) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this form before it
        // returns.
        captureControl_ = nullptr;
        if (GetCapture() == handle_)
            ReleaseCapture();
    }
    if (IsWithin(clickedControl_, control))
        clickedControl_ = nullptr;
    if (IsWithin(focusedControl_, control))
        focusedControl_ = nullptr;
    // Entries are set to null but kept in place, because running HandleMouse calls find theirs by
    // index and remove it themselves.
    for (TControl*& target : dispatchTargets_)
        if (IsWithin(target, control))
            target = nullptr;
}

// The VCL's rule: while a control holds the mouse, only it hears its own enter and leave.
void TForm::UpdateMouseControl(POINT clientPoint, bool inside) {
    TControl* target = inside ? ControlAt(clientPoint, true) : nullptr;
    if (target == mouseControl_)
        return;
    TControl* previous = mouseControl_;
    TControl* capture = captureControl_;
    // Stored before the handlers run, because CMMouseLeave may cause another change or delete the
    // target. The check against mouseControl_ below then skips an enter that is out of date.
    mouseControl_ = target;
    if (previous != nullptr && (capture == nullptr || previous == capture))
        previous->CMMouseLeave();
    if (target != nullptr && target == mouseControl_ && (capture == nullptr || target == capture))
        target->CMMouseEnter();
}

bool TForm::HandleMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    // These macros keep the sign: while the mouse is captured, points left of or above the window
    // are negative.
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT client = ClientRect();
    const bool inside = PtInRect(&client, point) != FALSE;
    TShiftState shift = ShiftFromKeys(wParam);
    TMouseButton button = TMouseButton::mbLeft;
    bool down = false, up = false, doubleClick = false;
    switch (message) {
    case WM_MOUSEMOVE:
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        doubleClick = true;
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        down = true;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        up = true;
        break;
    default:
        return false;
    }
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK)
        button = TMouseButton::mbRight;
    else if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MBUTTONDBLCLK)
        button = TMouseButton::mbMiddle;

    // The system reports a leave once per request. WM_MOUSELEAVE clears the flag, and the next
    // move asks again.
    if (message == WM_MOUSEMOVE && !trackingLeave_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
    }
    // On a release this waits until the end, when the capture may be gone, so the control hears
    // its click and release before any leave.
    if (!up)
        UpdateMouseControl(point, inside);

    // The control that holds the mouse gets the message wherever the pointer is. Without one, a
    // point that hits no enabled control is dropped but still counts as handled.
    TControl* target = captureControl_ != nullptr ? captureControl_ : ControlAt(point, false);
    if (target == nullptr) {
        if (up)
            UpdateMouseControl(point, inside);
        return true;
    }
    const POINT origin = target->FormOrigin();
    const int x = point.x - origin.x;
    const int y = point.y - origin.y;
    dispatchTargets_.push_back(target);
    // An index stays good when a nested dispatch makes the vector grow. Nested calls remove their
    // own entries, so this one is the last again when they return.
    const size_t depth = dispatchTargets_.size() - 1;
    struct PopOnExit {
        std::vector<TControl*>& targets;
        // Also runs when a handler throws, which keeps the entries matched to the calls in
        // progress.
        ~PopOnExit() { targets.pop_back(); }
    } pop{dispatchTargets_};
    const auto targetAlive = [&] { return dispatchTargets_[depth] == target; };

    if (message == WM_MOUSEMOVE) {
        target->MouseMove(shift, x, y);
    } else if (down) {
        // The first button pressed decides who holds the mouse; a second one pressed meanwhile
        // does not change it.
        if (captureControl_ == nullptr) {
            captureControl_ = target;
            SetCapture(handle_);
        }
        if (button == TMouseButton::mbLeft) {
            // A double click arrives as down, up, double click, up. The first release gives Click;
            // clearing the control here keeps the second from giving another.
            clickedControl_ = doubleClick ? nullptr : target;
            // As the system's buttons do: a click takes the focus.
            if (target->CanFocus())
                SetFocusedControl(target);
        }
        if (doubleClick) {
            shift |= ssDouble;
            if (button == TMouseButton::mbLeft)
                target->DblClick();
        }
        // DblClick may have deleted the target, in which case ControlRemoved has cleared its
        // entry.
        if (targetAlive())
            target->MouseDown(button, shift, x, y);
    } else if (up) {
        const bool clicked = button == TMouseButton::mbLeft && clickedControl_ == target;
        if (button == TMouseButton::mbLeft)
            clickedControl_ = nullptr;
        // The key flags tell which buttons are still down, so the capture lasts until the last one
        // is released. It is dropped before Click, whose handler may open a modal form that needs
        // the mouse.
        if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && captureControl_ != nullptr) {
            captureControl_ = nullptr;
            if (GetCapture() == handle_)
                ReleaseCapture();
        }
        const POINT local = {x, y};
        const RECT bounds = target->ClientRect();
        // A click needs the press and the release on the same control; dragging off before letting
        // go cancels it.
        if (clicked && PtInRect(&bounds, local))
            target->Click();
        if (targetAlive())
            target->MouseUp(button, shift, x, y);
        UpdateMouseControl(point, inside);
    }
    return true;
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr || form->handle_ == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // An exception must not travel through the system code that called this procedure, so it is
    // displayed here and the message counts as handled.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (...) {
        Application.HandleCurrentException();
        return 0;
    }
}

// The form's hook comes first, then accessibility, then the cases below. Cases that break still
// reach DefWindowProcW; those that return keep the message from it.
LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (WindowMessage(message, wParam, lParam, result))
        return result;
    if (HandleAccessibilityMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(handle_, &paint);
        if (dirty_ || !backBuffer_)
            Compose();
        BitBlt(dc, 0, 0, Width(), Height(), backBuffer_->Dc(), 0, 0, SRCCOPY);
        EndPaint(handle_, &paint);
        return 0;
    }
    case WM_CLOSE:
        Close();
        return 0;
    case WM_KEYDOWN:
        if (HandleKey(wParam, lParam))
            return 0;
        break;
    case WM_DPICHANGED:
        HandleDpiChanged(wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        // The focus mark depends on active_, so the picture has to be composed again.
        active_ = LOWORD(wParam) != WA_INACTIVE;
        InvalidateComposition();
        break;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Catches size changes that do not come from ApplyWindowBounds, such as those made by the
        // system. The hook's adjusted size is written back into the request; a refusal removes the
        // sizing and leaves any move.
        if (created_ && !applyingBounds_ && !rescaling_ && !(pos->flags & SWP_NOSIZE) &&
            (pos->cx != Width() || pos->cy != Height())) {
            int newWidth = pos->cx;
            int newHeight = pos->cy;
            if (FormCanResize(newWidth, newHeight)) {
                pos->cx = newWidth;
                pos->cy = newHeight;
            } else {
                pos->flags |= SWP_NOSIZE;
            }
        }
        break;
    }
    case WM_WINDOWPOSCHANGED:
        // Takes over bounds that were set from outside; those set by ApplyWindowBounds are already
        // recorded.
        if (!applyingBounds_) {
            RECT rect;
            GetWindowRect(handle_, &rect);
            UpdateBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        }
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            TControl* control = captureControl_;
            if (control == nullptr) {
                POINT point;
                GetCursorPos(&point);
                ScreenToClient(handle_, &point);
                control = ControlAt(point, false);
            }
            TCursor cursor = crDefault;
            // crDefault means that the control leaves the choice to its parent, so the walk goes
            // up to the first one with a cursor of its own.
            for (TControl* c = control != nullptr ? control : this; c != nullptr && cursor == crDefault;
                 c = c->Parent())
                cursor = c->Cursor();
            ::SetCursor(CursorHandle(cursor));
            return TRUE;
        }
        break;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. If that is another one or none, the
        // press in progress is given up.
        if (reinterpret_cast<HWND>(lParam) != handle_) {
            captureControl_ = nullptr;
            clickedControl_ = nullptr;
        }
        return 0;
    case WM_MOUSELEAVE:
        trackingLeave_ = false;
        // A control that holds the mouse keeps its hover state until the release, where
        // HandleMouse works it out anew.
        if (captureControl_ == nullptr)
            UpdateMouseControl({-1, -1}, false);
        return 0;
    default:
        if (message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK && HandleMouse(message, wParam, lParam))
            return 0;
        break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

// ---- TApplication

TApplication::~TApplication() {
    // Forms go first, since they hold COM interfaces that must be released before CoUninitialize.
    DestroyForms();
    if (handle_ != nullptr)
        DestroyWindow(handle_);
    if (comInitialized_)
        CoUninitialize();
}

void TApplication::Initialize() {
    // Success includes the answer that COM was already initialized on this thread, which needs its
    // own CoUninitialize too. A failure must not be balanced, so the flag stays false.
    if (!comInitialized_)
        comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    Handle();
}

HWND TApplication::Handle() {
    if (handle_ == nullptr) {
        RegisterApplicationClass();
        handle_ = CreateWindowExW(0, kApplicationClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, Instance(), nullptr);
    }
    return handle_;
}

std::wstring TApplication::ExeName() const {
    std::wstring path(32768, L'\0');
    // Cut to the length the system reports; on failure that is 0 and the path is empty.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

void TApplication::DestroyForms() {
    // Cleared first, so code run by the forms' destructors finds no main form. Removing from the
    // back destroys the newest form first.
    mainForm_ = nullptr;
    while (!forms_.empty())
        forms_.pop_back();
}

void TApplication::Run() {
    if (mainForm_ != nullptr && showMainForm_)
        mainForm_->Show();
    while (!terminated_ && HandleMessage()) {
    }
}

bool TApplication::ProcessMessage(MSG& message) {
    // PeekMessageW hands out WM_QUIT like any other message, so ProcessMessages relies on this
    // test.
    if (message.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (!ProcessMessage(message))
            break;
}

bool TApplication::HandleMessage() {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        terminated_ = true;
        return false;
    }
    return ProcessMessage(message);
}

void TApplication::Terminate() {
    // Terminated turns true when a loop takes WM_QUIT from the queue, not at this call.
    PostQuitMessage(0);
}

void TApplication::HandleException(const std::wstring& message) {
    if (OnException) {
        OnException(message);
        return;
    }
    std::wstring title = title_;
    if (title.empty()) {
        title = ExeName();
        // "C:\Tools\Setup.v2.exe" becomes "Setup.v2.exe", and cutting at the last dot gives
        // "Setup.v2". With no separator, npos + 1 wraps to 0 and nothing is erased.
        title.erase(0, title.find_last_of(L"\\/") + 1);
        if (const size_t dot = title.rfind(L'.'); dot != std::wstring::npos)
            title.resize(dot);
    }
    HWND owner = GetActiveWindow();
    if (owner == nullptr && mainForm_ != nullptr && IsWindowVisible(mainForm_->Handle()))
        owner = mainForm_->Handle();
    MessageBoxW(owner, message.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleCurrentException() {
    try {
        // Throws the exception being handled again to learn its type, so this must be called from
        // within a catch block; with no current exception the program would be terminated.
        throw;
    } catch (const SetupError& error) {
        HandleException(error.MessageIn(Words));
    } catch (const std::exception& error) {
        HandleException(FromUtf8(error.what()));
    } catch (...) {
        HandleException(Sentence{&SharedFailureBuiltIn::errUnknownError, {}}.In(Words));
    }
}
