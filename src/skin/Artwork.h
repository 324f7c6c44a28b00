#pragma once
// The windows' artwork, carried in the program as PNG resources of type RCDATA.
#include <string>

#include "forms/Graphics.h"

// Loads the PNG resource `name` into `picture`. Raises SetupError when it is missing.
void LoadArtwork(TPicture& picture, const wchar_t* name);

// The address of the licence-agreement page, a setting of the build (string resource).
std::wstring LicenseAgreementUrl();
inline constexpr unsigned LicenseUrlStringId = 100;
