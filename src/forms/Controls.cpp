#include "forms/Controls.h"

#include <algorithm>

#include "forms/Forms.h"

HCURSOR CursorHandle(TCursor cursor) {
    const wchar_t* id = IDC_ARROW;
    switch (cursor) {
    case crCross:
        id = IDC_CROSS;
        break;
    case crIBeam:
        id = IDC_IBEAM;
        break;
    case crHourGlass:
        id = IDC_WAIT;
        break;
    case crHandPoint:
        id = IDC_HAND;
        break;
    default:
        break;
    }
    return LoadCursorW(nullptr, id);
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::DestroyComponents() {
    // Each destructor takes the component out of this list.
    while (!components_.empty())
        delete components_.back();
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
    font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
    // As the VCL does, a control destroys the children it still holds.
    while (!controls_.empty())
        delete controls_.back();
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
}

void TControl::RemoveControl(TControl* control) {
    if (TForm* form = ParentForm())
        form->ControlRemoved(control);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    control->parent_ = nullptr;
    Invalidate();
}

void TControl::SetParent(TControl* parent) {
    if (parent == parent_)
        return;
    if (parent_ != nullptr)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->controls_.push_back(this);
        Invalidate();
    }
}

TForm* TControl::ParentForm() const {
    return parent_ != nullptr ? parent_->ParentForm() : nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    UpdateBounds(left, top, width, height);
}

void TControl::UpdateBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
    WMWindowPosChanged();
}

POINT TControl::FormOrigin() const {
    POINT origin = {0, 0};
    for (const TControl* c = this; c != nullptr && c->parent_ != nullptr; c = c->parent_) {
        origin.x += c->left_;
        origin.y += c->top_;
    }
    return origin;
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    Invalidate();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_)
        if (!c->visible_)
            return false;
    return true;
}

void TControl::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Invalidate();
    }
}

void TControl::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
}

void TControl::SetTransparent(bool transparent) {
    if (transparent != transparent_) {
        transparent_ = transparent;
        Invalidate();
    }
}

void TControl::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        Invalidate();
    }
}

void TControl::BringToFront() {
    if (parent_ == nullptr)
        return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack() {
    if (parent_ == nullptr)
        return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    Invalidate();
}

void TControl::Invalidate() {
    if (TForm* form = ParentForm())
        form->InvalidateComposition();
}

void TControl::Repaint() {
    if (TForm* form = ParentForm())
        form->Repaint();
}

void TControl::Paint(TCanvas&) {}

void TControl::ChangeScale(int toDpi, int fromDpi) {
    const auto rescale = [toDpi, fromDpi](TScaledLength& memo, int length) {
        return memo.Rescale(length, fromDpi, toDpi);
    };
    const int left = rescale(scaledBounds_[0], left_);
    const int top = rescale(scaledBounds_[1], top_);
    const int width = rescale(scaledBounds_[2], width_);
    const int height = rescale(scaledBounds_[3], height_);
    SetBounds(left, top, width, height);
    if (focusMark_.right > focusMark_.left)
        focusMark_ = {rescale(scaledMark_[0], focusMark_.left), rescale(scaledMark_[1], focusMark_.top),
                      rescale(scaledMark_[2], focusMark_.right), rescale(scaledMark_[3], focusMark_.bottom)};
    if (font_.Height() != 0)
        font_.SetHeight(rescale(scaledFontHeight_, font_.Height()));
    // A copy: a child's scaling never adds or removes children, but keep the loop safe.
    const std::vector<TControl*> children = controls_;
    for (TControl* child : children)
        child->ChangeScale(toDpi, fromDpi);
}

void TControl::SetAccessibleValue(const std::wstring& value) {
    if (value == accessibleValue_)
        return;
    accessibleValue_ = value;
    if (TForm* form = ParentForm())
        form->NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE, this);
}

void TControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::CMMouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TControl::CMMouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// ---- composition

namespace {

RECT ControlRectOnForm(const TControl& control) {
    const POINT origin = control.FormOrigin();
    return {origin.x, origin.y, origin.x + control.Width(), origin.y + control.Height()};
}

// Children of a container in painting order: windowless ones first, then windowed ones.
template <typename F> void ForEachChildBackToFront(const TControl& container, bool windowed, F&& f) {
    for (TControl* child : container.Controls())
        if (child->IsWindowed() == windowed && child->Visible())
            f(*child);
}

} // namespace

void PaintControl(TControl& control, TCanvas& canvas) {
    const RECT outer = canvas.Clip();
    const POINT outerOrigin = canvas.Origin();
    const RECT bounds = ControlRectOnForm(control);
    RECT clip;
    if (IntersectRect(&clip, &outer, &bounds)) {
        canvas.SetClip(clip);
        canvas.SetOrigin({bounds.left, bounds.top});
        control.Paint(canvas);
        ForEachChildBackToFront(control, false, [&](TControl& child) { PaintControl(child, canvas); });
        ForEachChildBackToFront(control, true, [&](TControl& child) { PaintControl(child, canvas); });
    }
    canvas.SetClip(outer);
    canvas.SetOrigin(outerOrigin);
}

void PaintBackground(TControl& container, TCanvas& canvas) {
    if (container.Parent() == nullptr) {
        const POINT origin = canvas.Origin();
        canvas.SetOrigin({0, 0});
        canvas.SetBrushStyle(TBrushStyle::bsSolid);
        canvas.SetBrushColor(container.Color());
        canvas.FillRect(canvas.Clip());
        canvas.SetOrigin(origin);
        return;
    }
    PaintLayerBeneath(container, canvas);
}

void PaintLayerBeneath(TControl& container, TCanvas& canvas) {
    TControl* parent = container.Parent();
    if (parent == nullptr)
        return;
    const RECT outer = canvas.Clip();
    const POINT outerOrigin = canvas.Origin();
    PaintBackground(*parent, canvas);
    ForEachChildBackToFront(*parent, false, [&](TControl& child) { PaintControl(child, canvas); });
    canvas.SetClip(outer);
    canvas.SetOrigin(outerOrigin);
}
