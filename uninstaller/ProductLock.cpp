/*
 * Takes the lock of an installed product, or tells the user that it is held, with the lock's name
 * and the message's wording both read from the installation folder, which may be given with or
 * without a trailing backslash.
 */
#include "ProductLock.h"

#include <windows.h>

#include "UninstallTexts.h"
#include "app/RunGuards.h"
#include "base/Paths.h"
#include "config/SetupConfig.h"

std::wstring InstalledAppId(const std::wstring& installDir) {
    return ReadIniValue(WithTrailingBackslash(installDir) + L"Setup.dat", L"Setup", L"AppID",
                        ConfigDefault::AppID);
}

UniqueHandle TakeProductLock(const std::wstring& installDir) {
    return TakeInstallLock(InstalledAppId(installDir));
}

void ShowAnotherRunMessage(const std::wstring& installDir) {
    const std::wstring dir = WithTrailingBackslash(installDir);
    // Read before the texts, since ReadUninstallTexts takes the display name as input.
    const std::wstring displayName =
        ReadIniValue(dir + L"Setup.dat", L"Setup", L"DisplayName", ConfigDefault::DisplayName);
    const UninstallTexts texts = ReadUninstallTexts(dir + L"Lang\\install.ini", displayName);
    MessageBoxW(nullptr, texts.AnotherRun.c_str(), texts.Caption.c_str(), MB_OK | MB_ICONINFORMATION);
}
