#include "app/RunGuards.h"

#include <windows.h>

#include <algorithm>

#include "app/ExistingInstallation.h"
#include "app/InstallFolder.h"
#include "base/WideString.h"
#include "config/LangTexts.h"

namespace {

// A folder path that CreateDirectoryW accepts leaves room for an 8.3 file name.
constexpr size_t kMaxFolder = 248 - 1;
constexpr size_t kMaxFile = MAX_PATH - 1;
constexpr size_t kMaxKeyComponent = 255;
constexpr const wchar_t* kLockPrefix = L"Global\\ZvSetupInstall.";

bool KeyComponentsFit(const std::wstring& key) {
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(L'\\', start);
        if (end == std::wstring::npos)
            end = key.size();
        if (end - start > kMaxKeyComponent)
            return false;
        start = end + 1;
    }
    return true;
}

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L'\\');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L'\\') - first + 1);
}

} // namespace

std::optional<std::wstring> OverLongConfigurationValue(const RunPathInputs& inputs) {
    if (!KeyComponentsFit(inputs.AppID) || InstallLockName(inputs.AppID).size() > kMaxFile)
        return L"AppID";
    if (!InstallFolderFits(inputs.InstallFolder))
        return L"DefaultDirName";
    // The desktop link, then the group folder and the longest link in it.
    if (inputs.DesktopFolder.size() + 1 + inputs.DisplayName.size() + 4 > kMaxFile)
        return L"DisplayName";
    const std::wstring group = Trimmed(inputs.DefaultGroupName);
    const size_t groupFolder = inputs.ProgramsFolder.size() + (group.empty() ? 0 : 1 + group.size());
    if (groupFolder > kMaxFolder)
        return L"DefaultGroupName";
    const size_t longestLink = std::max(sizeof("Uninstall ") - 1 + inputs.DisplayName.size() + 4,
                                        sizeof("Visit our website.url") - 1);
    if (groupFolder + 1 + longestLink > kMaxFile)
        return L"DisplayName";
    return std::nullopt;
}

std::wstring OverLongValueMessage(const std::wstring& langPath, const std::wstring& key) {
    const std::wstring pattern =
        key.rfind(L'/', 0) == 0 ? LangMessage(langPath, L"strFolderTooLong", LangBuiltIn::strFolderTooLong)
                                : LangMessage(langPath, L"strValueTooLong", LangBuiltIn::strValueTooLong);
    return FormatOne(pattern, key);
}

std::wstring InstallLockName(const std::wstring& appId) {
    std::wstring name = kLockPrefix + appId;
    std::replace(name.begin() + 7, name.end(), L'\\', L'_'); // after "Global\"
    return name;
}

UniqueHandle TakeInstallLock(const std::wstring& appId) {
    UniqueHandle lock(CreateMutexW(nullptr, TRUE, InstallLockName(appId).c_str()));
    if (lock && GetLastError() == ERROR_ALREADY_EXISTS)
        lock.reset(); // opened, not owned: another setup holds it
    return lock;
}

bool DowngradeRefused(const std::wstring& downgrade, const std::wstring& offered,
                      const std::wstring& installed) {
    return downgrade == L"0" && IsOlderVersion(offered, installed);
}

std::wstring DowngradeRefusedMessage(const std::wstring& langPath, const std::wstring& displayName) {
    return FormatOne(LangMessage(langPath, L"strDowngrade", LangBuiltIn::strDowngrade), displayName);
}

std::wstring AnotherSetupRunningMessage(const std::wstring& langPath, const std::wstring& displayName) {
    return FormatOne(LangMessage(langPath, L"strAnotherSetup", LangBuiltIn::strAnotherSetup), displayName);
}
