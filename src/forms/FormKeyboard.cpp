// The form's keyboard: focus among its windowless controls, Tab and Shift+Tab, Space and Enter
// on the focused control, Enter on the default control, Esc on the cancel control, and the
// focus mark. Keys act through the controls' own click rules, so what a mouse cannot do (a
// disabled button, a refused close) a key cannot do either.
#include <algorithm>

#include "forms/Forms.h"

namespace {

void CollectControls(const TControl& container, std::vector<TControl*>& out) {
    for (TControl* child : container.Controls()) {
        out.push_back(child);
        CollectControls(*child, out);
    }
}

// The creation order of a control tree: z-order changes (pages brought to front) reorder the
// children lists, but never the tab order.
bool CreatedBefore(const TControl* a, const TControl* b, const std::vector<TComponent*>& created) {
    const auto pa = std::find(created.begin(), created.end(), a);
    const auto pb = std::find(created.begin(), created.end(), b);
    return pa < pb;
}

void CollectComponents(const TComponent& owner, std::vector<TComponent*>& out) {
    for (TComponent* component : owner.Components()) {
        out.push_back(component);
        CollectComponents(*component, out);
    }
}

bool IsRepeat(LPARAM flags) {
    return (flags & (1 << 30)) != 0; // the key was already down: auto-repeat
}

} // namespace

std::vector<TControl*> TForm::AllControls() const {
    std::vector<TControl*> controls;
    CollectControls(*this, controls);
    std::vector<TComponent*> created;
    CollectComponents(*this, created);
    std::stable_sort(controls.begin(), controls.end(),
                     [&](const TControl* a, const TControl* b) { return CreatedBefore(a, b, created); });
    return controls;
}

std::vector<TControl*> TForm::TabStops() const {
    std::vector<TControl*> stops;
    for (TControl* control : AllControls())
        if (control->CanFocus())
            stops.push_back(control);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return stops;
}

TControl* TForm::DefaultControl() const {
    for (TControl* control : AllControls())
        if (control->Default() && control->Showing() && control->Enabled())
            return control;
    return nullptr;
}

TControl* TForm::CancelControl() const {
    for (TControl* control : AllControls())
        if (control->Cancel() && control->Showing() && control->Enabled())
            return control;
    return nullptr;
}

TControl* TForm::FocusedControl() {
    if (focusedControl_ != nullptr && focusedControl_->CanFocus())
        return focusedControl_;
    TControl* next = nullptr;
    const std::vector<TControl*> stops = TabStops();
    if (focusedControl_ != nullptr) {
        const int order = focusedControl_->TabOrder();
        const auto twin = std::find_if(stops.begin(), stops.end(),
                                       [order](const TControl* c) { return c->TabOrder() == order; });
        if (twin != stops.end())
            next = *twin;
    }
    if (next == nullptr) {
        TControl* fallback = DefaultControl();
        if (fallback != nullptr && fallback->CanFocus())
            next = fallback;
    }
    SetFocusedControl(next);
    return focusedControl_;
}

void TForm::SetFocusedControl(TControl* control) {
    if (control == focusedControl_)
        return;
    focusedControl_ = control;
    InvalidateComposition();
    NotifyFocus();
}

void TForm::SelectNext(bool forward) {
    const std::vector<TControl*> stops = TabStops();
    if (stops.empty())
        return;
    TControl* current = FocusedControl();
    auto at = std::find(stops.begin(), stops.end(), current);
    size_t index;
    if (at == stops.end())
        index = forward ? 0 : stops.size() - 1;
    else if (forward)
        index = (static_cast<size_t>(at - stops.begin()) + 1) % stops.size();
    else
        index = (static_cast<size_t>(at - stops.begin()) + stops.size() - 1) % stops.size();
    SetFocusedControl(stops[index]);
}

void TForm::KeyActivate(TControl* control) {
    if (control == nullptr || !control->Showing() || !control->Enabled())
        return;
    // The same guard as a mouse dispatch: the handler may destroy the control.
    dispatchTargets_.push_back(control);
    struct PopOnExit {
        std::vector<TControl*>& targets;
        ~PopOnExit() { targets.pop_back(); }
    } pop{dispatchTargets_};
    control->KeyActivate();
}

bool TForm::HandleKey(WPARAM key, LPARAM flags) {
    switch (key) {
    case VK_TAB:
        if (!focusMarkShown_) {
            focusMarkShown_ = true;
            InvalidateComposition();
        }
        SelectNext(GetKeyState(VK_SHIFT) >= 0);
        return true;
    case VK_SPACE:
        if (!IsRepeat(flags))
            KeyActivate(FocusedControl());
        return true;
    case VK_RETURN: {
        if (IsRepeat(flags))
            return true;
        TControl* focused = FocusedControl();
        KeyActivate(focused != nullptr && focused->Role() != TControlRole::CheckBox ? focused
                                                                                    : DefaultControl());
        return true;
    }
    case VK_ESCAPE:
        if (!IsRepeat(flags))
            KeyActivate(CancelControl());
        return true;
    default:
        return false;
    }
}

void TForm::PaintFocusMark(TCanvas& canvas) {
    if (!FocusMarkShown())
        return;
    TControl* focused = FocusedControl();
    if (focused == nullptr)
        return;
    const POINT origin = focused->FormOrigin();
    RECT mark = focused->FocusMark();
    OffsetRect(&mark, origin.x, origin.y);
    TBitmapSurface& surface = canvas.Surface();
    if (surface.BytesPerPixel() < 3)
        return;
    GdiFlush(); // the pixels are written directly, after what GDI has drawn
    const COLORREF rgb = ColorToRGB(focused->FocusMarkColor());
    // A dotted outline, every other pixel, as the system draws its focus rectangle.
    const auto dot = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height() || (x + y) % 2 != 0)
            return;
        uint8_t* pixel = surface.Row(y) + x * surface.BytesPerPixel();
        pixel[0] = GetBValue(rgb);
        pixel[1] = GetGValue(rgb);
        pixel[2] = GetRValue(rgb);
    };
    for (int x = mark.left; x < mark.right; ++x) {
        dot(x, mark.top);
        dot(x, mark.bottom - 1);
    }
    for (int y = mark.top; y < mark.bottom; ++y) {
        dot(mark.left, y);
        dot(mark.right - 1, y);
    }
}
