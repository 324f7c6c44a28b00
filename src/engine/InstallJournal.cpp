#include "engine/InstallJournal.h"

#include <cwchar>
#include <set>

#include "app/Common.h"
#include "base/WideString.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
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
         !current.empty() && !DirectoryExists(current); current = ParentFolder(current))
        missing.push_back(current);
    return missing;
}

void DeleteEvenReadOnly(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

} // namespace

InstallJournal::InstallJournal(std::wstring backupFolder)
    : backupFolder_(WithTrailingBackslash(backupFolder)) {}

void InstallJournal::BeginInstall(const std::wstring& installDir) {
    std::lock_guard guard(lock_);
    installDir_ = WithTrailingBackslash(installDir);
    missingInstallParents_ = MissingFolders(installDir_);
    installDirExisted_ = missingInstallParents_.empty();
    if (!installDirExisted_)
        missingInstallParents_.erase(missingInstallParents_.begin()); // the folder itself
}

bool InstallJournal::CreateFolders(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    std::vector<std::wstring> missing = MissingFolders(folder);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (CreateDirectoryW(it->c_str(), nullptr))
            createdFolders_.push_back(*it);
    return DirectoryExists(folder);
}

void InstallJournal::BeforeChange(const std::wstring& path) {
    std::lock_guard guard(lock_);
    const std::wstring key = ToLower(path);
    if (fileIndex_.count(key) != 0)
        return;
    FileRecord record;
    record.Path = path;
    record.ExistedBefore = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (record.ExistedBefore && ForceDirectories(backupFolder_)) {
        wchar_t name[32];
        swprintf(name, 32, L"%05u.bak", nextBackup_++);
        const std::wstring backup = backupFolder_ + name;
        // A file held open without read sharing cannot be saved; it cannot be changed either.
        if (CopyFileW(path.c_str(), backup.c_str(), FALSE))
            record.Backup = backup;
    }
    fileIndex_[key] = files_.size();
    files_.push_back(std::move(record));
}

void InstallJournal::MovedAside(const std::wstring& original, const std::wstring& aside) {
    std::lock_guard guard(lock_);
    asides_.push_back({original, aside});
}

void InstallJournal::RollBack() {
    std::lock_guard guard(lock_);
    std::set<std::wstring> restored;
    for (auto it = asides_.rbegin(); it != asides_.rend(); ++it) {
        // Moving back keeps the very file, even one the system still has loaded.
        SetFileAttributesW(it->Original.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(it->Aside.c_str(), it->Original.c_str(), MOVEFILE_REPLACE_EXISTING))
            restored.insert(ToLower(it->Original));
        else
            DeleteEvenReadOnly(it->Aside); // else it stays marked for deletion at restart
    }
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (restored.count(ToLower(it->Path)) != 0)
            continue;
        if (!it->ExistedBefore) {
            DeleteEvenReadOnly(it->Path);
        } else if (!it->Backup.empty()) {
            SetFileAttributesW(it->Path.c_str(), FILE_ATTRIBUTE_NORMAL);
            CopyFileW(it->Backup.c_str(), it->Path.c_str(), FALSE);
        }
    }
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
        RemoveDirectoryW(it->c_str());
    if (!installDirExisted_ && !installDir_.empty()) {
        // Everything in a folder this run made came from this run.
        DeleteTree(installDir_);
        for (const std::wstring& parent : missingInstallParents_)
            RemoveDirectoryW(parent.c_str());
    }
    DeleteBackups();
    files_.clear();
    fileIndex_.clear();
    asides_.clear();
    createdFolders_.clear();
}

void InstallJournal::Discard() {
    std::lock_guard guard(lock_);
    DeleteBackups();
    files_.clear();
    fileIndex_.clear();
    asides_.clear();
    createdFolders_.clear();
}

std::wstring InstallJournal::BackupOf(const std::wstring& path) const {
    std::lock_guard guard(lock_);
    const auto it = fileIndex_.find(ToLower(path));
    return it == fileIndex_.end() ? std::wstring() : files_[it->second].Backup;
}

void InstallJournal::DeleteBackups() {
    for (const FileRecord& record : files_)
        if (!record.Backup.empty())
            DeleteEvenReadOnly(record.Backup);
    RemoveDirectoryW(WithoutTrailingBackslash(backupFolder_).c_str());
}
