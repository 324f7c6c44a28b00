#pragma once
// A label that behaves as a hyperlink: hand pointer, one colour while the pointer is over it
// and another otherwise; a click hands its address to the shell, then raises OnClick.
#include <functional>
#include <string>

#include "forms/StdCtrls.h"

class TZvVclUrllabel : public TCustomLabel {
public:
    explicit TZvVclUrllabel(TComponent* owner);

    const std::wstring& URL() const { return url_; }
    void SetURL(const std::wstring& url);
    TColor FontHoverColor() const { return fontHoverColor_; }
    void SetFontHoverColor(TColor color) { fontHoverColor_ = color; }
    TColor FontLinkColor() const { return fontLinkColor_; }
    void SetFontLinkColor(TColor color);

    void Click() override;
    // The focus mark surrounds the text with a pixel of room.
    RECT FocusMark() const override { return {-2, -1, Width() + 2, Height() + 1}; }
    std::wstring AccessibleValue() const override { return url_; }

    // How an address reaches the shell: ShellExecuteW(0, "open", address, none, none, SW_SHOW),
    // its result ignored. Replaceable so that a test can see an address that Wine's shell
    // itself would refuse.
    static std::function<void(const std::wstring& address)> ShellOpen;
    // Only the colour changes; the parent is not told and no enter or leave event is raised.
    void CMMouseEnter() override;
    void CMMouseLeave() override;

private:
    std::wstring url_;
    TColor fontHoverColor_ = clRed;
    TColor fontLinkColor_ = clBlue;
};
