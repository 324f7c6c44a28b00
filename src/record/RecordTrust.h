#pragma once
// Whether an install record is the one the elevated setup wrote. The record lies in the
// installation folder, which others may be able to write; the SHA-256 of its bytes is kept in
// the uninstall entry below HKEY_LOCAL_MACHINE, which only administrators can change. A record
// whose bytes do not match is not trusted, whatever it says.
#include <string>
#include <vector>

#include "record/InstallRecord.h"

// The uninstall entry's value that holds the SHA-256 of the record last written.
inline constexpr const wchar_t* RecordDigestValueName = L"InstallRecordSHA256";

// The uninstall entry's key (a key right below the Uninstall key) for a key path at or below one,
// without regard to case; empty otherwise.
std::wstring UninstallEntryOf(const std::wstring& keyPath);

// The uninstall entries (keys below HKEY_LOCAL_MACHINE's Uninstall key) that `record` lists.
std::vector<std::wstring> UninstallEntriesOf(const InstallRecord& record);

// The digest kept in the uninstall entry `key` while its InstallLocation is `installDir`; empty
// otherwise (no entry, another folder's entry, no digest).
std::wstring StoredRecordDigest(const std::wstring& key, const std::wstring& installDir);

// True when `read` holds a record one of whose uninstall entries names the record's folder and
// keeps the SHA-256 of exactly the bytes read.
bool IsTrustedRecord(const RecordRead& read);

// Keeps `digest` in the uninstall entry `key`. A missing entry is made again with its
// InstallLocation only when `makeMissing` (so that a later removal finds and removes it); an
// entry of another folder is never touched. The system's error, or ERROR_SUCCESS.
LONG StoreRecordDigest(const std::wstring& key, const std::wstring& installDir, const std::wstring& digest,
                       bool makeMissing);
