#include "journal/InstallJournal.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "base/Error.h"
#include "base/FileReplacement.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"

struct InstallJournal::SavedKey {
    struct Value {
        std::wstring Name;
        DWORD Type = REG_NONE;
        std::vector<BYTE> Data;
    };
    std::vector<Value> Values;
    std::vector<std::pair<std::wstring, SavedKey>> SubKeys;
};

namespace {

// How long a rollback waits for the registration tool to unregister a component.
constexpr DWORD kUnregisterWaitMs = 10000;

std::wstring KeyWithoutBackslashes(std::wstring key) {
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    return key;
}

// The parent of a folder path without trailing backslash; empty at a drive root.
std::wstring ParentFolder(const std::wstring& folder) {
    const size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 3)
        return {};
    return folder.substr(0, slash);
}

// Folders from `folder` upwards that do not exist yet, deepest first.
std::vector<std::wstring> MissingFolders(const std::wstring& folder) {
    std::vector<std::wstring> missing;
    for (std::wstring current = WithoutTrailingBackslash(folder);
         !current.empty() && GetFileAttributesW(current.c_str()) == INVALID_FILE_ATTRIBUTES;
         current = ParentFolder(current))
        missing.push_back(current);
    return missing;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the file behind `file` (opened with DELETE) could be deleted at this moment: a file
// mapped as a program or library cannot. Asked by marking it for deletion and taking the mark
// back at once.
bool CouldBeDeletedNow(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        return false;
    disposition.DeleteFile = FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool DeleteEvenReadOnly(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) || !Exists(path);
}

// True when both files hold the same bytes.
bool SameContent(const std::wstring& a, const std::wstring& b) {
    const UniqueFile first(CreateFileW(a.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    const UniqueFile second(CreateFileW(b.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER firstSize{}, secondSize{};
    if (!first || !second || !GetFileSizeEx(first.get(), &firstSize) ||
        !GetFileSizeEx(second.get(), &secondSize) || firstSize.QuadPart != secondSize.QuadPart)
        return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        DWORD readX = 0, readY = 0;
        if (!ReadFile(first.get(), x.data(), static_cast<DWORD>(x.size()), &readX, nullptr) ||
            !ReadFile(second.get(), y.data(), static_cast<DWORD>(y.size()), &readY, nullptr) ||
            readX != readY)
            return false;
        if (readX == 0)
            return true;
        if (memcmp(x.data(), y.data(), readX) != 0)
            return false;
    }
}

// Copies every file and folder below `from` into `to` (created); links are not followed.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
    const std::wstring source = WithTrailingBackslash(from);
    const std::wstring target = WithTrailingBackslash(to);
    if (!ForceDirectories(target))
        return false;
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((source + L"*").c_str(), &entry));
    if (!find)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            ok = CopyTree(source + name, target + name) && ok;
        else
            ok = CopyFileW((source + name).c_str(), (target + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(find.get(), &entry));
    return ok;
}

std::wstring RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE)
        return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    return L"HKEY";
}

bool KeyExists(HKEY root, const std::wstring& key) {
    UniqueRegKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS;
}

LONG ReadKey(HKEY key, InstallJournal::SavedKey& saved) {
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValueData = 0;
    LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                   &maxValueName, &maxValueData, nullptr, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    for (DWORD i = 0; i < values; ++i) {
        std::vector<wchar_t> name(maxValueName + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        InstallJournal::SavedKey::Value value;
        value.Data.resize(maxValueData + 2);
        DWORD dataSize = static_cast<DWORD>(value.Data.size());
        result = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.Type, value.Data.data(),
                               &dataSize);
        if (result != ERROR_SUCCESS)
            return result;
        value.Name.assign(name.data(), nameLength);
        value.Data.resize(dataSize);
        saved.Values.push_back(std::move(value));
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        std::vector<wchar_t> name(maxSubKey + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        result = RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            return result;
        const std::wstring subName(name.data(), nameLength);
        UniqueRegKey sub;
        result = RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, sub.put());
        if (result != ERROR_SUCCESS)
            return result;
        InstallJournal::SavedKey child;
        result = ReadKey(sub.get(), child);
        if (result != ERROR_SUCCESS)
            return result;
        saved.SubKeys.emplace_back(subName, std::move(child));
    }
    return ERROR_SUCCESS;
}

LONG WriteKey(HKEY parent, const std::wstring& name, const InstallJournal::SavedKey& saved) {
    UniqueRegKey key;
    LONG result = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    for (const auto& value : saved.Values) {
        result = RegSetValueExW(key.get(), value.Name.c_str(), 0, value.Type, value.Data.data(),
                                static_cast<DWORD>(value.Data.size()));
        if (result != ERROR_SUCCESS)
            return result;
    }
    for (const auto& [subName, child] : saved.SubKeys) {
        result = WriteKey(key.get(), subName, child);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

bool IsGone(LONG result) {
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::wstring Reason(DWORD code) {
    return SystemErrorText(code);
}

// A new folder (never an existing name, a link included) that only the system and
// administrators can open: what it keeps may be the user's data.
bool CreatePrivateFolder(const std::wstring& folder) {
    try {
        const ProtectedDescriptor descriptor;
        return static_cast<bool>(CreateNewFolder(folder, descriptor.get()));
    } catch (const SetupError&) {
        return false;
    }
}

void WriteUtf8File(const std::wstring& path, const std::wstring& text) {
    const std::string bytes = "\xEF\xBB\xBF" + ToUtf8(text);
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Unregister(const std::wstring& component) {
    const std::wstring tool = SystemProgramPath(L"regsvr32.exe");
    if (tool.empty())
        return;
    const UniqueHandle process = StartHidden(tool, L"/s /u \"" + component + L"\"");
    if (process)
        WaitForSingleObject(process.get(), kUnregisterWaitMs);
}

} // namespace

InstallJournal::InstallJournal(std::wstring backupFolder, std::wstring keepFolderBase)
    : backupFolder_(WithTrailingBackslash(backupFolder)), keepFolderBase_(std::move(keepFolderBase)) {
    if (keepFolderBase_.empty())
        keepFolderBase_ = ParentFolder(WithoutTrailingBackslash(backupFolder_));
    keepFolderBase_ = WithTrailingBackslash(keepFolderBase_);
}

InstallJournal::~InstallJournal() = default;

void InstallJournal::BeginInstall(const std::wstring& installDir) {
    std::lock_guard guard(lock_);
    installDir_ = WithTrailingBackslash(installDir);
    missingInstallParents_ = MissingFolders(installDir_);
    installDirExisted_ = missingInstallParents_.empty();
    if (!installDirExisted_)
        missingInstallParents_.erase(missingInstallParents_.begin()); // the folder itself
}

void InstallJournal::ProtectNewInstallFolders(const wchar_t* access) {
    std::lock_guard guard(lock_);
    newInstallFolderAccess_ = std::make_unique<ProtectedDescriptor>(access);
}

bool InstallJournal::CreateFolders(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    std::vector<std::wstring> missing = MissingFolders(folder);
    DWORD error = ERROR_SUCCESS;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::wstring key = ToLower(WithTrailingBackslash(*it));
        bool protect = newInstallFolderAccess_ && key == ToLower(installDir_);
        for (const std::wstring& parent : missingInstallParents_)
            protect = protect || (newInstallFolderAccess_ && key == ToLower(WithTrailingBackslash(parent)));
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), protect ? newInstallFolderAccess_->get() : nullptr,
                                       FALSE};
        if (!CreateDirectoryW(it->c_str(), &attributes)) {
            error = GetLastError();
            break;
        }
        Record record;
        record.Entry.Kind = JournalEntryKind::Folder;
        record.Entry.Path = *it;
        records_.push_back(std::move(record));
        madeFolders_.insert(ToLower(*it));
    }
    if (DirectoryExists(folder))
        return true;
    SetLastError(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error);
    return false;
}

std::wstring InstallJournal::NextBackupPath(const wchar_t* suffix) {
    wchar_t name[32];
    swprintf(name, 32, L"%05u%ls", nextBackup_++, suffix);
    return backupFolder_ + name;
}

void InstallJournal::BeforeChange(const std::wstring& path) {
    std::lock_guard guard(lock_);
    SaveFile(path, false);
}

void InstallJournal::BeforeReplace(const std::wstring& path) {
    std::lock_guard guard(lock_);
    SaveFile(path, true);
}

void InstallJournal::SaveFile(const std::wstring& path, bool mayMove) {
    const std::wstring key = ToLower(path);
    if (fileIndex_.count(key) != 0)
        return;
    Record record;
    record.Entry.Kind = JournalEntryKind::File;
    record.Entry.Path = path;
    // Nothing was in a folder this run made: no need to look.
    const DWORD attributes = madeFolders_.count(ToLower(ParentFolder(path))) != 0
                                 ? INVALID_FILE_ATTRIBUTES
                                 : GetFileAttributesW(path.c_str());
    record.Entry.ExistedBefore = attributes != INVALID_FILE_ATTRIBUTES;
    if (record.Entry.ExistedBefore) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw SetupError(L"Cannot replace \"" + path + L"\": a folder of that name is in the way");
        if (!ForceDirectories(backupFolder_))
            ThrowLastError(L"Cannot create the backup folder \"" + backupFolder_ + L"\"");
        const std::wstring backup = NextBackupPath(L".bak");
        if (mayMove) {
            // Opened without sharing: only a file nobody has open (no running program, no
            // loaded library, which keep the in-use path) moves, and through this one handle.
            // Wine opens a library another process has loaded without sharing all the same;
            // that file could be moved but not deleted with the backups. A read-only file
            // cannot be marked for deletion, so it is not asked (and moves as before).
            const UniqueFile old(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
            record.BackupMoved =
                old && (readOnly || CouldBeDeletedNow(old.get())) && MoveOpenFile(old.get(), backup);
        }
        // Without a backup the old file could not come back: nothing is changed then.
        if (!record.BackupMoved && !CopyFileW(path.c_str(), backup.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            DeleteEvenReadOnly(backup);
            throw SetupError(L"Cannot keep a backup of \"" + path + L"\": " + Reason(error));
        }
        if (!record.BackupMoved)
            SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        record.Backup = backup;
    }
    fileIndex_[key] = records_.size();
    records_.push_back(std::move(record));
}

void InstallJournal::MovedAside(const std::wstring& original, const std::wstring& aside) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::MovedAside;
    record.Entry.Path = original;
    record.Entry.ExistedBefore = true;
    record.Entry.Aside = aside;
    records_.push_back(std::move(record));
}

void InstallJournal::BeforeFolderReplace(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    if (!DirectoryExists(folder))
        return;
    if (!ForceDirectories(backupFolder_))
        ThrowLastError(L"Cannot create the backup folder \"" + backupFolder_ + L"\"");
    Record record;
    record.Entry.Kind = JournalEntryKind::FolderContent;
    record.Entry.Path = WithoutTrailingBackslash(folder);
    record.Entry.ExistedBefore = true;
    record.Backup = NextBackupPath(L".tree");
    if (!CopyTree(record.Entry.Path, record.Backup)) {
        const DWORD error = GetLastError();
        DeleteTree(record.Backup);
        throw SetupError(L"Cannot keep a backup of the folder \"" + record.Entry.Path + L"\": " +
                         Reason(error));
    }
    records_.push_back(std::move(record));
}

void InstallJournal::RecordMissingKeys(HKEY root, const std::wstring& key) {
    bool missing = false;
    for (size_t at = 0; at <= key.size();) {
        size_t slash = key.find(L'\\', at);
        if (slash == std::wstring::npos)
            slash = key.size();
        const std::wstring level = key.substr(0, slash);
        at = slash + 1;
        if (level.empty() || level.back() == L'\\')
            continue;
        if (!missing && !KeyExists(root, level))
            missing = true;
        if (missing) {
            Record record;
            record.Entry.Kind = JournalEntryKind::RegistryKey;
            record.Entry.Root = root;
            record.Entry.Path = level;
            records_.push_back(std::move(record));
        }
    }
}

void InstallJournal::BeforeRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    std::lock_guard guard(lock_);
    const std::wstring path = KeyWithoutBackslashes(key);
    RecordMissingKeys(root, path);
    Record record;
    record.Entry.Kind = JournalEntryKind::RegistryValue;
    record.Entry.Root = root;
    record.Entry.Path = path;
    record.Entry.ValueName = name;
    UniqueRegKey handle;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS) {
        DWORD size = 0;
        if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &record.ValueType, nullptr, &size) ==
            ERROR_SUCCESS) {
            record.ValueData.resize(size);
            if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &record.ValueType,
                                 record.ValueData.data(), &size) == ERROR_SUCCESS) {
                record.ValueData.resize(size);
                record.Entry.ExistedBefore = true;
            }
        }
    }
    records_.push_back(std::move(record));
}

