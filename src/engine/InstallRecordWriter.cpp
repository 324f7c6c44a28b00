#include "engine/InstallRecordWriter.h"

#include <shlobj.h>

#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "record/RecordTrust.h"
#include "system/Shortcuts.h"

namespace {

bool IsLinkFile(const std::wstring& path) {
    const std::wstring lower = ToLower(path);
    return EndsWith(lower, L".lnk") || EndsWith(lower, L".url");
}

bool BelowAny(const std::vector<std::wstring>& roots, const std::wstring& path) {
    for (const std::wstring& root : roots)
        if (RelativeBelow(root, path))
            return true;
    return false;
}

} // namespace

uint64_t PlacedFileBytes(const InstallRecord& record) {
    uint64_t total = 0;
    for (const RecordItem& item : record.Items) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (item.Kind == RecordItemKind::File &&
            GetFileAttributesExW((record.InstallDir + item.Path).c_str(), GetFileExInfoStandard, &data) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            total += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return total;
}

InstallRecord RecordFromJournal(const InstallFolderPath& installDir, const std::vector<JournalEntry>& entries,
                                const std::vector<std::wstring>& linkRoots) {
    InstallRecord record;
    record.InstallDir = installDir.Text();
    const std::wstring& dir = record.InstallDir;
    const auto placedFile = [&](const std::wstring& path, const std::optional<FileDigest>& digest) {
        if (const auto relative = RelativeBelow(dir, path))
            record.Add({RecordItemKind::File, *relative, {}, {}, digest});
        else if (IsLinkFile(path) && BelowAny(linkRoots, path))
            record.Add({RecordItemKind::Link, path});
    };
    const auto placedFolder = [&](const std::wstring& path, bool made) {
        const std::wstring folder = WithTrailingBackslash(path);
        if (SameText(folder, dir))
            return; // the uninstaller removes it when empty
        if (const auto relative = RelativeBelow(dir, folder))
            record.Add({RecordItemKind::Folder, *relative});
        else if (made && RelativeBelow(folder, dir))
            record.Add({RecordItemKind::Parent, folder});
        else if (BelowAny(linkRoots, folder))
            record.Add({RecordItemKind::LinkFolder, WithoutTrailingBackslash(folder)});
    };
    const auto rootName = [](HKEY root) { return root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU"; };

    for (const JournalEntry& entry : entries) {
        switch (entry.Kind) {
        case JournalEntryKind::File:
            placedFile(entry.Path, entry.Digest);
            break;
        case JournalEntryKind::MovedAside:
            // The old file waits for the restart there; should it still be there, it goes too.
            placedFile(entry.Aside, std::nullopt);
            break;
        case JournalEntryKind::Folder:
            placedFolder(entry.Path, !entry.ExistedBefore);
            break;
        case JournalEntryKind::FolderContent:
            placedFolder(entry.Path, false);
            break;
        case JournalEntryKind::Component:
            if (const auto relative = RelativeBelow(dir, entry.Path))
                record.Add({RecordItemKind::Component, *relative});
            break;
        case JournalEntryKind::Pin:
            if (BelowAny(linkRoots, entry.Path))
                record.Add({RecordItemKind::Pin, entry.Path});
            break;
        case JournalEntryKind::RegistryKey:
            if (entry.Root == HKEY_LOCAL_MACHINE && !UninstallEntryOf(entry.Path).empty())
                record.Add({RecordItemKind::RegistryKey, UninstallEntryOf(entry.Path), L"HKLM"});
            break; // other key levels go when their last value goes
        case JournalEntryKind::RegistryValue:
            if (!UninstallEntryOf(entry.Path).empty()) {
                if (entry.Root == HKEY_LOCAL_MACHINE)
                    record.Add({RecordItemKind::RegistryKey, UninstallEntryOf(entry.Path), L"HKLM"});
            } else if (entry.Root == HKEY_LOCAL_MACHINE || entry.Root == HKEY_CURRENT_USER) {
                record.Add({RecordItemKind::RegistryValue, WithoutTrailingBackslash(entry.Path),
                            rootName(entry.Root), entry.ValueName});
            }
            break;
        }
    }
    return record;
}

InstallRecord RecordFromJournal(const InstallFolderPath& installDir,
                                const std::vector<JournalEntry>& entries) {
    std::vector<std::wstring> roots;
    for (int csidl :
         {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
        if (const auto folder = ShellFolderPath(csidl))
            roots.push_back(WithTrailingBackslash(*folder));
    return RecordFromJournal(installDir, entries, roots);
}

std::wstring WriteMergedInstallRecord(const InstallFolderPath& installDir, const InstallRecord& placed,
                                      const std::wstring& trustedDigest) {
    const std::wstring path = installDir + InstallRecordFileName;
    InstallRecord record = placed;
    const RecordRead old = ReadInstallRecord(path);
    const bool readable =
        old.Status == RecordReadStatus::Read && SameFolder(old.Record.InstallDir, placed.InstallDir);
    // Never a reason to fail the installation: the new record starts afresh.
    if (readable && !trustedDigest.empty() && old.Sha256 == trustedDigest)
        record = MergeRecords(old.Record, placed);
    else if (readable)
        RunLog::Say(SetupLogBuiltIn::logOldRecordReplaced, {path});
    else if (old.Status != RecordReadStatus::Missing)
        RunLog::Say(SetupLogBuiltIn::logOldRecordUnreadable, {path});
    return WriteInstallRecord(path, record);
}
