#pragma once
// The rollback record of one installation. While files are placed, the journal keeps a backup
// copy of every file before it is first overwritten, deleted or moved aside, and notes every
// file and folder the run creates. RollBack() then puts the installation folder back as it was
// before the run; Discard() drops the backups after a completed installation.
//
// Use:
//   1. BeginInstall(installDir) before the installation folder is created: the journal notes
//      whether the folder (and which of its parents) existed.
//   2. CreateFolders(folder) for every folder the run needs, BeforeChange(path) before any file
//      is written, replaced, deleted or moved, MovedAside(original, aside) after a move.
//   3. RollBack() after a cancel or a failure, or Discard() after a completed installation.
// Every call may come from any thread; calls are serialised inside.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class InstallJournal {
public:
    // `backupFolder` holds the backup copies while the run lasts, for example
    // WorkDir + "Backup\"; it is created on first use and deleted by RollBack or Discard.
    explicit InstallJournal(std::wstring backupFolder);
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Notes whether `installDir` exists now and which of its parents are missing. Call it
    // before the folder is created; the rollback removes the folder only when it was missing.
    void BeginInstall(const std::wstring& installDir);
    // Creates `folder` with every missing parent and notes each folder made. True when the
    // folder exists afterwards.
    bool CreateFolders(const std::wstring& folder);
    // Before the file at `path` is changed in any way. The first call for a path copies an
    // existing file to the backup folder, or notes a missing one as created by this run; later
    // calls for the same path do nothing.
    void BeforeChange(const std::wstring& path);
    // The file at `original` (already passed to BeforeChange) now lies at `aside`.
    void MovedAside(const std::wstring& original, const std::wstring& aside);

    // Deletes what the run created, puts every saved file back with its old content, removes
    // the installation folder when this run created it, and deletes the backups.
    void RollBack();
    // Deletes the backups and forgets the record.
    void Discard();

    // The backup copy kept for `path`, or empty (for tests and diagnostics).
    std::wstring BackupOf(const std::wstring& path) const;

private:
    struct FileRecord {
        std::wstring Path;
        bool ExistedBefore = false;
        std::wstring Backup; // empty when none could be made
    };
    struct AsideRecord {
        std::wstring Original;
        std::wstring Aside;
    };

    void DeleteBackups();

    mutable std::mutex lock_;
    std::wstring backupFolder_;
    std::wstring installDir_;
    bool installDirExisted_ = true;
    std::vector<std::wstring> missingInstallParents_; // deepest first
    std::vector<std::wstring> createdFolders_;        // in creation order
    std::vector<FileRecord> files_;                   // in order of first change
    std::map<std::wstring, size_t> fileIndex_;        // lower-cased path -> files_ index
    std::vector<AsideRecord> asides_;
    unsigned nextBackup_ = 0;
};
