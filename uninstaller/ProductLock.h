#pragma once
// The uninstaller takes the same per-product lock as the setup (named from the product's
// `AppID`, read from the installation folder's "Setup.dat"), so that a removal never runs beside
// a setup, a recovery or another removal of the same product. The first phase takes it and hands
// it to the second, which keeps it until its last deletion is done.
#include <string>

#include "base/Unique.h"

// The product's AppID as the installation folder's configuration copy names it (the setup's
// default when the copy or its key is missing).
std::wstring InstalledAppId(const std::wstring& installDir);
// The lock of the product installed in `installDir`; an empty handle while another setup or
// uninstaller of the product holds it.
UniqueHandle TakeProductLock(const std::wstring& installDir);
// Tells an interactive run that another setup or uninstaller runs (in the product's words).
void ShowAnotherRunMessage(const std::wstring& installDir);
