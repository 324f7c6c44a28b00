#include "engine/InstallRecordWriter.h"

#include <shlobj.h>

#include "app/RunLog.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"
#include "system/RegistrationRecords.h"
#include "system/Shortcuts.h"
#include "system/SpecialFiles.h"

namespace {

// Every file and folder below the staging folder, relative to it; folders end with "\".
void ListStaged(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((root + relative + L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(relative + name + L"\\");
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ListStaged(root, relative + name + L"\\", out);
        } else {
            out.push_back(relative + name);
        }
    } while (FindNextFileW(find.get(), &entry));
}

void AddRelative(InstallRecord& record, RecordItemKind kind, const std::wstring& relative) {
    if (IsSafeRelativePath(relative))
        record.Add({kind, relative, {}, {}});
}

constexpr std::wstring_view kUninstallKeys = L"software\\microsoft\\windows\\currentversion\\uninstall\\";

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

// The uninstall entry's key for a key path at or below one, else empty.
std::wstring UninstallEntryOf(const std::wstring& keyPath) {
    const std::wstring path = WithoutTrailingBackslash(keyPath);
    const std::wstring lower = ToLower(path);
    if (lower.size() <= kUninstallKeys.size() || lower.compare(0, kUninstallKeys.size(), kUninstallKeys) != 0)
        return {};
    const size_t end = path.find(L'\\', kUninstallKeys.size());
    return path.substr(0, end);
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

std::vector<std::wstring> MissingParents(const std::wstring& installDir) {
    std::vector<std::wstring> missing;
    std::wstring current = WithoutTrailingBackslash(installDir);
    for (;;) {
        const size_t slash = current.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash < 3)
            break;
        current = current.substr(0, slash);
        if (DirectoryExists(current))
            break;
        missing.push_back(WithTrailingBackslash(current));
    }
    return missing;
}

InstallRecord DescribeInstallation(const RunSettings& settings,
                                   const std::vector<std::wstring>& createdParents,
                                   const InstallRecord& known) {
    InstallRecord record;
    record.InstallDir = WithTrailingBackslash(settings.InstallDir);
    const std::wstring& dir = record.InstallDir;
    for (const std::wstring& parent : createdParents)
        record.Add({RecordItemKind::Parent, parent, {}, {}});

    // The payload as staged; what was placed of it is what `known` holds or what now exists in
    // the folder (one look at the disk for each of many thousand files is spared).
    std::vector<std::wstring> staged;
    ListStaged(WithTrailingBackslash(settings.WorkDir) + L"ExtractFile\\", L"", staged);
    for (const std::wstring& relative : staged) {
        const bool folder = relative.back() == L'\\';
        if (!folder && IsShellExtensionName(ToLower(relative)))
            continue; // never copied: the product registers its own
        const RecordItemKind kind = folder ? RecordItemKind::Folder : RecordItemKind::File;
        if (known.Contains({kind, relative, {}, {}}) ||
            (folder ? DirectoryExists(dir + relative) : FileExists(dir + relative)))
            AddRelative(record, kind, relative);
    }
    record.Add({RecordItemKind::Folder, L"Lang\\", {}, {}});
    for (const wchar_t* copy : {L"Lang\\install.ini", L"Setup.dat", L"Uninstaller.exe"})
        record.Add({RecordItemKind::File, copy, {}, {}});
    if (FileExists(dir + L"Wavora.ocx"))
        record.Add({RecordItemKind::Component, L"Wavora.ocx", {}, {}});

    std::wstring displayName, uninstallIcon, groupName, appId;
    {
        const SetupConfig& config = settings.Config;
        displayName = config.Read(L"DisplayName", ConfigDefault::DisplayName);
        uninstallIcon = config.Read(L"UninstallDisplayIcon", ConfigDefault::UninstallDisplayIconForShortcut);
        groupName = config.Read(L"DefaultGroupName", ConfigDefault::DefaultGroupName);
        appId = config.Read(L"AppID", ConfigDefault::AppID);
    }
    // The links as the shortcut step names them, those that exist.
    const auto addLink = [&record](RecordItemKind kind, const std::wstring& path) {
        if (FileExists(path))
            record.Add({kind, path, {}, {}});
    };
    if (const auto desktop = ShellFolderPath(CSIDL_DESKTOPDIRECTORY))
        addLink(RecordItemKind::Link, *desktop + L"\\" + displayName + L".lnk");
    if (const auto programs = ShellFolderPath(CSIDL_COMMON_PROGRAMS)) {
        const GroupLocation group = LocateGroup(*programs, groupName);
        const std::wstring groupLink = group.LinkFolder + L"\\" + displayName + L".lnk";
        if (settings.Options.StartMenuGroup && settings.Options.DesktopShortcut)
            addLink(RecordItemKind::Pin, groupLink);
        addLink(RecordItemKind::Link, groupLink);
        addLink(RecordItemKind::Link, group.LinkFolder + L"\\Visit our website.url");
        addLink(RecordItemKind::Link, group.LinkFolder + L"\\Uninstall " + displayName + L".lnk");
        if (!group.Folder.empty())
            record.Add({RecordItemKind::LinkFolder, group.Folder, {}, {}});
    }

    if (appId.find_first_not_of(L'\\') != std::wstring::npos)
        record.Add({RecordItemKind::RegistryKey, UninstallKeyPath(appId), L"HKLM", {}});
    if (!settings.OtherKeyPath.empty())
        record.Add({RecordItemKind::RegistryValue, L"Software\\" + settings.OtherKeyPath, L"HKLM", L"Path"});
    if (!settings.Names.VendorKey.empty()) {
        const std::wstring vendor =
            WithoutTrailingBackslash(VendorKeyPath(settings.Version, settings.Names.VendorKey));
        record.Add({RecordItemKind::RegistryValue, vendor, L"HKCU", L"UserSSI"});
        record.Add({RecordItemKind::RegistryValue, vendor, L"HKCU", L"ReportIUN"});
    }
    return record;
}

InstallRecord RecordFromJournal(const std::wstring& installDir, const std::vector<JournalEntry>& entries,
                                const std::vector<std::wstring>& linkRoots) {
    InstallRecord record;
    record.InstallDir = WithTrailingBackslash(installDir);
    const std::wstring& dir = record.InstallDir;
    const auto placedFile = [&](const std::wstring& path) {
        if (const auto relative = RelativeBelow(dir, path))
            record.Add({RecordItemKind::File, *relative, {}, {}});
        else if (IsLinkFile(path) && BelowAny(linkRoots, path))
            record.Add({RecordItemKind::Link, path, {}, {}});
    };
    const auto placedFolder = [&](const std::wstring& path) {
        const std::wstring folder = WithTrailingBackslash(path);
        if (const auto relative = RelativeBelow(dir, folder))
            record.Add({RecordItemKind::Folder, *relative, {}, {}});
        else if (RelativeBelow(folder, dir))
            record.Add({RecordItemKind::Parent, folder, {}, {}});
        else if (BelowAny(linkRoots, folder))
            record.Add({RecordItemKind::LinkFolder, WithoutTrailingBackslash(folder), {}, {}});
    };
    const auto rootName = [](HKEY root) { return root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU"; };

    for (const JournalEntry& entry : entries) {
        switch (entry.Kind) {
        case JournalEntryKind::File:
            placedFile(entry.Path);
            break;
        case JournalEntryKind::MovedAside:
            // The old file waits for the restart there; should it still be there, it goes too.
            placedFile(entry.Aside);
            break;
        case JournalEntryKind::Folder:
        case JournalEntryKind::FolderContent:
            placedFolder(entry.Path);
            break;
        case JournalEntryKind::Component:
            if (const auto relative = RelativeBelow(dir, entry.Path))
                record.Add({RecordItemKind::Component, *relative, {}, {}});
            break;
        case JournalEntryKind::RegistryKey:
            if (entry.Root == HKEY_LOCAL_MACHINE && !UninstallEntryOf(entry.Path).empty())
                record.Add({RecordItemKind::RegistryKey, UninstallEntryOf(entry.Path), L"HKLM", {}});
            break; // other key levels go when their last value goes
        case JournalEntryKind::RegistryValue:
            if (!UninstallEntryOf(entry.Path).empty()) {
                if (entry.Root == HKEY_LOCAL_MACHINE)
                    record.Add({RecordItemKind::RegistryKey, UninstallEntryOf(entry.Path), L"HKLM", {}});
            } else if (entry.Root == HKEY_LOCAL_MACHINE || entry.Root == HKEY_CURRENT_USER) {
                record.Add({RecordItemKind::RegistryValue, WithoutTrailingBackslash(entry.Path),
                            rootName(entry.Root), entry.ValueName});
            }
            break;
        }
    }
    return record;
}

InstallRecord RecordFromJournal(const std::wstring& installDir, const std::vector<JournalEntry>& entries) {
    std::vector<std::wstring> roots;
    for (int csidl :
         {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
        if (const auto folder = ShellFolderPath(csidl))
            roots.push_back(WithTrailingBackslash(*folder));
    return RecordFromJournal(installDir, entries, roots);
}

std::wstring WriteMergedInstallRecord(const std::wstring& installDir, const InstallRecord& placed,
                                      const std::wstring& trustedDigest) {
    const std::wstring path = WithTrailingBackslash(installDir) + InstallRecordFileName;
    InstallRecord record = placed;
    const RecordRead old = ReadInstallRecord(path);
    const bool readable = old.Status == RecordReadStatus::Read &&
                          ToLower(WithTrailingBackslash(old.Record.InstallDir)) == ToLower(placed.InstallDir);
    // Never a reason to fail the installation: the new record starts afresh.
    if (readable && !trustedDigest.empty() && old.Sha256 == trustedDigest)
        record = MergeRecords(old.Record, placed);
    else if (readable)
        RunLog::Line(L"The old install record \"" + path +
                     L"\" is not the one the setup wrote last; a new one replaces it");
    else if (old.Status != RecordReadStatus::Missing)
        RunLog::Line(L"The old install record \"" + path + L"\" could not be read; a new one replaces it");
    return WriteInstallRecord(path, record);
}
