#include "skin/Artwork.h"

#include <windows.h>

#include "base/Resources.h"

void LoadArtwork(TPicture& picture, const wchar_t* name) {
    const ImageResource resource = FindImageResource(name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    TPngImage image;
    image.LoadFromMemory(resource.Data, resource.Size);
    picture.Assign(image);
}

std::wstring LicenseAgreementUrl() {
    const wchar_t* text = nullptr;
    // With a length of 0 LoadStringW gives a pointer to the resource's own text.
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), LicenseUrlStringId, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}
