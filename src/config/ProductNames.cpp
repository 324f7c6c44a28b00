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
    const SetupConfig config(configPath);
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
    return names;
}
