// An accessibility client, as a screen reader sees a window: it asks the visible setup window
// of a given size for its client object through oleacc and lists the object and each child (one
// UTF-8 line each: child id, role, states, name, value, default action, tab-separated), or does
// one child's default action.
// It can also record, for some seconds, the names of the controls that the window's focus events
// announce ("OUT.ready" shows that it listens).
// usage: AccessibilityClient list WIDTH HEIGHT OUT.txt
//        AccessibilityClient press WIDTH HEIGHT CHILD-ID
//        AccessibilityClient watch WIDTH HEIGHT OUT.txt SECONDS
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "base/WideString.h"

#include "SetupWindowSearch.h"

namespace {

std::wstring RoleName(long role) {
    switch (role) {
    case ROLE_SYSTEM_CLIENT:
        return L"client";
    case ROLE_SYSTEM_PUSHBUTTON:
        return L"button";
    case ROLE_SYSTEM_CHECKBUTTON:
        return L"checkbox";
    case ROLE_SYSTEM_LINK:
        return L"link";
    case ROLE_SYSTEM_STATICTEXT:
        return L"text";
    case ROLE_SYSTEM_GRAPHIC:
        return L"picture";
    case ROLE_SYSTEM_PROGRESSBAR:
        return L"progressbar";
    default:
        return L"role" + std::to_wstring(role);
    }
}

std::wstring StateNames(long state) {
    const std::pair<long, const wchar_t*> names[] = {
        {STATE_SYSTEM_INVISIBLE, L"invisible"}, {STATE_SYSTEM_UNAVAILABLE, L"unavailable"},
        {STATE_SYSTEM_FOCUSABLE, L"focusable"}, {STATE_SYSTEM_FOCUSED, L"focused"},
        {STATE_SYSTEM_CHECKED, L"checked"},     {STATE_SYSTEM_LINKED, L"linked"},
        {STATE_SYSTEM_DEFAULT, L"default"},     {STATE_SYSTEM_READONLY, L"readonly"}};
    std::wstring text;
    for (const auto& [bit, name] : names)
        if (state & bit)
            text += (text.empty() ? L"" : L",") + std::wstring(name);
    return text;
}

using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);

std::wstring Text(IAccessible& object, Getter getter, VARIANT child) {
    BSTR text = nullptr;
    std::wstring result = SUCCEEDED((object.*getter)(child, &text)) && text != nullptr ? text : L"";
    SysFreeString(text);
    return result;
}

std::wstring Describe(IAccessible& object, long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    object.get_accRole(child, &role);
    object.get_accState(child, &state);
    return std::to_wstring(id) + L"\t" + RoleName(role.vt == VT_I4 ? role.lVal : -1) + L"\t" +
           StateNames(state.vt == VT_I4 ? state.lVal : 0) + L"\t" +
           Text(object, &IAccessible::get_accName, child) + L"\t" +
           Text(object, &IAccessible::get_accValue, child) + L"\t" +
           Text(object, &IAccessible::get_accDefaultAction, child);
}

bool WriteUtf8(const std::wstring& path, const std::wstring& text) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr)
        return false;
    const std::string bytes = ToUtf8(text);
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && written;
}

struct HeardEvent {
    DWORD kind;
    HWND window;
    LONG object;
    LONG child;
};
std::vector<HeardEvent> events;

// Only noted here: asking for the name is a call into the other process, during which the next
// event's callback would run first.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD kind, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (kind == EVENT_OBJECT_FOCUS || kind == EVENT_OBJECT_STATECHANGE)
        events.push_back({kind, window, object, child});
}

// One line per event: "focus" and the name, or "state", the name and the object's states (as
// they are when the watch ends).
std::wstring EventNames() {
    std::wstring names;
    for (const HeardEvent& event : events) {
        ComPtr<IAccessible> accessible;
        VARIANT id;
        VariantInit(&id);
        std::wstring name, states;
        if (SUCCEEDED(
                AccessibleObjectFromEvent(event.window, event.object, event.child, accessible.put(), &id)) &&
            accessible) {
            name = Text(*accessible.get(), &IAccessible::get_accName, id);
            VARIANT state;
            VariantInit(&state);
            if (SUCCEEDED(accessible->get_accState(id, &state)) && state.vt == VT_I4)
                states = StateNames(state.lVal);
        }
        if (event.kind == EVENT_OBJECT_FOCUS)
            names += L"focus\t" + name + L"\n";
        else
            names += L"state\t" + name + L"\t" + states + L"\n";
    }
    return names;
}

// Records the focus and state-change events of the window's process for `seconds`; "OUT.ready"
// tells that the hook is in place.
int Watch(HWND window, const std::wstring& out, int seconds) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE, nullptr, OnEvent,
                                               process, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr)
        return 8;
    if (FILE* ready = _wfopen((out + L".ready").c_str(), L"wb"))
        fclose(ready);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - GetTickCount64()), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
    return WriteUtf8(out, EventNames()) ? 0 : 7;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 6)
        return 2;
    const std::wstring command = argv[1];
    const HWND window = FindSetupWindowOfSize(_wtoi(argv[2]), _wtoi(argv[3]));
    if (window == nullptr)
        return 3;
    const ScopedComInit com;
    if (command == L"watch" && argc == 6)
        return Watch(window, argv[4], _wtoi(argv[5]));
    ComPtr<IAccessible> client;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          client.put_void())) ||
        !client)
        return 4;
    if (command == L"press") {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = _wtoi(argv[4]);
        return client->accDoDefaultAction(child) == S_OK ? 0 : 5;
    }
    LONG count = 0;
    if (FAILED(client->get_accChildCount(&count)))
        return 6;
    std::wstring listing = Describe(*client.get(), CHILDID_SELF) + L"\n";
    for (long id = 1; id <= count; ++id)
        listing += Describe(*client.get(), id) + L"\n";
    return WriteUtf8(argv[4], listing) ? 0 : 7;
}
