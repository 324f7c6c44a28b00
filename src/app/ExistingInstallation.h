#pragma once
// An earlier installation of the same product: the uninstall entry of the run's AppID. An
// upgrade goes where that entry says the product is, and the Downgrade key may refuse to put an
// older version over a newer one.
#include <optional>
#include <string>

// HKEY_LOCAL_MACHINE path of the product's uninstall entry (the 32-bit view on 64-bit Windows).
std::wstring UninstallKeyPath(const std::wstring& appId);

struct ExistingInstallation {
    std::wstring Folder; // InstallLocation, with a trailing backslash
    std::wstring DisplayVersion;
};

// The entry of `appId` when it names a folder (a full path) that exists; nothing otherwise,
// also for an AppID that names no entry of its own.
std::optional<ExistingInstallation> FindExistingInstallation(const std::wstring& appId);

// Whether `offered` is an older version than `installed`: both compared number by number
// ("2.10" is newer than "2.9", a missing number counts as 0; each part's leading digits, up to
// the first part without any). A version without a number is never older or newer.
bool IsOlderVersion(const std::wstring& offered, const std::wstring& installed);
