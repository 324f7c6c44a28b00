#pragma once
// The windows' artwork, carried in the program as PNG resources of type RCDATA.
#include <string>

#include "forms/Graphics.h"

// Loads the PNG resource `name` into `picture`, with the resource `name`_2X as its double-size
// picture when the program carries one of twice the size. Raises SetupError when `name` is missing.
void LoadArtwork(TPicture& picture, const wchar_t* name);

// Gives `picture` the PNG resource `name` of `type` as its double-size picture, when the program
// carries one of exactly twice the picture's size; without it the picture is resampled.
void LoadDoubleSizePicture(TPicture& picture, const wchar_t* name, const wchar_t* type);

// The address of the licence-agreement page, a setting of the build (string resource).
std::wstring LicenseAgreementUrl();
inline constexpr unsigned LicenseUrlStringId = 100;
