#include "controls/ZvVclUrllabel.h"

#include <shellapi.h>

#include "base/WideString.h"

std::function<void(const std::wstring&)> TZvVclUrllabel::ShellOpen = [](const std::wstring& address) {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
};

TZvVclUrllabel::TZvVclUrllabel(TComponent* owner) : TCustomLabel(owner) {
    Font().SetStyle(fsUnderline);
    Font().SetColor(clBlue);
    SetCursor(crHandPoint);
    SetAutoSize(true);
    SetRole(TControlRole::Link);
    SetTabStop(true);
    SetFontHoverColor(clRed);
    SetFontLinkColor(clBlue);
    SetCaption(L"");
    SetURL(L"");
}

void TZvVclUrllabel::SetURL(const std::wstring& url) {
    if (url != url_)
        url_ = url;
}

void TZvVclUrllabel::SetFontLinkColor(TColor color) {
    fontLinkColor_ = color;
    Font().SetColor(color);
}

void TZvVclUrllabel::Click() {
    // Blanks decide only whether there is an address; the shell gets it as stored.
    if (!TrimControl(url_).empty())
        ShellOpen(url_);
    TCustomLabel::Click();
}

void TZvVclUrllabel::CMMouseEnter() {
    Font().SetColor(fontHoverColor_);
}

void TZvVclUrllabel::CMMouseLeave() {
    Font().SetColor(fontLinkColor_);
}
