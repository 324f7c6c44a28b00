/*
 * Undoes an installation by walking its record. Run takes the items kind by kind, asks RefusalOf
 * about each and hands the accepted ones to the helper for that kind. Refusals and reported
 * failures go through Leave, which fills both the list of messages and the record for a later run.
 * RemoveFile notes folders that wait for a restart, and RemoveFolder reads those notes, so files
 * must go before folders. RemoveInstallFolders belongs after Run, because it needs the emptied
 * folder and the same notes.
 */
#include "Removal.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "UninstallLogTexts.h"
#include "app/InstallFolder.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Sha256.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "record/RecordTrust.h"
#include "system/ComponentRegistration.h"
#include "system/Shortcuts.h"
#include "system/SpecialFiles.h"

namespace {

// Lower case because RefusalOf compares it with a lowered path. The final backslash makes the
// match end at a whole key name.
constexpr std::wstring_view kUninstallKeys = L"software\\microsoft\\windows\\currentversion\\uninstall\\";
// DeleteOrScheduleFile looks for a free name with the suffixes 0 to 99.
constexpr unsigned kAsideNumbers = 100;

// A path that does not exist counts as no link. The attributes are those of the link itself, not
// of what it points to.
bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// True when no folder from `root` down to the one holding `relative` is a link to elsewhere.
bool NoLinkOnTheWay(const std::wstring& root, const std::wstring& relative) {
    if (IsReparsePoint(WithoutTrailingBackslash(root)))
        return false;
    std::wstring current = root;
    size_t start = 0;
    for (;;) {
        // With the root "C:\P\" and "a\b\c.dll" this checks "C:\P\a" and "C:\P\a\b", then finds no
        // further backslash and accepts. For the folder item "a\b\" only "C:\P\a" is checked here,
        // so RemoveFolder tests the folder itself.
        const size_t slash = relative.find(L'\\', start);
        if (slash == std::wstring::npos || slash + 1 == relative.size())
            return true; // the item itself: a link file is removed as itself, never followed
        current = root + relative.substr(0, slash);
        if (IsReparsePoint(current))
            return false;
        start = slash + 1;
    }
}

// The match is exact: a root spelled in another way than "HKLM" is taken as the current user's.
HKEY RootKey(const std::wstring& root) {
    return root == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Strips both ends but keeps inner backslashes: "\Software\X\" becomes "Software\X". Text made of
// backslashes alone becomes empty.
std::wstring TrimBackslashes(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L'\\');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L'\\') - first + 1);
}

// Key segments, none of them empty; nothing when the path has an empty segment.
std::vector<std::wstring> KeySegments(const std::wstring& path) {
    std::vector<std::wstring> segments;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find(L'\\', start);
        std::wstring segment =
            path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        // A leading, doubled or trailing backslash ends here, which is why callers trim the path
        // first. The empty result has size 0 and so fails the minimum counts in RefusalOf.
        if (segment.empty())
            return {};
        segments.push_back(std::move(segment));
        if (slash == std::wstring::npos)
            return segments;
        start = slash + 1;
    }
}

