#include "system/SpecialFiles.h"

#include <windows.h>

#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "journal/InstallJournal.h"

namespace {

constexpr SpecialFileRule kRules[] = {
    {L"fernodat.dll", true, false, L"Fernodat_%d.dll"},
    {L"fernodat64.dll", true, true, L"Fernodat_%d.dll"},
    {L"fernovid.dll", true, false, L"Fernovid_%d.dll"},
    {L"fernovid64.dll", true, true, L"Fernovid_%d.dll"},
    {L"service.exe", false, std::nullopt, L"service_%d.exe"},
};

// How long the unregistration may take before the file is deleted or moved regardless.
constexpr DWORD kUnregisterWaitMs = 5000;
// Move-aside numbers tried before giving up.
constexpr unsigned kAsideNumbers = 10000;

// regsvr32 from the system folder by its full path, so that a program of that name beside the
// setup program can never run with its rights; without a system folder there is no
// unregistration. Waited for (bounded) so that it has read the library before the library is
// deleted or moved.
void Unregister(const std::wstring& target) {
    const std::wstring tool = SystemProgramPath(L"regsvr32.exe");
    if (tool.empty())
        return;
    const UniqueHandle process = StartHidden(tool, UnregisterParameters(target));
    if (process)
        WaitForSingleObject(process.get(), kUnregisterWaitMs);
}

} // namespace

const SpecialFileRule* ChooseSpecialFileRule(std::wstring_view itemName, bool targetExists,
                                             bool is64BitWindows) {
    for (const SpecialFileRule& rule : kRules) {
        if (rule.ItemName != itemName || !targetExists)
            continue;
        if (rule.On64BitWindows && *rule.On64BitWindows != is64BitWindows)
            continue;
        return &rule;
    }
    return nullptr;
}

bool IsShellExtensionName(std::wstring_view itemName) {
    for (const SpecialFileRule& rule : kRules)
        if (rule.ShellExtension && rule.ItemName == itemName)
            return true;
    return false;
}

std::wstring AsideName(std::wstring_view pattern, unsigned number) {
    std::wstring name(pattern);
    const size_t at = name.find(L"%d");
    if (at != std::wstring::npos)
        name.replace(at, 2, std::to_wstring(number));
    return name;
}

// With a blank before the quoted path: regsvr32 reads "/u\"path\"" as one unknown switch.
std::wstring UnregisterParameters(const std::wstring& path) {
    return L"/s /u \"" + path + L"\"";
}

void HandleSpecialFile(const SpecialFileRule& rule, const std::wstring& target,
                       const std::wstring& targetRoot, InstallJournal* journal) {
    // The backup first: a file that cannot be saved is not touched at all.
    if (journal != nullptr)
        journal->BeforeChange(target);
    if (rule.ShellExtension)
        Unregister(target);
    if (DeleteFileW(target.c_str()))
        return;
    const std::wstring root = WithTrailingBackslash(targetRoot);
    for (unsigned k = 0; k < kAsideNumbers; ++k) {
        const std::wstring aside = root + AsideName(rule.AsidePattern, k);
        if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (journal != nullptr)
            journal->MovedAside(target, aside); // before the move, which a run may not outlive
        if (MoveFileW(target.c_str(), aside.c_str()))
            MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return;
    }
}
