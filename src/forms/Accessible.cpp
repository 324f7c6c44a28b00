#include "forms/Accessible.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Module.h"
#include "forms/Forms.h"

namespace {

// oleacc.dll is not one of the libraries Windows always takes from its system folder, so it is
// loaded at run time from there (a static import could be planted beside the program).
struct AccessibilityLibrary {
    UniqueModule Module;
    decltype(&LresultFromObject) ResultFromObject = nullptr;
    decltype(&AccessibleObjectFromWindow) ObjectFromWindow = nullptr;
};

const AccessibilityLibrary& Oleacc() {
    static const AccessibilityLibrary library = [] {
        AccessibilityLibrary loaded;
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return loaded;
        loaded.Module = LoadLibraryFromPath(std::wstring(system) + L"\\oleacc.dll");
        if (loaded.Module) {
            loaded.ResultFromObject =
                ProcAddress<decltype(&LresultFromObject)>(loaded.Module.get(), "LresultFromObject");
            loaded.ObjectFromWindow = ProcAddress<decltype(&AccessibleObjectFromWindow)>(
                loaded.Module.get(), "AccessibleObjectFromWindow");
        }
        return loaded;
    }();
    return library;
}

BSTR AllocString(const std::wstring& text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (text.empty())
        return S_FALSE;
    *out = AllocString(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

long SystemRole(TControlRole role) {
    switch (role) {
    case TControlRole::PushButton:
        return ROLE_SYSTEM_PUSHBUTTON;
    case TControlRole::CheckBox:
        return ROLE_SYSTEM_CHECKBUTTON;
    case TControlRole::Link:
        return ROLE_SYSTEM_LINK;
    case TControlRole::Text:
        return ROLE_SYSTEM_STATICTEXT;
    case TControlRole::Picture:
        return ROLE_SYSTEM_GRAPHIC;
    case TControlRole::ProgressBar:
        return ROLE_SYSTEM_PROGRESSBAR;
    case TControlRole::None:
    default:
        return ROLE_SYSTEM_CLIENT;
    }
}

// The names the system's own controls give their default actions.
std::wstring DefaultActionName(const TControl& control) {
    switch (control.Role()) {
    case TControlRole::PushButton:
        return L"Press";
    case TControlRole::CheckBox:
        return control.Checked() ? L"Uncheck" : L"Check";
    case TControlRole::Link:
        return L"Jump";
    default:
        return L"";
    }
}

class FormAccessible final : public IAccessible {
public:
    explicit FormAccessible(TForm& form) : form_(&form) {}

    void Disconnect() { form_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: clients call the interface's methods directly; no type information is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr)
            return E_POINTER;
        *parent = nullptr;
        if (form_ == nullptr)
            return RPC_E_DISCONNECTED;
        if (Oleacc().ObjectFromWindow == nullptr)
            return E_FAIL;
        return Oleacc().ObjectFromWindow(form_->Handle(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                         reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr)
            return E_POINTER;
        if (form_ == nullptr)
            return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(form_->AccessibleControls().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        return control != nullptr ? S_FALSE : E_INVALIDARG; // the children are simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        return ReturnText(control != nullptr ? control->AccessibleName() : form_->Caption(), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        return ReturnText(control != nullptr ? control->AccessibleValue() : L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        return ReturnText(L"", description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr)
            return E_POINTER;
        VariantInit(role);
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        role->vt = VT_I4;
        role->lVal = control != nullptr ? SystemRole(control->Role()) : ROLE_SYSTEM_CLIENT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr)
            return E_POINTER;
        VariantInit(state);
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        long bits = 0;
        const bool windowHasFocus = GetFocus() == form_->Handle();
        if (control == nullptr) {
            bits = STATE_SYSTEM_FOCUSABLE | (windowHasFocus ? STATE_SYSTEM_FOCUSED : 0);
            if (!IsWindowVisible(form_->Handle()))
                bits |= STATE_SYSTEM_INVISIBLE;
        } else {
            if (!control->Showing())
                bits |= STATE_SYSTEM_INVISIBLE;
            if (!control->Enabled())
                bits |= STATE_SYSTEM_UNAVAILABLE;
            if (control->TabStop())
                bits |= STATE_SYSTEM_FOCUSABLE;
            if (control->TabStop() && control == form_->FocusedControl() && windowHasFocus)
                bits |= STATE_SYSTEM_FOCUSED;
            if (control->Role() == TControlRole::CheckBox && control->Checked())
                bits |= STATE_SYSTEM_CHECKED;
            if (control->Role() == TControlRole::Link)
                bits |= STATE_SYSTEM_LINKED;
            if (control->Default())
                bits |= STATE_SYSTEM_DEFAULT;
            if (control->Role() == TControlRole::Text || control->Role() == TControlRole::ProgressBar)
                bits |= STATE_SYSTEM_READONLY;
        }
        state->vt = VT_I4;
        state->lVal = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return ReturnText(L"", help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file != nullptr)
            *file = nullptr;
        if (topic != nullptr)
            *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
        return ReturnText(L"", shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override {
        if (focused == nullptr)
            return E_POINTER;
        VariantInit(focused);
        if (form_ == nullptr)
            return RPC_E_DISCONNECTED;
        if (GetFocus() != form_->Handle())
            return S_FALSE;
        focused->vt = VT_I4;
        focused->lVal = form_->AccessibleChildId(form_->FocusedControl());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection == nullptr)
            return E_POINTER;
        VariantInit(selection);
        return form_ != nullptr ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        return ReturnText(control != nullptr ? DefaultActionName(*control) : L"", action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        if (flags != SELFLAG_TAKEFOCUS || control == nullptr || !control->CanFocus())
            return E_INVALIDARG;
        form_->SetFocusedControl(control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
            return E_POINTER;
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        POINT at = control != nullptr ? control->FormOrigin() : POINT{0, 0};
        ClientToScreen(form_->Handle(), &at);
        *left = at.x;
        *top = at.y;
        *width = control != nullptr ? control->Width() : form_->ClientWidth();
        *height = control != nullptr ? control->Height() : form_->ClientHeight();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr)
            return E_POINTER;
        VariantInit(end);
        TControl* control = nullptr;
        const HRESULT found = Resolve(start, control);
        if (FAILED(found))
            return found;
        const long count = static_cast<long>(form_->AccessibleControls().size());
        const long from = control != nullptr ? form_->AccessibleChildId(control) : 0;
        long to = 0;
        if (control == nullptr && direction == NAVDIR_FIRSTCHILD)
            to = 1;
        else if (control == nullptr && direction == NAVDIR_LASTCHILD)
            to = count;
        else if (control != nullptr && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN))
            to = from + 1;
        else if (control != nullptr && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP))
            to = from - 1;
        if (to < 1 || to > count)
            return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr)
            return E_POINTER;
        VariantInit(hit);
        if (form_ == nullptr)
            return RPC_E_DISCONNECTED;
        POINT point = {x, y};
        ScreenToClient(form_->Handle(), &point);
        const RECT client = form_->ClientRect();
        if (!PtInRect(&client, point))
            return S_FALSE;
        TControl* control = form_->ControlAt(point, true);
        while (control != nullptr && control != form_ && form_->AccessibleChildId(control) == 0)
            control = control->Parent();
        hit->vt = VT_I4;
        hit->lVal = control != nullptr && control != form_ ? form_->AccessibleChildId(control) : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        TControl* control = nullptr;
        const HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        if (control == nullptr || DefaultActionName(*control).empty())
            return DISP_E_MEMBERNOTFOUND;
        if (!control->Showing() || !control->Enabled())
            return E_FAIL; // as a click on it would do nothing
        form_->PostDefaultAction(control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~FormAccessible() = default;

    // The control a child id names (null for the client object itself).
    HRESULT Resolve(const VARIANT& child, TControl*& control) const {
        control = nullptr;
        if (form_ == nullptr)
            return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF)
            return S_OK;
        const std::vector<TControl*> controls = form_->AccessibleControls();
        if (child.lVal < 1 || child.lVal > static_cast<long>(controls.size()))
            return E_INVALIDARG;
        control = controls[child.lVal - 1];
        return S_OK;
    }

    TForm* form_;
    LONG references_ = 1;
};

} // namespace

IAccessible* CreateFormAccessible(TForm& form) {
    return new FormAccessible(form);
}

void DisconnectFormAccessible(IAccessible* accessible) {
    if (accessible == nullptr)
        return;
    static_cast<FormAccessible*>(accessible)->Disconnect();
    CoDisconnectObject(accessible, 0);
}

// ---- the form's side

namespace {

UINT DefaultActionMessage() {
    static const UINT message = RegisterWindowMessageW(L"SetupFormDefaultAction");
    return message;
}

} // namespace

std::vector<TControl*> TForm::AccessibleControls() const {
    std::vector<TControl*> controls;
    for (TControl* control : AllControls())
        if (control->Role() != TControlRole::None)
            controls.push_back(control);
    return controls;
}

long TForm::AccessibleChildId(const TControl* control) const {
    if (control == nullptr)
        return CHILDID_SELF;
    const std::vector<TControl*> controls = AccessibleControls();
    const auto at = std::find(controls.begin(), controls.end(), control);
    return at == controls.end() ? CHILDID_SELF : static_cast<long>(at - controls.begin()) + 1;
}

void TForm::PostDefaultAction(TControl* control) {
    PostMessageW(handle_, DefaultActionMessage(), static_cast<WPARAM>(AccessibleChildId(control)), 0);
}

LRESULT TForm::AnswerGetObject(WPARAM wParam, LPARAM lParam) {
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT) || Oleacc().ResultFromObject == nullptr)
        return DefWindowProcW(handle_, WM_GETOBJECT, wParam, lParam);
    if (!accessible_)
        accessible_.reset(CreateFormAccessible(*this));
    return Oleacc().ResultFromObject(IID_IAccessible, wParam, accessible_.get());
}

bool TForm::HandleAccessibilityMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_GETOBJECT) {
        result = AnswerGetObject(wParam, lParam);
        return true;
    }
    if (message == DefaultActionMessage()) {
        // Looked up again: the control may have gone since the client asked.
        const std::vector<TControl*> controls = AccessibleControls();
        const size_t id = static_cast<size_t>(wParam);
        if (id >= 1 && id <= controls.size())
            KeyActivate(controls[id - 1]);
        result = 0;
        return true;
    }
    return false;
}

void TForm::NotifyFocus() {
    NotifyAccessibleEvent(EVENT_OBJECT_FOCUS, focusedControl_);
}

void TForm::NotifyAccessibleEvent(DWORD event, const TControl* control) {
    if (IsWindowVisible(handle_))
        NotifyWinEvent(event, handle_, OBJID_CLIENT, AccessibleChildId(control));
}

void TForm::DisconnectAccessible() {
    DisconnectFormAccessible(accessible_.get());
    accessible_.reset();
}
