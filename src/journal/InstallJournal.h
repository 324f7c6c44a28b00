#pragma once
// The journal of one installation: every change the run makes to the machine, in the order it
// was made, with what is needed to undo it. RollBack() undoes the entries in reverse order and
// puts the machine back as it was before the run; Discard() drops the backups after a
// completed installation. Entries() is the public, ordered, read-only view of what the run
// changed, from which the install record is derived.
//
// Use:
//   1. BeginInstall(installDir), then CreateInstallFolder(): the journal makes the installation
//      folder and each missing parent of it itself, and records each folder it made.
//   2. Before each change, the call for its kind (each one records an entry, or raises
//      SetupError when it cannot keep what an undo needs, before anything is touched):
//        CreateFolders(folder)                      folders the run makes (or uses)
//        BeforeChange(path)                         a file written, replaced or deleted
//        BeforeReplace(path)                        a file replaced as a whole by another
//        MovedAside(original, aside)                before a file is moved aside in its folder
//        BeforeFolderReplace(folder)                a folder deleted as a tree (its old content)
//        BeforeRegistryValue(root, key, name)       a value written (and the key levels made)
//        BeforeRegistryKeyReplace(root, key)        a key deleted and rebuilt (old key or absence)
//        RegisteredComponent(path)                  after a component was registered
//      and the notes that have nothing to undo, kept for the install record:
//        Placed(path, digest)                       what a file holds after the run wrote it
//        UsedFolder(folder)                         a folder of the run's that was there
//        Pinned(link)                               a link pinned to the taskbar
//        WroteLastingValue(root, key, name)         a value that stays written after a rollback
//   3. RollBack() after a cancel or a failure, or Discard() after a completed installation.
// Every call may come from any thread; calls are serialised inside.
//
// Made durable with WriteAheadTo(planFile), the journal also writes each entry to that file
// before its change is made, so that a run that ended abruptly (a power cut, a killed process)
// can be undone by the next one with Recover(planFile). To keep that cheap, PlanFiles writes the
// whole placement (every target, whether a file is there, where its backup will lie) with one
// flush; entries of the completion are flushed one by one. Every undo step can run twice: a
// backup that is still in the backups goes back, a target the run created goes.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <optional>

#include "base/Error.h"
#include "base/HeldFiles.h"
#include "base/InstallFolderPath.h"
#include "base/Sha256.h"
#include "base/SlimLock.h"

enum class JournalEntryKind {
    // A folder the run created (the installation folder with everything in it), or with
    // ExistedBefore one it placed into that was there already (undo: nothing). Undo: remove it
    // (it is empty by then).
    Folder,
    // A file the run wrote, replaced or deleted; ExistedBefore tells whether there was one.
    // Undo: the old bytes back, or the file deleted.
    File,
    // A file moved aside in its own folder (to Aside) and marked for deletion at restart, so
    // that a new file could take its place. Undo: moved back.
    MovedAside,
    // A folder whose whole old content the run deleted (the shortcut group folder).
    // Undo: the folder's content put back as it was.
    FolderContent,
    // A registry value (ValueName under Root\Path) the run wrote; ExistedBefore tells whether
    // it had one. Undo: the old type and data back, or the value deleted.
    RegistryValue,
    // A registry key (Root\Path). ExistedBefore false: a key level the run created; undo:
    // delete it. ExistedBefore true: a key the run deleted and rebuilt; undo: the old key with
    // all its values and sub-keys back.
    RegistryKey,
    // A component the run registered with the system's registration tool (Path is its file).
    // Undo: unregister it.
    Component,
    // A link (Path) the run pinned to the taskbar. Not undone: the shell's pin is not reversed.
    Pin,
};

// One change, as Entries() shows it.
struct JournalEntry {
    JournalEntryKind Kind = JournalEntryKind::File;
    std::wstring Path;      // file, folder or component path; for registry kinds the key below Root
    HKEY Root = nullptr;    // registry kinds: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::wstring ValueName; // RegistryValue: the value's name
    bool ExistedBefore = false;
    std::wstring Aside; // MovedAside: where the old file lies now
    // File: what the run left in it (size and SHA-256), when the writer told (Placed).
    std::optional<FileDigest> Digest{};
    // RegistryValue: written to stay, whatever happens to the run; never undone.
    bool Lasting = false;
};

