/*
 * Ties a record file to the uninstall entry in the registry that keeps its SHA-256.
 * StoreRecordDigest puts the digest there, and IsTrustedRecord later takes the entries a record
 * lists and compares their digests with that of the bytes read. Both go through NamesFolder, so an
 * entry counts only while its InstallLocation is the record's folder.
 */
#include "record/RecordTrust.h"

#include <windows.h>

#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

constexpr std::wstring_view kUninstallKeys = L"software\\microsoft\\windows\\currentversion\\uninstall\\";

std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t value[2048] = {};
    // One character is held back, so the zeroed buffer stays terminated. A value too long for it
    // reads as empty, just like a missing one.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

bool NamesFolder(HKEY entry, const std::wstring& installDir) {
    const std::wstring location = ReadText(entry, L"InstallLocation");
    return !location.empty() && SameFolder(location, installDir);
}

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminator: "ab" is stored as 6.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

std::wstring UninstallEntryOf(const std::wstring& keyPath) {
    const std::wstring path = WithoutTrailingBackslash(keyPath);
    if (path.size() <= kUninstallKeys.size() || !IsAtOrBelow(path, kUninstallKeys))
        return {};
    return path.substr(0, path.find(L'\\', kUninstallKeys.size()));
}

std::vector<std::wstring> UninstallEntriesOf(const InstallRecord& record) {
    std::vector<std::wstring> entries;
    for (const RecordItem& item : record.Items) {
        const std::wstring path = WithoutTrailingBackslash(item.Path);
        // Equality admits only the entry's own key; a key deeper below it is not listed.
        if (item.Kind == RecordItemKind::RegistryKey && item.Root == L"HKLM" && !path.empty() &&
            UninstallEntryOf(path) == path)
            entries.push_back(path);
    }
    return entries;
}

std::wstring StoredRecordDigest(const std::wstring& key, const std::wstring& installDir) {
    UniqueRegKey entry;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, entry.put()) != ERROR_SUCCESS ||
        !NamesFolder(entry.get(), installDir))
        return {};
    return ReadText(entry.get(), RecordDigestValueName);
}

bool IsTrustedRecord(const RecordRead& read) {
    // The empty digest must be ruled out first, because StoredRecordDigest returns empty text for
    // a missing entry and the two would match.
    if (read.Status != RecordReadStatus::Read || read.Sha256.empty())
        return false;
    for (const std::wstring& key : UninstallEntriesOf(read.Record))
        if (StoredRecordDigest(key, read.Record.InstallDir) == read.Sha256)
            return true;
    return false;
}

LONG StoreRecordDigest(const std::wstring& key, const std::wstring& installDir, const std::wstring& digest,
                       bool makeMissing) {
    UniqueRegKey entry;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_SET_VALUE, entry.put());
    if (result == ERROR_FILE_NOT_FOUND && makeMissing) {
        result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_SET_VALUE, nullptr, entry.put(), nullptr);
        // InstallLocation has to be set before the NamesFolder check below, which a new entry
        // would otherwise fail.
        if (result == ERROR_SUCCESS)
            result = SetText(entry.get(), L"InstallLocation", WithTrailingBackslash(installDir));
    }
    if (result != ERROR_SUCCESS)
        return result;
    if (!NamesFolder(entry.get(), installDir))
        return ERROR_ACCESS_DENIED;
    return SetText(entry.get(), RecordDigestValueName, digest);
}
