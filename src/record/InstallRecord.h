#pragma once
// The install record: what the installations placed, kept in the installation folder as
// "Uninstall.dat" so that the uninstaller removes exactly that and nothing else.
//
// The file is UTF-8 text (with a byte-order mark), one item per line, fields separated by a tab,
// lines ended by CR LF:
//
//   Setup install record<TAB>1<CR><LF>
//   InstallDir<TAB>C:\Program Files\Sonexa\Tonvia\<CR><LF>
//   Parent<TAB>C:\Program Files\Sonexa\<CR><LF>
//   Folder<TAB>Docs\<CR><LF>
//   File<TAB>Docs\readme.txt<CR><LF>
//   File<TAB>ISTask.DLL<TAB>40960<TAB>9f86d0...<CR><LF>      (size and SHA-256 as placed)
//   Component<TAB>Wavora.ocx<CR><LF>
//   Link<TAB>C:\users\Anna\Desktop\Sonexa Tonvia 7.0.lnk<CR><LF>
//   LinkFolder<TAB>C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Sonexa\Tonvia<CR><LF>
//   Pin<TAB>C:\ProgramData\...\Sonexa Tonvia 7.0.lnk<CR><LF>
//   RegKey<TAB>HKLM<TAB>SoftWare\Microsoft\Windows\CurrentVersion\Uninstall\Sonexa Tonvia<CR><LF>
//   RegValue<TAB>HKLM<TAB>Software\Kelvane\Tonvia<TAB>Path<CR><LF>
//   End<CR><LF>
//
// Files, folders and components are relative to InstallDir; links and parents are full paths.
// The last line "End" marks a record written to its end. A file without it, of another
// version, or with a line that does not parse is unreadable as a whole.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Sha256.h"

inline constexpr const wchar_t* InstallRecordFileName = L"Uninstall.dat";
inline constexpr int InstallRecordVersion = 1;

enum class RecordItemKind {
    Parent,        // a folder above the installation folder that the installation created
    Folder,        // a folder below the installation folder (relative, ends with "\")
    File,          // a file below the installation folder (relative)
    Component,     // a file below the installation folder registered with regsvr32 (relative)
    Link,          // a link file (full path)
    LinkFolder,    // the group folder of the links (full path, no trailing backslash)
    Pin,           // a link pinned to the taskbar (full path)
    RegistryKey,   // a key the installation made whole: deleted with its sub-keys
    RegistryValue, // a value the installation wrote: deleted, then its key when empty
};

struct RecordItem {
    // Every field by position, the last ones optional (braces name them in that order).
    RecordItem(RecordItemKind kind = RecordItemKind::File, std::wstring path = {}, std::wstring root = {},
               std::wstring valueName = {}, std::optional<FileDigest> digest = {})
        : Kind(kind), Path(std::move(path)), Root(std::move(root)), ValueName(std::move(valueName)),
          Digest(std::move(digest)) {}

    RecordItemKind Kind = RecordItemKind::File;
    std::wstring Path;      // see the kinds; for registry items the key below Root
    std::wstring Root;      // registry items: "HKLM" or "HKCU"
    std::wstring ValueName; // RegistryValue
    // File: what was placed, where the setup took it (a record line with two more fields).
    std::optional<FileDigest> Digest = std::nullopt;

    // Two items are the same when kind, root, path and value name match without regard to case
    // (the digest aside).
    bool SameAs(const RecordItem& other) const;
};

struct InstallRecord {
    std::wstring InstallDir; // ends with a backslash
    std::vector<RecordItem> Items;

    // Adds an item unless the record holds the same one already, whose digest the item's then
    // replaces (the later word on a file wins); keeps the order of first addition.
    void Add(RecordItem item);
    bool Contains(const RecordItem& item) const;
    // The digest recorded for the file `relative`, if any.
    std::optional<FileDigest> DigestOf(const std::wstring& relative) const;

private:
    // The case-folded keys of Items[0, indexed_): a record of many thousand files is merged in
    // linear time. Items appended directly are taken in at the next Add or Contains.
    void IndexNewItems() const;
    mutable std::unordered_map<std::wstring, size_t> keys_; // key -> index in Items
    mutable size_t indexed_ = 0;
};

// The file's bytes for a record. Items with a tab or a line break in a field cannot be written
// in this format and are left out (no path the setup makes holds one).
std::string FormatInstallRecord(const InstallRecord& record);
// The record in the bytes, or nothing when they are not a whole record of this version.
std::optional<InstallRecord> ParseInstallRecord(std::string_view bytes);

enum class RecordReadStatus { Read, Missing, Unreadable };
struct RecordRead {
    RecordReadStatus Status = RecordReadStatus::Missing;
    InstallRecord Record;
    std::wstring Sha256; // of the bytes read, when the file could be read
};
// Reads the record file; a missing file and an unreadable one are told apart.
RecordRead ReadInstallRecord(const std::wstring& path);
// Writes the record as a new file beside it that then replaces the old record (ReplaceFileBytes),
// so a reader never sees half a record and a link at its name is never written through. Raises SetupError
// when it cannot be written.
// Returns the SHA-256 of the bytes written.
std::wstring WriteInstallRecord(const std::wstring& path, const InstallRecord& record);

// A later installation into the same folder: every item of the older record stays (files of the
// old version that the new payload lacks are still to be removed), the newer ones are added.
InstallRecord MergeRecords(const InstallRecord& older, const InstallRecord& newer);

// A path relative to the installation folder that stays below it: not empty, no drive, no
// leading backslash, no "." or ".." segment, no empty segment, no ":" (alternate streams) or
// "/", no character below 0x20. A trailing backslash is allowed (folders).
bool IsSafeRelativePath(std::wstring_view path);
// `path` relative to `folder` (which ends with a backslash), compared without regard to case;
// nothing when it does not lie strictly below it.
std::optional<std::wstring> RelativeBelow(const std::wstring& folder, const std::wstring& path);
