#pragma once
// What is checked at the first showing, before anything changes: configuration values that
// would make a path longer than the system accepts, and the one-installation-at-a-time lock of
// a product.
#include <optional>
#include <string>

#include "base/Unique.h"

// The values that paths and names are made from, and the folders they are joined to.
struct RunPathInputs {
    std::wstring AppID;
    std::wstring DisplayName;
    std::wstring DefaultGroupName;
    std::wstring InstallFolder;  // the folder text: Program Files + DefaultDirName, or /DIR=
    std::wstring DesktopFolder;  // no trailing backslash
    std::wstring ProgramsFolder; // the common Programs folder, no trailing backslash
};

// The configuration key whose value makes a path too long for the system (a file path of
// MAX_PATH characters with its terminating zero, a folder path of 248, a registry key name of
// 255 characters, a lock name of MAX_PATH), or nothing when every path fits.
std::optional<std::wstring> OverLongConfigurationValue(const RunPathInputs& inputs);
// The message for a refused value: a configuration key, or a switch such as "/DIR=", in the
// language of the file at `langPath`.
std::wstring OverLongValueMessage(const std::wstring& langPath, const std::wstring& key);

// The lock's name in the global namespace, so that setups of the product started in any
// session see each other: "Global\" + a fixed prefix + AppID, backslashes replaced.
std::wstring InstallLockName(const std::wstring& appId);
// Takes the product's installation lock for the whole run; an empty handle when another setup
// of the same product holds it (or the lock cannot be made, which is treated the same).
UniqueHandle TakeInstallLock(const std::wstring& appId);
// The message when another setup or uninstaller of the product runs, in the language of the file
// at `langPath`.
std::wstring AnotherSetupRunningMessage(const std::wstring& langPath, const std::wstring& displayName);

// Whether the run is a downgrade that the configuration refuses: `downgrade` is the key's value
// ("0" refuses), `offered` this setup's DisplayVersion, `installed` the installed one's.
bool DowngradeRefused(const std::wstring& downgrade, const std::wstring& offered,
                      const std::wstring& installed);
// The message of a refused downgrade: the language file's "strDowngrade" (section [Install]),
// or the built-in text where the file has no such key.
std::wstring DowngradeRefusedMessage(const std::wstring& langPath, const std::wstring& displayName);
