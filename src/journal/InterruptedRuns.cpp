#include "journal/InterruptedRuns.h"

#include <windows.h>

#include <shlobj.h>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

constexpr const wchar_t* kMarkKey = L"Software\\ZvSetup\\Interrupted";
constexpr const wchar_t* kRunOnceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The value's name in RunOnce. The 64-bit view on 64-bit Windows: the one that is run at start.
std::wstring RunOnceName(const std::wstring& appId) {
    return L"ZvSetup recovery " + appId;
}

std::wstring ReadMark(const std::wstring& appId) {
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kMarkKey, appId.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

// A work directory is a folder directly below a drive's temporary folder or root, named as the
// setup names them; a mark naming anything else is not followed.
bool LooksLikeWorkDirectory(const std::wstring& path) {
    const std::wstring name = ToLower(ExtractFileName(WithoutTrailingBackslash(path)));
    return path.size() > 3 && path[1] == L':' && path[2] == L'\\' && name.rfind(L"zv_", 0) == 0 &&
           EndsWith(name, L".tmp") && !Contains(path, L"\\..\\") && !Contains(path, L"\\.\\");
}

} // namespace

void MarkRunUnderWay(const std::wstring& appId, const std::wstring& workDir,
                     const std::wstring& recoveryProgram) {
    UniqueRegKey key;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMarkKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (result == ERROR_SUCCESS)
        result = RegSetValueExW(key.get(), appId.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(workDir.c_str()),
                                static_cast<DWORD>((workDir.size() + 1) * sizeof(wchar_t)));
    if (result == ERROR_SUCCESS)
        result = RegFlushKey(key.get());
    if (result != ERROR_SUCCESS)
        ThrowSystemError(static_cast<DWORD>(result), FailureBuiltIn::errMarkRun);
    if (recoveryProgram.empty())
        return;
    // Without the entry the next setup or uninstaller still undoes the run: a failure is quiet.
    UniqueRegKey runOnce;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, runOnce.put(), nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring command = L"\"" + recoveryProgram + L"\" " + RecoverSwitch + L" \"" + appId + L"\"";
    RegSetValueExW(runOnce.get(), RunOnceName(appId).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegFlushKey(runOnce.get());
}

std::vector<std::wstring> MarkedWorkDirectories() {
    std::vector<std::wstring> folders;
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarkKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return folders;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD nameSize = 256;
        wchar_t data[MAX_PATH + 1] = {};
        DWORD dataSize = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key.get(), index, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS && type == REG_SZ)
            folders.push_back(data);
    }
    return folders;
}

void ClearRunMark(const std::wstring& appId) {
    UniqueRegKey runOnce;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, runOnce.put()) ==
        ERROR_SUCCESS)
        RegDeleteValueW(runOnce.get(), RunOnceName(appId).c_str());
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarkKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS)
        return;
    RegDeleteValueW(key.get(), appId.c_str());
    DWORD values = 0, subKeys = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    key.reset();
    if (values == 0 && subKeys == 0) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMarkKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\ZvSetup"); // only when empty
    }
}

RecoveryOutcome RecoverInterruptedRun(const std::wstring& appId, const std::wstring& keepFolderBase,
                                      TextOfKey words) {
    RecoveryOutcome outcome;
    const std::wstring mark = ReadMark(appId);
    if (mark.empty())
        return outcome;
    const std::wstring workDir = WithTrailingBackslash(mark);
    if (LooksLikeWorkDirectory(workDir) && DirectoryExists(workDir)) {
        // Without a plan the run had nothing left to undo (it ended after its last change, or
        // before its first): only its work directory is left to delete.
        if (FileExists(workDir + PlanFileName)) {
            outcome.Found = true;
            outcome.WorkDir = workDir;
            outcome.Result = InstallJournal::Recover(
                workDir + PlanFileName, workDir + L"Backup\\",
                keepFolderBase.empty() ? KeptBackupsBase(workDir) : keepFolderBase, words);
        }
        const std::wstring& kept = outcome.Result.KeptFolder;
        if (kept.empty() || !IsAtOrBelow(kept, workDir))
            DeleteTree(workDir);
    }
    ClearRunMark(appId);
    return outcome;
}

std::wstring KeptBackupsBase(const std::wstring& workDir) {
    wchar_t folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) &&
        folder[0] != L'\0')
        return WithTrailingBackslash(folder) + L"Setup Rollback\\";
    return ExtractFilePath(WithoutTrailingBackslash(workDir));
}

std::wstring InterruptedRunUndoneMessage(const RecoveryOutcome& outcome, const std::wstring& undone,
                                         const std::wstring& kept) {
    std::wstring text = undone;
    if (!outcome.Result.Complete && !outcome.Result.KeptFolder.empty())
        text += L"\n" + FormatOne(kept, outcome.Result.KeptFolder);
    return text;
}