void InstallJournal::BeforeRegistryKeyReplace(HKEY root, const std::wstring& key) {
    std::lock_guard guard(lock_);
    const std::wstring path = KeyWithoutBackslashes(key);
    UniqueRegKey handle;
    const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, handle.put());
    if (opened == ERROR_FILE_NOT_FOUND) {
        RecordMissingKeys(root, path);
        return;
    }
    auto saved = std::make_shared<SavedKey>();
    const LONG result = opened == ERROR_SUCCESS ? ReadKey(handle.get(), *saved) : opened;
    if (result != ERROR_SUCCESS)
        throw SetupError(L"Cannot keep a copy of the registry key \"" + RootName(root) + L"\\" + path +
                         L"\": " + Reason(static_cast<DWORD>(result)));
    Record record;
    record.Entry.Kind = JournalEntryKind::RegistryKey;
    record.Entry.Root = root;
    record.Entry.Path = path;
    record.Entry.ExistedBefore = true;
    record.Key = std::move(saved);
    records_.push_back(std::move(record));
}

void InstallJournal::RegisteredComponent(const std::wstring& path) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::Component;
    record.Entry.Path = path;
    records_.push_back(std::move(record));
}

bool InstallJournal::Undo(Record& record, std::vector<std::wstring>& restoredByMove,
                          std::vector<const Record*>& foldersLeft, std::wstring& failure) {
    const JournalEntry& entry = record.Entry;
    switch (entry.Kind) {
    case JournalEntryKind::Folder:
        // A folder that still holds something is looked at again after the installation
        // folder itself has been dealt with.
        if (!RemoveDirectoryW(entry.Path.c_str()) && DirectoryExists(entry.Path))
            foldersLeft.push_back(&record);
        return true;
    case JournalEntryKind::File: {
        const std::wstring key = ToLower(entry.Path);
        if (std::find(restoredByMove.begin(), restoredByMove.end(), key) != restoredByMove.end())
            return true; // the very old file is back in place
        if (!entry.ExistedBefore) {
            if (DeleteEvenReadOnly(entry.Path))
                return true;
            const DWORD error = GetLastError();
            MoveFileExW(entry.Path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            failure = L"could not delete \"" + entry.Path + L"\" (marked for deletion at restart): " +
                      Reason(error);
            return false;
        }
        // The old file itself goes back where it was, replacing what the run put there.
        if (record.BackupMoved) {
            SetFileAttributesW(entry.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ForceDirectories(ExtractFilePath(entry.Path));
            if (MoveFileExW(record.Backup.c_str(), entry.Path.c_str(), MOVEFILE_REPLACE_EXISTING))
                return true;
        }
        // A write that failed may have left the file as it was (a file that cannot be written).
        if (SameContent(record.Backup, entry.Path))
            return true;
        // Put back as a new file: whatever now stands at the path, a link included, is replaced.
        ForceDirectories(ExtractFilePath(entry.Path));
        const UniqueFile backup(CreateFileW(record.Backup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const DWORD error = backup ? ReplaceWithCopyOf(backup.get(), entry.Path) : GetLastError();
        if (error == ERROR_SUCCESS)
            return true;
        failure = L"could not restore \"" + entry.Path + L"\": " + Reason(error);
        return false;
    }
    case JournalEntryKind::MovedAside:
        // Moving back keeps the very file, even one the system still has loaded.
        SetFileAttributesW(entry.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(entry.Aside.c_str(), entry.Path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            restoredByMove.push_back(ToLower(entry.Path));
            return true;
        }
        // The File record of the original still holds its backup copy; the aside file goes
        // at the next restart as it was marked.
        return true;
    case JournalEntryKind::FolderContent:
        DeleteTree(entry.Path);
        if (CopyTree(record.Backup, entry.Path))
            return true;
        failure = L"could not restore the folder \"" + entry.Path + L"\": " + Reason(GetLastError());
        return false;
    case JournalEntryKind::RegistryValue: {
        UniqueRegKey key;
        const LONG opened = RegOpenKeyExW(entry.Root, entry.Path.c_str(), 0, KEY_ALL_ACCESS, key.put());
        LONG result = opened;
        if (opened == ERROR_SUCCESS)
            result = entry.ExistedBefore ? RegSetValueExW(key.get(), entry.ValueName.c_str(), 0,
                                                          record.ValueType, record.ValueData.data(),
                                                          static_cast<DWORD>(record.ValueData.size()))
                                         : RegDeleteValueW(key.get(), entry.ValueName.c_str());
        if (entry.ExistedBefore ? result == ERROR_SUCCESS : IsGone(result))
            return true;
        failure = L"could not restore the registry value \"" + RootName(entry.Root) + L"\\" + entry.Path +
                  L"\\" + entry.ValueName + L"\": " + Reason(static_cast<DWORD>(result));
        return false;
    }
    case JournalEntryKind::RegistryKey: {
        LONG result = ERROR_SUCCESS;
        if (!entry.ExistedBefore) {
            result = RegDeleteKeyW(entry.Root, entry.Path.c_str());
            if (IsGone(result))
                return true;
        } else {
            const LONG deleted = RegDeleteTreeW(entry.Root, entry.Path.c_str());
            result = IsGone(deleted) ? WriteKey(entry.Root, entry.Path, *record.Key) : deleted;
            if (result == ERROR_SUCCESS)
                return true;
        }
        failure = L"could not restore the registry key \"" + RootName(entry.Root) + L"\\" + entry.Path +
                  L"\": " + Reason(static_cast<DWORD>(result));
        return false;
    }
    case JournalEntryKind::Component:
        if (FileExists(entry.Path))
            Unregister(entry.Path);
        return true;
    }
    return true;
}

RollbackResult InstallJournal::RollBack() {
    std::lock_guard guard(lock_);
    RollbackResult result;
    std::vector<std::wstring> restoredByMove;
    std::vector<const Record*> undone;
    std::vector<const Record*> foldersLeft;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        std::wstring failure;
        if (!Undo(*it, restoredByMove, foldersLeft, failure)) {
            result.Failures.push_back(failure);
            undone.push_back(&*it);
        }
    }
    if (!installDirExisted_ && !installDir_.empty()) {
        // Everything in a folder this run made came from this run.
        DeleteTree(installDir_);
        for (const std::wstring& parent : missingInstallParents_)
            RemoveDirectoryW(parent.c_str());
    }
    for (const Record* record : foldersLeft) {
        if (DirectoryExists(record->Entry.Path)) {
            result.Failures.push_back(L"could not remove the folder \"" + record->Entry.Path +
                                      L"\": it is not empty");
            undone.push_back(record);
        }
    }
    std::vector<std::wstring> stillHere;
    if (!result.Failures.empty()) {
        result.Complete = false;
        KeepUndone(result, undone);
        // A backup that could not be moved to the kept folder is never deleted: it stays in the
        // backup folder, which is then the one reported.
        for (const Record* record : undone)
            if (!record->Backup.empty() && Exists(record->Backup))
                stillHere.push_back(ToLower(record->Backup));
        if (!stillHere.empty() && result.KeptFolder.empty())
            result.KeptFolder = backupFolder_;
    }
    DeleteBackups(stillHere);
    Forget();
    return result;
}

// Moves the backups of what could not be put back into a new private folder and writes there
// which original each one belongs to; the backups then outlive the work directory.
void InstallJournal::KeepUndone(RollbackResult& result, std::vector<const Record*>& undone) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64];
    swprintf(stamp, 64, L"Rollback %04u-%02u-%02u %02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    // The folder for all users first; where it cannot be made, the one that holds the work
    // directory, which outlives the work directory too.
    const std::wstring candidates[] = {
        keepFolderBase_,
        WithTrailingBackslash(ParentFolder(ParentFolder(WithoutTrailingBackslash(backupFolder_)))),
    };
    std::wstring folder;
    for (const std::wstring& base : candidates) {
        if (base.size() <= 1 || !ForceDirectories(base))
            continue;
        for (unsigned k = 0; k < 1000 && folder.empty(); ++k) {
            const std::wstring candidate =
                base + stamp + (k == 0 ? std::wstring() : L" (" + std::to_wstring(k) + L")");
            if (CreatePrivateFolder(candidate))
                folder = WithTrailingBackslash(candidate);
        }
        if (!folder.empty())
            break;
    }
    if (folder.empty())
        return; // the backups stay where they are (RollBack keeps them)
    result.KeptFolder = folder;
    std::wstring report = L"These changes of an installation could not be undone.\r\n";
    for (size_t i = 0; i < undone.size(); ++i) {
        const Record& record = *undone[i];
        report += result.Failures[i] + L"\r\n";
        if (record.Backup.empty())
            continue;
        const std::wstring kept = folder + ExtractFileName(record.Backup);
        const bool moved =
            MoveFileExW(record.Backup.c_str(), kept.c_str(), MOVEFILE_COPY_ALLOWED) ||
            (record.Entry.Kind == JournalEntryKind::FolderContent && CopyTree(record.Backup, kept));
        report += moved ? L"\tits old content is kept as \"" + kept + L"\"\r\n"
                        : L"\tits old content could not be kept\r\n";
    }
    WriteUtf8File(folder + L"rollback.txt", report);
}

void InstallJournal::Discard() {
    std::lock_guard guard(lock_);
    DeleteBackups({});
    Forget();
}

std::vector<JournalEntry> InstallJournal::Entries() const {
    std::lock_guard guard(lock_);
    std::vector<JournalEntry> entries;
    entries.reserve(records_.size());
    for (const Record& record : records_)
        entries.push_back(record.Entry);
    return entries;
}

std::wstring InstallJournal::BackupOf(const std::wstring& path) const {
    std::lock_guard guard(lock_);
    const auto it = fileIndex_.find(ToLower(path));
    return it == fileIndex_.end() ? std::wstring() : records_[it->second].Backup;
}

void InstallJournal::DeleteBackups(const std::vector<std::wstring>& keep) {
    for (const Record& record : records_) {
        if (record.Backup.empty() || !Exists(record.Backup) ||
            std::find(keep.begin(), keep.end(), ToLower(record.Backup)) != keep.end())
            continue;
        if (record.Entry.Kind == JournalEntryKind::FolderContent)
            DeleteTree(record.Backup);
        else
            DeleteEvenReadOnly(record.Backup);
    }
    RemoveDirectoryW(WithoutTrailingBackslash(backupFolder_).c_str());
}

void InstallJournal::Forget() {
    records_.clear();
    fileIndex_.clear();
    madeFolders_.clear();
}
