#include "config/ProductNames.h"

#include "base/Paths.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"

std::vector<std::wstring> ProductNames::SplitNameList(const std::wstring& text) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(L",;", start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring name = TrimControl(text.substr(start, end - start));
        if (!name.empty())
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

bool IsUninstallEntryKey(const std::wstring& keyPath) {
    static constexpr std::wstring_view uninstall =
        L"software\\microsoft\\windows\\currentversion\\uninstall\\";
    const std::wstring lower = ToLowerAscii(keyPath);
    if (lower.size() <= uninstall.size() || lower.compare(0, uninstall.size(), uninstall) != 0)
        return false;
    const std::wstring name = keyPath.substr(uninstall.size());
    return name.find(L'\\') == std::wstring::npos && TrimControl(name) == name;
}

std::optional<unsigned long> ParseDword(const std::wstring& text) {
    const std::wstring digits = TrimControl(text);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::nullopt;
    const unsigned long long value = std::stoull(digits);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

bool IsPlainFileName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos && name != L"." &&
           name != L"..";
}

bool IsInsideRelativePath(const std::wstring& path) {
    if (path.empty() || path.front() == L'\\' || path.front() == L'/' ||
        path.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        if (TrimControl(path.substr(start, end - start)) == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

ProductNames ReadProductNames(const std::wstring& configPath) {
    return ReadProductNames(SetupConfig(configPath));
}

ProductNames ReadProductNames(const SetupConfig& config) {
    ProductNames names;
    names.MainExe = config.Read(L"MainExe", ProductNameDefault::MainExe);
    if (!IsPlainFileName(names.MainExe))
        names.MainExe.clear();
    names.PostInstallSwitch = config.Read(L"PostInstallSwitch", ProductNameDefault::PostInstallSwitch);
    names.StartProgram = config.Read(L"StartProgram", ProductNameDefault::StartProgram);
    if (!IsInsideRelativePath(names.StartProgram))
        names.StartProgram.clear();

    // The built-in list names the built-in product's helpers; another product's default is its
    // own main program alone.
    const bool builtInProduct = ToLowerAscii(names.MainExe) == ToLowerAscii(ProductNameDefault::MainExe);
    const std::wstring stopDefault = builtInProduct ? ProductNameDefault::StopProcesses : names.MainExe;
    names.StopProcesses.clear();
    for (std::wstring& name : ProductNames::SplitNameList(config.Read(L"StopProcesses", stopDefault)))
        if (IsPlainFileName(name))
            names.StopProcesses.push_back(std::move(name));

    names.ProcessPlugin = config.Read(L"ProcessPlugin", ProductNameDefault::ProcessPlugin);
    if (!IsPlainFileName(names.ProcessPlugin))
        names.ProcessPlugin.clear();
    names.VendorKey = WithoutTrailingBackslash(config.Read(L"VendorKey", ProductNameDefault::VendorKey));

    names.LegacyUninstallKey = config.Read(L"LegacyUninstallKey", ProductNameDefault::LegacyUninstallKey);
    if (!IsUninstallEntryKey(names.LegacyUninstallKey))
        names.LegacyUninstallKey.clear(); // another key's uninstaller is never run
    names.ChannelMarker = config.Read(L"ChannelMarker", ProductNameDefault::ChannelMarker);
    names.MarkedChannel = config.Read(L"MarkedChannel", ProductNameDefault::MarkedChannel);
    names.DefaultChannel = config.Read(L"DefaultChannel", ProductNameDefault::DefaultChannel);
    names.VersionMajor =
        ParseDword(config.Read(L"VersionMajor", L"")).value_or(ProductNameDefault::VersionMajor);
    names.VersionMinor =
        ParseDword(config.Read(L"VersionMinor", L"")).value_or(ProductNameDefault::VersionMinor);
    return names;
}