// What a rollback achieved.
struct RollbackResult {
    // True when every entry was undone: the machine is as before the run.
    bool Complete = true;
    // When not complete: the private folder that keeps the backups that could not be put
    // back, with "rollback.txt" naming each original and what stayed undone (where no such
    // folder can be made, the backup folder itself, which then must not be deleted).
    std::wstring KeptFolder;
    // One sentence for each entry that could not be undone.
    std::vector<Sentence> Failures;
};

class InstallJournal {
public:
    // `backupFolder` holds the backup copies while the run lasts, for example WorkDir +
    // "Backup\"; it is created on first use and deleted by RollBack or Discard.
    // `keepFolderBase` is where a rollback that cannot restore everything keeps what it could
    // not put back, in a new sub-folder that outlives the work directory (empty: beside the
    // backup folder).
    // `words`: the language file's texts in which "rollback.txt" is written (null: built-in).
    explicit InstallJournal(std::wstring backupFolder, std::wstring keepFolderBase = {},
                            TextOfKey words = nullptr);
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // The installation folder of the run (nothing is looked at or made yet).
    void BeginInstall(const InstallFolderPath& installDir);
    // The installation folder and the parents of it that the run makes get `access` (a
    // descriptor's text form) from their creation, where they would otherwise inherit their
    // parent's. Call it before they are made. Raises SetupError for a text that is no descriptor.
    void ProtectNewInstallFolders(const wchar_t* access);
    // Makes the installation folder and each missing parent, as CreateFolders does, with the
    // note of each made durable before the first file goes in. A rollback removes a folder it
    // made with everything in it (what lies in a folder the run made came from the run), and
    // its parents when empty. True when the folder exists afterwards, else false with the
    // failed creation's error as the last error.
    bool CreateInstallFolder();
    // Creates `folder` with every missing parent and records each folder made; a `folder` that
    // is there already is recorded as used by the run (UsedFolder). True when the folder exists
    // afterwards, else false with the failed creation's error as the last error.
    bool CreateFolders(const std::wstring& folder);
    // A folder the run takes as its own that is there already (an empty folder of the payload
    // is never made): recorded with nothing to undo, once; nothing when it is not there.
    void UsedFolder(const std::wstring& folder);
    // Before the file at `path` is changed in any way. The first call for a path copies an
    // existing file to the backup folder, or notes a missing one as created by this run; later
    // calls for the same path do nothing. Raises SetupError, before anything is changed, when
    // an existing file cannot be saved (or `path` is a folder).
    void BeforeChange(const std::wstring& path);
    // As BeforeChange, for a file that is about to be replaced as a whole: an old file that
    // nobody has open is moved into the backup folder where it is on the same volume (the
    // path is then free), and moved back by the rollback; otherwise it is copied.
    void BeforeReplace(const std::wstring& path);
    // The file at `original` (already passed to BeforeChange) is about to be moved to `aside`
    // (a name nothing holds); noted durably before the move.
    void MovedAside(const std::wstring& original, const std::wstring& aside);
    // Before `folder` is deleted as a tree: saves its whole content. Nothing is recorded for a
    // folder that does not exist. Raises SetupError when the content cannot be saved.
    void BeforeFolderReplace(const std::wstring& folder);
    // Before the value `name` under root\key is written: records the key levels that do not
    // exist yet (they will be created) and the value's old type and data, or its absence.
    void BeforeRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name);
    // Before root\key is deleted with its sub-keys and written anew: saves the whole old key,
    // or records the levels that do not exist yet. Raises SetupError when it cannot be read.
    void BeforeRegistryKeyReplace(HKEY root, const std::wstring& key);
    // After the component file at `path` was registered (regsvr32).
    void RegisteredComponent(const std::wstring& path);
    // After the run wrote the file at `path` (passed to BeforeChange or BeforeReplace before):
    // what it holds now. Ignored for a path that has no note.
    void Placed(const std::wstring& path, FileDigest digest);
    // After the link at `path` was pinned to the taskbar.
    void Pinned(const std::wstring& path);
    // After the value `name` under root\key was written to stay even when the run is rolled back.
    void WroteLastingValue(HKEY root, const std::wstring& key, const std::wstring& name);

    // Writes every entry from here on (and the installation folder given to BeginInstall) to
    // `planFile`, a new file, before its change. Raises SetupError when it cannot be created.
    void WriteAheadTo(const std::wstring& planFile);
    // Before the files at `targets` are placed: notes for each whether a file is there and the
    // backup it will get, and the folders that will be made for them, in one durable write.
    void PlanFiles(const std::vector<std::wstring>& targets);
    // Closes and deletes the plan file: after a completed installation (before Discard) or a
    // rollback, so that nothing undoes the run later.
    void ClosePlan();
    // Undoes the run whose plan is `planFile` (its backups in `backupFolder`), as RollBack does,
    // then deletes the plan. A plan that cannot be read undoes nothing and reports Complete.
    static RollbackResult Recover(const std::wstring& planFile, const std::wstring& backupFolder,
                                  const std::wstring& keepFolderBase = {}, TextOfKey words = nullptr);

    // Undoes every entry in reverse order, removes the installation folder when this run
    // created it, and deletes the backups that were put back. What could not be undone keeps
    // its backup in a private folder (RollbackResult).
    RollbackResult RollBack();
    // Deletes the backups and forgets the record.
    void Discard();

    // Every change recorded so far, in the order made.
    std::vector<JournalEntry> Entries() const;
    // The backup copy kept for the file `path`, or empty (for tests and diagnostics).
    std::wstring BackupOf(const std::wstring& path) const;

    // Registry data saved for an undo (values and sub-keys, recursively).
    struct SavedKey;

