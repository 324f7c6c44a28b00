#include "ui/Artwork.h"

#include <windows.h>

#include "base/Error.h"

void LoadArtwork(TPicture& picture, const wchar_t* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        throw SetupError(std::wstring(L"Resource ") + name + L" not found");
    TPngImage image;
    image.LoadFromMemory(bytes, SizeofResource(module, info));
    picture.Assign(image);
}

std::wstring LicenseAgreementUrl() {
    const wchar_t* text = nullptr;
    // With a length of 0 LoadStringW gives a pointer to the resource's own text.
    const int length = LoadStringW(GetModuleHandleW(nullptr), LicenseUrlStringId, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}
