#include "skin/Artwork.h"

#include <windows.h>

#include "base/Resources.h"

namespace {

const wchar_t* const RcData = MAKEINTRESOURCEW(10); // RT_RCDATA

} // namespace

void LoadArtwork(TPicture& picture, const wchar_t* name) {
    const ImageResource resource = FindImageResource(name, RcData);
    TPngImage image;
    image.LoadFromMemory(resource.Data, resource.Size);
    TPicture loaded; // given whole: a control that shows it scales it once
    loaded.Assign(image);
    LoadDoubleSizePicture(loaded, (std::wstring(name) + L"_2X").c_str(), RcData);
    picture.Assign(loaded);
}

void LoadDoubleSizePicture(TPicture& picture, const wchar_t* name, const wchar_t* type) {
    // Optional: a vendor's setup may carry none.
    if (FindResourceW(nullptr, name, type) == nullptr)
        return;
    const ImageResource resource = FindImageResource(name, type); // mapped for the program's life
    picture.SetDoubleSizeSource([resource] {
        TPngImage image;
        image.LoadFromMemory(resource.Data, resource.Size);
        return image;
    });
}

std::wstring LicenseAgreementUrl() {
    const wchar_t* text = nullptr;
    // With a length of 0 LoadStringW gives a pointer to the resource's own text.
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), LicenseUrlStringId, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}
