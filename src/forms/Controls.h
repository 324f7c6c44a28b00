#pragma once
// The component and control tree of the form library. Components are owned by their owner
// (which destroys them with itself) and controls are shown inside their parent. Windowless
// controls get their mouse input from the form that hosts them, with the VCL's rules: enter
// and leave, press and release of any button with capture while a button is held, and a click
// on a left release over the control that was pressed, before that release's MouseUp.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/Canvas.h"
#include "forms/Graphics.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

// What a control is to the keyboard and to accessibility clients. Enter on a focused check box
// acts on the default button, as in the system's dialogs.
enum class TControlRole { None, PushButton, CheckBox, Link, Text, Picture, ProgressBar };

// A length that follows changes of scale without drifting: each change derives it from where it
// was first given (the value and the DPI), so 96 → 144 → 192 ends where 96 → 192 does, unless the
// program has set another value since, which is then where it starts from.
class TScaledLength {
public:
    int Rescale(int current, int fromDpi, int toDpi) {
        if (!given_ || current != last_) {
            given_ = true;
            base_ = current;
            baseDpi_ = fromDpi;
        }
        last_ = MulDiv(base_, toDpi, baseDpi_);
        return last_;
    }

private:
    bool given_ = false;
    int base_ = 0;
    int baseDpi_ = 96;
    int last_ = 0;
};

// The system cursor for a cursor value other than crDefault.
HCURSOR CursorHandle(TCursor cursor);

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    // Destroys the components it still owns, the last created first.
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }
    const std::wstring& Name() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

protected:
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::wstring name_;
    int tag_ = 0;
};

class TForm;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TControl* Parent() const { return parent_; }
    // Puts the control in front of its new parent's other controls of its kind.
    void SetParent(TControl* parent);
    // The controls shown inside this one, back to front.
    const std::vector<TControl*>& Controls() const { return controls_; }
    // The form that hosts this control (itself for a form), or null.
    virtual TForm* ParentForm() const;
    // Windowed controls (forms and pages) lie above every windowless sibling and hold children.
    virtual bool IsWindowed() const { return false; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    RECT ClientRect() const { return {0, 0, width_, height_}; }
    // The control's top-left in the client coordinates of its form.
    POINT FormOrigin() const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible together with every parent up to the form.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    // Whether the control still receives mouse presses while disabled (and ignores them itself),
    // rather than letting them through to what lies beneath.
    virtual bool TakesMouseWhenDisabled() const { return false; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    bool AutoSize() const { return autoSize_; }
    virtual void SetAutoSize(bool autoSize);
    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool transparent);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }

    void BringToFront();
    void SendToBack();
    // Asks the form to compose its client area again when it next paints.
    void Invalidate();
    // Composes and shows the form's client area now.
    void Repaint();

    // Draws the control itself with (0, 0) at its top-left; children are drawn after it.
    virtual void Paint(TCanvas& canvas);

    // Input, as the VCL's dynamic methods and control messages deliver it.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void CMMouseEnter();
    virtual void CMMouseLeave();
    // After every change of the control's position or size.
    virtual void WMWindowPosChanged() {}
    // Scales the control from `fromDpi` to `toDpi` pixels per inch (96 is the layout as built):
    // its bounds, its font, its focus mark and its children (pictures too, in the controls that
    // show them).
    virtual void ChangeScale(int toDpi, int fromDpi);

    // Keyboard: Tab stops at a control with TabStop, in rising TabOrder (equal orders keep the
    // order of creation; two controls that take turns at one place share an order). Enter acts on
    // the showing Default control when the focus gives no other, Esc on the showing Cancel one.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool Default() const { return default_; }
    void SetDefault(bool isDefault) { default_ = isDefault; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool isCancel) { cancel_ = isCancel; }
    // A tab stop that is showing and enabled.
    bool CanFocus() const { return tabStop_ && Showing() && Enabled(); }
    // What Space or Enter does to the control: its click, by the rules of its mouse click.
    virtual void KeyActivate() { Click(); }
    // The focus mark: a dotted outline, in the control's coordinates, and its colour.
    virtual RECT FocusMark() const { return focusMark_.right > focusMark_.left ? focusMark_ : ClientRect(); }
    TColor FocusMarkColor() const { return focusMarkColor_; }
    void SetFocusMark(const RECT& mark, TColor color) {
        focusMark_ = mark;
        SetFocusMarkColor(color);
    }
    void SetFocusMarkColor(TColor color) {
        focusMarkColor_ = color;
        Invalidate();
    }

    // Accessibility: the role, the name (AccessibleName when set, else the control's text) and
    // whether it is checked.
    TControlRole Role() const { return role_; }
    void SetRole(TControlRole role) { role_ = role; }
    void SetAccessibleName(const std::wstring& name) { accessibleName_ = name; }
    virtual std::wstring AccessibleName() const { return accessibleName_; }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }
    // The value a client reads (a progress bar's percentage, a link's address).
    // A change is announced to accessibility clients (EVENT_OBJECT_VALUECHANGE).
    void SetAccessibleValue(const std::wstring& value);
    virtual std::wstring AccessibleValue() const { return accessibleValue_; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    // Stores new bounds, redraws and raises WMWindowPosChanged when they changed.
    void UpdateBounds(int left, int top, int width, int height);
    // Called when the font changes; the base only redraws.
    virtual void FontChanged() { Invalidate(); }

private:
    friend class TForm;
    void RemoveControl(TControl* control);

    TControl* parent_ = nullptr;
    std::vector<TControl*> controls_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TCursor cursor_ = crDefault;
    bool autoSize_ = false;
    bool transparent_ = false;
    TColor color_ = clBtnFace;
    TFont font_;
    bool tabStop_ = false;
    int tabOrder_ = 0;
    bool default_ = false;
    bool cancel_ = false;
    RECT focusMark_ = {0, 0, 0, 0};
    TColor focusMarkColor_ = clBlack;
    TControlRole role_ = TControlRole::None;
    std::wstring accessibleName_;
    std::wstring accessibleValue_;
    bool checked_ = false;
    TScaledLength scaledBounds_[4];
    TScaledLength scaledMark_[4];
    TScaledLength scaledFontHeight_;
};

// Composition, in the client coordinates of the form that hosts the control (the canvas's
// clip rectangle bounds what is drawn):
// the control and, above it, its windowless children then its windowed children, back to front.
void PaintControl(TControl& control, TCanvas& canvas);
// What shows through a transparent container: its parent's background and the parent's
// windowless controls (a form fills its colour).
void PaintLayerBeneath(TControl& container, TCanvas& canvas);
// The container's own background: a form's colour, or for a page what lies beneath it.
void PaintBackground(TControl& container, TCanvas& canvas);