private:
    struct Record {
        JournalEntry Entry;
        std::wstring Backup;      // File: the saved copy; FolderContent: the saved tree
        bool BackupMoved = false; // File: Backup is the old file itself, moved there
        bool Planned = false;     // File: noted by PlanFiles, its backup not made yet
        DWORD ValueType = REG_NONE;
        std::vector<BYTE> ValueData;
        std::shared_ptr<SavedKey> Key;
    };

    std::wstring NextBackupPath(const wchar_t* suffix);
    void SaveFile(const std::wstring& path, bool mayMove);
    void RecordMissingKeys(HKEY root, const std::wstring& key);
    bool MakeFolders(const std::wstring& folder);
    void NoteUsedFolder(const std::wstring& folder);
    bool IsInstallFolder(const std::wstring& folder) const;
    bool Undo(Record& record, std::vector<std::wstring>& restoredByMove,
              std::vector<const Record*>& foldersLeft, Sentence& failure);
    void KeepUndone(RollbackResult& result, std::vector<const Record*>& undone);
    void DeleteBackups(const std::vector<std::wstring>& keep);
    void Forget();
    void Append(const Record& record, bool flush);
    void AppendLine(const std::wstring& line, bool flush);
    static std::wstring FormatRecord(const Record& record);
    void LoadPlan(const std::string& bytes);

    mutable SlimLock lock_; // several placers note their files at once
    std::wstring backupFolder_;
    std::wstring keepFolderBase_;
    TextOfKey words_ = nullptr;
    std::wstring installDir_; // ends with a backslash
    std::unique_ptr<ProtectedDescriptor> newInstallFolderAccess_;
    std::vector<Record> records_;              // in the order made
    std::map<std::wstring, size_t> fileIndex_; // lower-cased path -> records_ index
    std::set<std::wstring> madeFolders_;       // lower-cased, made by CreateFolders
    std::set<std::wstring> usedFolders_;       // lower-cased, noted by UsedFolder
    unsigned nextBackup_ = 0;
    HANDLE plan_ = INVALID_HANDLE_VALUE; // the write-ahead file, when there is one
    bool recovering_ = false;            // undoing a run that ended abruptly
    std::wstring planPath_;
};