std::wstring ReadKeyText(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t value[2048] = {};
    // The size is in bytes and leaves out one character of the zeroed buffer. A missing value, one
    // that is not text and one too long for the buffer all give an empty string, which callers
    // must not take for a match.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// A key that cannot be opened or queried counts as not empty, so in doubt RemoveRegistryItem stops
// deleting parents. The handle is closed on return, before the caller deletes the key.
bool KeyIsEmpty(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subKeys == 0 && values == 0;
}

// Judged by the extension alone, in either case. What a link points to is checked later by
// IsProductLink.
bool IsLinkFile(const std::wstring& path) {
    const std::wstring lower = ToLower(path);
    return EndsWith(lower, L".lnk") || EndsWith(lower, L".url");
}

bool BelowLinkRoot(const std::wstring& path, const RemovalBounds& bounds) {
    for (const std::wstring& root : bounds.LinkRoots)
        if (RelativeBelow(root, path))
            return true;
    return false;
}

bool IsLinkRoot(const std::wstring& folder, const RemovalBounds& bounds) {
    for (const std::wstring& root : bounds.LinkRoots)
        if (SameFolder(root, folder))
            return true;
    return false;
}

// "C:\a\b\" gives "C:\a", and a name without a backslash, such as "C:", gives an empty string. The
// loops that climb folders rely on this to end.
std::wstring ParentOf(const std::wstring& folder) {
    const std::wstring trimmed = WithoutTrailingBackslash(folder);
    const size_t slash = trimmed.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : trimmed.substr(0, slash);
}

// Folders, files and components are recorded relative to the installation folder, the other kinds
// with their own full path. A registry value is shown as key and name, such as
// "HKEY_CURRENT_USER\Software\X [Path]"; with an empty name only the key is shown.
std::wstring Describe(const RecordItem& item, const InstallRecord& record) {
    switch (item.Kind) {
    case RecordItemKind::Folder:
    case RecordItemKind::File:
    case RecordItemKind::Component:
        return record.InstallDir + item.Path;
    case RecordItemKind::RegistryKey:
    case RecordItemKind::RegistryValue:
        return (item.Root == L"HKLM" ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") + item.Path +
               (item.ValueName.empty() ? L"" : L" [" + item.ValueName + L"]");
    default:
        return item.Path;
    }
}

} // namespace

RemovalBounds SystemRemovalBounds() {
    RemovalBounds bounds;
    // A folder the system does not report is skipped, which only narrows what is accepted: links
    // below it are then refused.
    for (int csidl :
         {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
        if (const auto folder = SpecialFolder(csidl))
            bounds.LinkRoots.push_back(WithTrailingBackslash(*folder));
    return bounds;
}

// Judges without changing anything, so Run and RemoveInstallFolders can ask again about the same
// item and get a fresh answer. Checks that need the item's current content, such as a link's
// target or a value's data, are made by the Remove methods just before they delete.
std::wstring RefusalOf(const RecordItem& item, const InstallRecord& record, const RemovalBounds& bounds) {
    switch (item.Kind) {
    case RecordItemKind::Folder:
    case RecordItemKind::File:
    case RecordItemKind::Component:
        // The form of the path is checked first, because NoLinkOnTheWay simply joins its pieces to
        // the root and looks them up on disk.
        if (!IsSafeRelativePath(item.Path))
            return RunLog::Text(UninstallLogBuiltIn::whyNotBelow);
        if (!NoLinkOnTheWay(record.InstallDir, item.Path))
            return RunLog::Text(UninstallLogBuiltIn::whyThroughLink);
        return {};
    case RecordItemKind::Parent: {
        const std::wstring parent = WithTrailingBackslash(item.Path);
        // Three characters is the length of a drive root such as "C:\". The arguments run the
        // other way round than for links: here the installation folder must lie below the recorded
        // path.
        if (parent.size() <= 3 || !RelativeBelow(parent, record.InstallDir))
            return RunLog::Text(UninstallLogBuiltIn::whyNotParent);
        // Never Program Files, the Windows folder or a drive root, even when empty.
        if (!CheckInstallFolder(parent).Accepted())
            return RunLog::Text(UninstallLogBuiltIn::whyProtectedFolder);
        return {};
    }
    case RecordItemKind::Link:
    case RecordItemKind::Pin:
        if (!IsLinkFile(item.Path) || !BelowLinkRoot(item.Path, bounds))
            return RunLog::Text(UninstallLogBuiltIn::whyNotLink);
        return {};
    case RecordItemKind::LinkFolder:
        if (!BelowLinkRoot(WithoutTrailingBackslash(item.Path), bounds))
            return RunLog::Text(UninstallLogBuiltIn::whyNotLinkFolder);
        return {};
    case RecordItemKind::RegistryKey: {
        const std::wstring path = TrimBackslashes(item.Path);
        const std::wstring lower = ToLower(path);
        // The prefix has five segments, so a path with an entry's name after it has at least six.
        // An empty segment further on makes KeySegments return none, which is refused here as
        // well.
        if (item.Root != L"HKLM" || lower.size() <= kUninstallKeys.size() ||
            lower.compare(0, kUninstallKeys.size(), kUninstallKeys) != 0 || KeySegments(path).size() < 6)
            return RunLog::Text(UninstallLogBuiltIn::whyNotEntry);
        return {};
    }
    case RecordItemKind::RegistryValue: {
        const std::wstring path = TrimBackslashes(item.Path);
        const std::vector<std::wstring> segments = KeySegments(path);
        // At least "Software\X" is required, so a value directly in Software is refused. Both
        // roots pass here; for HKLM, RemoveRegistryItem also compares the value's data with the
        // installation folder.
        if (segments.size() < 2 || ToLower(segments[0]) != L"software")
            return RunLog::Text(UninstallLogBuiltIn::whyNotSoftwareValue);
        return {};
    }
    }
    // Reached by a kind that has no case above, so a kind added later is refused until it gets its
    // own rule.
    return RunLog::Text(UninstallLogBuiltIn::whyUnknownItem);
}

RecordRemoval::RecordRemoval(InstallRecord record, RemovalBounds bounds, std::wstring keptFile)
    : record_(std::move(record)), bounds_(std::move(bounds)), keptFile_(std::move(keptFile)) {
    // Full paths are built below by plain joining, and NoLinkOnTheWay does the same, so the folder
    // must end in a backslash.
    record_.InstallDir = WithTrailingBackslash(record_.InstallDir);
}

void RecordRemoval::Step(const std::function<void(size_t, size_t)>& progress) {
    // Refused items are counted too. Otherwise the progress would stop short of StepCount.
    ++done_;
    if (progress)
        progress(done_, StepCount());
}

void RecordRemoval::Leave(RemovalOutcome& outcome, const RecordItem& item, const std::wstring& why) {
    // The two lists must grow together: a line in Left makes Complete() false, which makes Run
    // write Remaining back to disk. An item put only in Remaining would be lost when the record is
    // deleted.
    outcome.Left.push_back(
        FormatInOrder(RunLog::Text(UninstallLogBuiltIn::whyItem), {Describe(item, record_), why}));
    outcome.Remaining.Add(item);
}

RemovalOutcome RecordRemoval::Run(const std::function<void(size_t done, size_t total)>& progress) {
    RemovalOutcome outcome;
    // Cleared state lets Run start over. What it gathers in pendingFolders_ must outlive it, since
    // RemoveInstallFolders reads it afterwards.
    outcome.Remaining.InstallDir = record_.InstallDir;
    done_ = 0;
    pendingFolders_.clear();
    removedEntries_.clear();
    keptItem_.reset();

    // The order of the kinds; items of one kind keep the record's order.
    const RecordItemKind order[] = {RecordItemKind::Component,   RecordItemKind::Pin,
                                    RecordItemKind::Link,        RecordItemKind::LinkFolder,
                                    RecordItemKind::RegistryKey, RecordItemKind::RegistryValue,
                                    RecordItemKind::File};
    // A component must be unregistered while its file still exists, and a pin undone while its
    // link does. Links go before the group folder, which can only be removed empty.
    for (RecordItemKind kind : order) {
        for (const RecordItem& item : record_.Items) {
            if (item.Kind != kind)
                continue;
            const std::wstring refusal = RefusalOf(item, record_, bounds_);
            // A link on another user's desktop (the one who installed) is not ours to reach;
            // one that is not there leaves nothing to refuse.
            const bool link = kind == RecordItemKind::Link || kind == RecordItemKind::Pin ||
                              kind == RecordItemKind::LinkFolder;
            if (!refusal.empty() &&
                !(link && GetFileAttributesW(item.Path.c_str()) == INVALID_FILE_ATTRIBUTES))
                Leave(outcome, item, refusal);
            if (!refusal.empty()) {
                Step(progress);
                continue;
            }
            switch (kind) {
            case RecordItemKind::Component:
                RemoveComponent(item, outcome);
                break;
            case RecordItemKind::Pin:
                // The path is quoted because it may hold spaces. The result is not looked at, so a
                // pin that stays is not reported as left.
                ShellExecuteW(nullptr, L"taskbarunpin", (L"\"" + item.Path + L"\"").c_str(), nullptr, nullptr,
                              SW_HIDE);
                break;
            case RecordItemKind::Link:
                RemoveLink(item, outcome);
                break;
            case RecordItemKind::LinkFolder:
                RemoveLinkFolder(item, outcome);
                break;
            case RecordItemKind::RegistryKey:
            case RecordItemKind::RegistryValue:
                RemoveRegistryItem(item, outcome);
                break;
            case RecordItemKind::File:
                RemoveFile(item, outcome);
                break;
            default:
                break;
            }
            Step(progress);
        }
    }

    // Folders last, the deepest first, each only when empty.
    std::vector<const RecordItem*> folders;
    for (const RecordItem& item : record_.Items) {
        if (item.Kind != RecordItemKind::Folder)
            continue;
        const std::wstring refusal = RefusalOf(item, record_, bounds_);
        if (!refusal.empty()) {
            Leave(outcome, item, refusal);
            Step(progress);
            continue;
        }
        // Pointers into record_.Items stay valid because nothing changes the record during the
        // run.
        folders.push_back(&item);
    }
    // A folder's path is longer than that of the folder holding it, so sorting by length puts
    // "a\b\" before "a\" without counting levels.
    std::sort(folders.begin(), folders.end(),
              [](const RecordItem* a, const RecordItem* b) { return a->Path.size() > b->Path.size(); });
    for (const RecordItem* item : folders) {
        RemoveFolder(record_.InstallDir + item->Path, outcome, item);
        Step(progress);
    }
    // The installation's parents are removed by the final folder step.
    for (const RecordItem& item : record_.Items) {
        // Parents are only judged here, because a refusal has to be known before the record's fate
        // is decided below. RemoveInstallFolders does the removal and asks RefusalOf again.
        if (item.Kind != RecordItemKind::Parent)
            continue;
        const std::wstring refusal = RefusalOf(item, record_, bounds_);
        if (!refusal.empty())
            Leave(outcome, item, refusal);
        Step(progress);
    }

    const std::wstring recordFile = record_.InstallDir + InstallRecordFileName;
    // The record lies in the installation folder and would keep it from becoming empty, so it goes
    // in the same way as the files. The attributes are reset first because DeleteFileW fails on a
    // read-only file.
    if (outcome.Complete() && !outcome.RestartNeeded) {
        SetFileAttributesW(recordFile.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(recordFile.c_str());
    } else if (outcome.Complete()) {
        // The answer is not needed: RestartNeeded is already set, and the file that caused it has
        // put the installation folder on the pending list.
        bool atRestart = false;
        DeleteOrScheduleFile(recordFile, atRestart);
    } else {
        // A later run can try again what is left, and it is the kept uninstaller that runs.
        if (keptItem_)
            outcome.Remaining.Add(*keptItem_);
        // So is every folder of the installation that still stands, to go once it is empty.
        for (const RecordItem& item : record_.Items) {
            const bool stands =
                item.Kind == RecordItemKind::Parent ||
                (item.Kind == RecordItemKind::Folder && DirectoryExists(record_.InstallDir + item.Path));
            // Refused items were already added by Leave, so this test keeps them from being listed
            // twice.
            if (stands && RefusalOf(item, record_, bounds_).empty())
                outcome.Remaining.Add(item);
        }
        // Its digest goes where the setup kept it, so that the later run trusts it; an entry
        // this run removed is made again with its folder only, and listed to be removed then.
        for (const std::wstring& entry : removedEntries_)
            outcome.Remaining.Add({RecordItemKind::RegistryKey, entry, L"HKLM", {}});
        try {
            // The record has to be written first, because the digest stored with each uninstall
            // entry is the one this call returns.
            const std::wstring digest = WriteInstallRecord(recordFile, outcome.Remaining);
            for (const std::wstring& entry : UninstallEntriesOf(outcome.Remaining))
                StoreRecordDigest(entry, record_.InstallDir, digest,
                                  std::find(removedEntries_.begin(), removedEntries_.end(), entry) !=
                                      removedEntries_.end());
        } catch (const SetupError&) {
            // A failure to write or to store the digest becomes one more line in Left instead of
            // ending the run with an exception.
            outcome.Left.push_back(
                FormatInOrder(RunLog::Text(UninstallLogBuiltIn::whyItem),
                              {recordFile, RunLog::Text(UninstallLogBuiltIn::whyRecordNotWritten)}));
        }
    }
    // The extra step that StepCount adds for the record file: with 5 items this reports 6 of 6.
    Step(progress);
    return outcome;
}

void RecordRemoval::RemoveComponent(const RecordItem& item, RemovalOutcome& outcome) {
    // The file is compared with its recorded digest before regsvr32 runs its code. A mismatch
    // keeps the item on the list for a later run but does not stop the file pass from deleting the
    // file.
    const std::wstring path = record_.InstallDir + item.Path;
    const std::wstring regsvr32 = Regsvr32Path();
    // A component that is gone has nothing registered that could still be undone through it.
    if (regsvr32.empty())
        return;
    // Held against change, shared for reading only (the loader still maps it), from the check
    // until regsvr32 is done with it: only the file the setup placed is loaded.
    const UniqueFile held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held)
        return;
    // The digest is computed from the held handle, not from the path, so the content checked is
    // the content that is locked. A component with no recorded digest is treated like a changed
    // one and is not loaded.
    const std::optional<FileDigest> placed = record_.DigestOf(item.Path);
    const std::optional<FileDigest> found = DigestOf(held.get());
    if (!placed || !found || !(*placed == *found)) {
        RunLog::Say(UninstallLogBuiltIn::logComponentNotPlaced, {path});
        Leave(outcome, item, RunLog::Text(UninstallLogBuiltIn::whyComponentNotPlaced));
        return;
    }
    // `held` is released when this method returns, so it no longer blocks the file pass, which
    // deletes the same file later.
    RunHidden(regsvr32, UnregisterParameters(path), true);
}

// Only a link to the product: a .lnk that starts a file of the installation folder, or a .url
// in the record's group folder (its target is a web address).
bool RecordRemoval::IsProductLink(const std::wstring& path) const {
    if (EndsWith(ToLower(path), L".url")) {
        for (const RecordItem& item : record_.Items)
            if (item.Kind == RecordItemKind::LinkFolder &&
                RelativeBelow(WithTrailingBackslash(item.Path), path))
                return true;
        return false;
    }
    // A .lnk whose target cannot be read counts as not the product's, so RemoveLink leaves it in
    // place.
    const std::optional<std::wstring> target = LinkTarget(path);
    return target && RelativeBelow(record_.InstallDir, *target);
}

void RecordRemoval::RemoveLink(const RecordItem& item, RemovalOutcome& outcome) {
    if (GetFileAttributesW(item.Path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    if (!IsProductLink(item.Path)) {
        Leave(outcome, item, RunLog::Text(UninstallLogBuiltIn::whyNotOurLink));
        return;
    }
    // A read-only link could not be deleted, so the attributes are reset, but only once the link
    // is known to be the product's.
    SetFileAttributesW(item.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(item.Path.c_str()))
        Leave(outcome, item, SystemErrorText(GetLastError()));
}

void RecordRemoval::RemoveLinkFolder(const RecordItem& item, RemovalOutcome&) {
    // The group folder and then each parent, while empty and still below a Programs folder.
    for (std::wstring folder = WithoutTrailingBackslash(item.Path);
         !folder.empty() && BelowLinkRoot(folder, bounds_) && !IsLinkRoot(folder, bounds_);
         folder = ParentOf(folder)) {
        // RemoveDirectoryW fails on a folder that still holds something, and that failure is the
        // test for emptiness. With "Programs\A\B" it removes B, then A, and the loop ends at
        // Programs, which is a link root. A folder that stays is not reported, since it may hold
        // the user's own links.
        if (IsReparsePoint(folder) || !RemoveDirectoryW(folder.c_str()))
            return;
    }
}

void RecordRemoval::RemoveRegistryItem(const RecordItem& item, RemovalOutcome& outcome) {
    const HKEY root = RootKey(item.Root);
    const std::wstring path = TrimBackslashes(item.Path);
    UniqueRegKey key;
    const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put());
    if (opened == ERROR_FILE_NOT_FOUND)
        return; // gone already
    if (opened != ERROR_SUCCESS) {
        Leave(outcome, item, SystemErrorText(static_cast<DWORD>(opened)));
        return;
    }
    // The key was opened only to tell a missing key from one that cannot be read. It is closed
    // before the deletion, because a deleted key lingers while a handle to it is open.
    key.reset();

    if (item.Kind == RecordItemKind::RegistryKey) {
        // Only the entry of this installation: another program's entry names another folder.
        if (!SameFolder(ReadKeyText(root, path, L"InstallLocation"), record_.InstallDir)) {
            Leave(outcome, item, RunLog::Text(UninstallLogBuiltIn::whyOtherEntry));
            return;
        }
        const LONG result = RegDeleteTreeW(root, path.c_str());
        if (result == ERROR_SUCCESS) {
            RegDeleteKeyW(root, path.c_str());
            // Remembered so that Run, when something is left, can list this entry again and have
            // it made anew to hold the digest.
            removedEntries_.push_back(path);
        } else {
            Leave(outcome, item, SystemErrorText(static_cast<DWORD>(result)));
        }
        return;
    }

    if (root == HKEY_LOCAL_MACHINE) {
        // A machine-wide value is removed only while it still names this installation.
        const std::wstring data = ReadKeyText(root, path, item.ValueName.c_str());
        if (!SameFolder(data, record_.InstallDir)) {
            // Empty data means there is no such text value, so nothing is reported. A value naming
            // another folder is reported and kept. Values of the current user skip this
            // comparison.
            if (!data.empty())
                Leave(outcome, item, RunLog::Text(UninstallLogBuiltIn::whyOtherFolderValue));
            return;
        }
    }
    const LONG deleted = RegDeleteKeyValueW(root, path.c_str(), item.ValueName.c_str());
    // A value that is already gone counts as deleted, so its empty keys are still cleaned up
    // below.
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
        Leave(outcome, item, SystemErrorText(static_cast<DWORD>(deleted)));
        return;
    }
    // The key and its parents, while empty, down to the level below Software.
    std::vector<std::wstring> segments = KeySegments(path);
    // For "Software\A\B" this deletes "Software\A\B", then "Software\A", and stops with one
    // segment left, so Software itself is never a candidate. The first key that still holds a
    // value or subkey ends the climb, and that is not reported.
    while (segments.size() >= 2) {
        std::wstring current;
        for (const std::wstring& segment : segments)
            current += (current.empty() ? L"" : L"\\") + segment;
        if (!KeyIsEmpty(root, current) || RegDeleteKeyW(root, current.c_str()) != ERROR_SUCCESS)
            return;
        segments.pop_back();
    }
}

void RecordRemoval::RemoveFile(const RecordItem& item, RemovalOutcome& outcome) {
    const std::wstring path = record_.InstallDir + item.Path;
    if (!keptFile_.empty() && SameText(path, keptFile_)) {
        // The kept file is neither deleted nor reported, so it does not make the run incomplete.
        // It is only remembered, for the case that the record is written again.
        keptItem_ = item;
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return; // the user or the product removed it already
    // The record lists a file, so a folder found under that name was made by something else and
    // stays.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Leave(outcome, item, RunLog::Text(UninstallLogBuiltIn::whyFolderInPlace));
        return;
    }
    bool atRestart = false;
    if (!DeleteOrScheduleFile(path, atRestart)) {
        Leave(outcome, item, SystemErrorText(GetLastError()));
        return;
    }
    if (atRestart) {
        // For "C:\P\App\Lang\x.dll" installed in "C:\P\App\" this adds "c:\p\app\lang\" and
        // "c:\p\app\"; "C:\P" is then shorter than the installation folder and ends the loop.
        // Comparing lengths is enough because the file lies below that folder. Repeated entries do
        // no harm, as the list is only searched.
        outcome.RestartNeeded = true;
        // Every folder from the file's up to the installation folder waits for the restart too.
        for (std::wstring folder = ParentOf(path);
             folder.size() >= WithoutTrailingBackslash(record_.InstallDir).size(); folder = ParentOf(folder))
            pendingFolders_.push_back(ToLower(WithTrailingBackslash(folder)));
    }
}

void RecordRemoval::RemoveFolder(const std::wstring& folder, RemovalOutcome& outcome, const RecordItem*) {
    const std::wstring path = WithoutTrailingBackslash(folder);
    // A folder replaced by a link is left alone. RemoveDirectoryW would take away the link, which
    // the setup did not record.
    if (!DirectoryExists(path) || IsReparsePoint(path))
        return;
    if (RemoveDirectoryW(path.c_str()))
        return;
    // A folder that only files deleted at restart keep goes at restart after them; one that
    // holds what the user or the product made stays.
    const std::wstring key = ToLower(WithTrailingBackslash(path));
    // Windows carries out restart deletions in the order they were requested, so the files come
    // before their folder, and the deepest-first order of the callers matters here too. A folder
    // that is not empty by then stays.
    if (std::find(pendingFolders_.begin(), pendingFolders_.end(), key) != pendingFolders_.end()) {
        MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        outcome.RestartNeeded = true;
    }
}

void RecordRemoval::RemoveInstallFolders(RemovalOutcome& outcome) {
    // The installation folder goes first, since none of its parents can be empty before it is
    // gone. Files still inside, such as the kept one, simply make this fail, so the call can be
    // repeated later.
    RemoveFolder(record_.InstallDir, outcome, nullptr);
    std::vector<std::wstring> parents;
    for (const RecordItem& item : record_.Items)
        if (item.Kind == RecordItemKind::Parent && RefusalOf(item, record_, bounds_).empty())
            parents.push_back(WithTrailingBackslash(item.Path));
    // Each accepted parent contains the installation folder, so they all lie on one line of
    // folders, and the longest path is the innermost.
    std::sort(parents.begin(), parents.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& parent : parents) {
        const std::wstring path = WithoutTrailingBackslash(parent);
        if (!IsReparsePoint(path))
            RemoveDirectoryW(path.c_str());
    }
}

bool DeleteOrScheduleFile(const std::wstring& path, bool& atRestart) {
    atRestart = false;
    // A read-only file cannot be deleted, so the attribute is cleared before the first attempt.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()))
        return true;
    // In use: moved aside the name is free at once; the moved file goes at restart.
    for (unsigned k = 0; k < kAsideNumbers; ++k) {
        // The new name stays in the same folder, so the move is only a rename, which Windows
        // allows for a running program that it will not delete. If "x.dll.~del0" remains from an
        // earlier removal, "x.dll.~del1" is tried.
        const std::wstring aside = path + L".~del" + std::to_wstring(k);
        if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (MoveFileW(path.c_str(), aside.c_str())) {
            if (MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
                atRestart = true;
                return true;
            }
            // The restart deletion could not be registered, so the file gets its name back.
            // Otherwise it would stay behind under a name that no record lists.
            MoveFileW(aside.c_str(), path.c_str());
        }
        // Only taken names lead to another round. After one attempt with a free name, another
        // suffix would not change the result.
        break;
    }
    // The last resort leaves the file under its own name until the restart. When this fails too,
    // the caller reads GetLastError, so no other call should come between here and the return.
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        atRestart = true;
        return true;
    }
    return false;
}
