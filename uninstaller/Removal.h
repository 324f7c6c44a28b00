#pragma once
// The removal of what an install record lists, and nothing else: components unregistered, the
// taskbar pin undone, links and their group folder (only when empty) removed, the registry
// items deleted, every recorded file deleted, then every recorded folder that is empty. Files
// that the user or the product made stay, and so do the folders that hold them. A file in use
// is moved aside and deleted at restart.
//
// The record comes from a folder an unelevated user may be able to write, so every item is
// checked before it is touched: files, folders and components only below the installation
// folder and never through a link (reparse point); links only below the desktop and Programs
// folders; registry items only in the shapes the setup writes, and for HKEY_LOCAL_MACHINE only
// when they name this installation folder.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record/InstallRecord.h"

// The folders links may lie below (desktop and Programs folders), each with a trailing backslash.
struct RemovalBounds {
    std::vector<std::wstring> LinkRoots;
};
RemovalBounds SystemRemovalBounds();

struct RemovalOutcome {
    bool RestartNeeded = false;     // something is deleted at restart
    std::vector<std::wstring> Left; // what stays although the record lists it, one line each
    InstallRecord Remaining;        // the items left, for a later run

    bool Complete() const { return Left.empty(); }
};

// Why an item is not touched; empty when it may be.
std::wstring RefusalOf(const RecordItem& item, const InstallRecord& record, const RemovalBounds& bounds);

class RecordRemoval {
public:
    // `keptFile` is a file below the installation folder that this run removes itself later
    // (the first process's "Uninstaller.exe"); the file pass leaves it alone, and a record
    // rewritten with what is left keeps listing it, since the later run is that program.
    RecordRemoval(InstallRecord record, RemovalBounds bounds, std::wstring keptFile = {});

    // The number of progress steps Run reports.
    size_t StepCount() const { return record_.Items.size() + 1; }
    // Removes every item in the fixed order, reporting (done, total) after each one. The record
    // file is deleted at the end, or rewritten with what is left.
    RemovalOutcome Run(const std::function<void(size_t done, size_t total)>& progress = {});
    // Removes the installation folder and the parents the installation made, each only when
    // empty (or at restart when only files deleted at restart keep it); callable again once the
    // kept file is gone.
    void RemoveInstallFolders(RemovalOutcome& outcome);

private:
    void Step(const std::function<void(size_t, size_t)>& progress);
    void Leave(RemovalOutcome& outcome, const RecordItem& item, const std::wstring& why);
    void RemoveComponent(const RecordItem& item, RemovalOutcome& outcome);
    bool IsProductLink(const std::wstring& path) const;
    void RemoveLink(const RecordItem& item, RemovalOutcome& outcome);
    void RemoveLinkFolder(const RecordItem& item, RemovalOutcome& outcome);
    void RemoveRegistryItem(const RecordItem& item, RemovalOutcome& outcome);
    void RemoveFile(const RecordItem& item, RemovalOutcome& outcome);
    void RemoveFolder(const std::wstring& folder, RemovalOutcome& outcome, const RecordItem* item);

    InstallRecord record_;
    RemovalBounds bounds_;
    std::wstring keptFile_;
    std::optional<RecordItem> keptItem_;       // the record's item of `keptFile_`, once met
    std::vector<std::wstring> pendingFolders_; // lower case, hold files deleted at restart
    std::vector<std::wstring> removedEntries_; // the uninstall entries (HKLM) this run deleted
    size_t done_ = 0;
};

// Deletes a file; one in use is moved aside in its folder and the moved file, or else the file
// itself, is deleted at restart. Returns false when neither could be done; `atRestart` tells
// whether the file waits for the restart.
bool DeleteOrScheduleFile(const std::wstring& path, bool& atRestart);
