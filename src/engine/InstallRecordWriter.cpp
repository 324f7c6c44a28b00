#include "engine/InstallRecordWriter.h"

#include <shlobj.h>

#include "app/Common.h"
#include "app/RunLog.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"
#include "engine/SpecialFiles.h"
#include "system/RegistrationRecords.h"
#include "system/Shortcuts.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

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

} // namespace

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

InstallRecord DescribeInstallation(const SetupState& state, const std::vector<std::wstring>& createdParents) {
    InstallRecord record;
    record.InstallDir = WithTrailingBackslash(state.InstallDir);
    const std::wstring& dir = record.InstallDir;
    for (const std::wstring& parent : createdParents)
        record.Add({RecordItemKind::Parent, parent, {}, {}});

    // The payload as staged; what was placed of it is what now exists in the folder.
    std::vector<std::wstring> staged;
    ListStaged(WithTrailingBackslash(state.WorkDir) + L"ExtractFile\\", L"", staged);
    for (const std::wstring& relative : staged) {
        const bool folder = relative.back() == L'\\';
        if (!folder && IsShellExtensionName(ToLower(relative)))
            continue; // never copied: the product registers its own
        if (folder ? DirectoryExists(dir + relative) : FileExists(dir + relative))
            AddRelative(record, folder ? RecordItemKind::Folder : RecordItemKind::File, relative);
    }
    record.Add({RecordItemKind::Folder, L"Lang\\", {}, {}});
    for (const wchar_t* copy : {L"Lang\\install.ini", L"Setup.dat", L"Uninstaller.exe"})
        record.Add({RecordItemKind::File, copy, {}, {}});
    if (FileExists(dir + L"Wavora.ocx"))
        record.Add({RecordItemKind::Component, L"Wavora.ocx", {}, {}});

    std::wstring displayName, uninstallIcon, groupName, appId;
    {
        const SetupConfig config(state.ConfigPath);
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
    if (const auto desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY))
        addLink(RecordItemKind::Link, *desktop + L"\\" + displayName + L".lnk");
    if (const auto programs = SpecialFolder(CSIDL_COMMON_PROGRAMS)) {
        const GroupLocation group = LocateGroup(*programs, groupName);
        const std::wstring groupLink = group.LinkFolder + L"\\" + displayName + L".lnk";
        if (state.Options.StartMenuGroup && state.Options.DesktopShortcut)
            addLink(RecordItemKind::Pin, groupLink);
        addLink(RecordItemKind::Link, groupLink);
        addLink(RecordItemKind::Link, group.LinkFolder + L"\\Visit our website.url");
        addLink(RecordItemKind::Link, group.LinkFolder + L"\\Uninstall " + displayName + L".lnk");
        if (!group.Folder.empty())
            record.Add({RecordItemKind::LinkFolder, group.Folder, {}, {}});
    }

    if (appId.find_first_not_of(L'\\') != std::wstring::npos)
        record.Add({RecordItemKind::RegistryKey, UninstallKeyPath(appId), L"HKLM", {}});
    if (!state.OtherKeyPath.empty())
        record.Add({RecordItemKind::RegistryValue, L"Software\\" + state.OtherKeyPath, L"HKLM", L"Path"});
    if (!state.Names.VendorKey.empty()) {
        const std::wstring vendor =
            WithoutTrailingBackslash(VendorKeyPath(state.Version, state.Names.VendorKey));
        record.Add({RecordItemKind::RegistryValue, vendor, L"HKCU", L"UserSSI"});
        record.Add({RecordItemKind::RegistryValue, vendor, L"HKCU", L"ReportIUN"});
    }
    return record;
}

void WriteMergedInstallRecord(const std::wstring& installDir, const InstallRecord& placed) {
    const std::wstring path = WithTrailingBackslash(installDir) + InstallRecordFileName;
    InstallRecord record = placed;
    const RecordRead old = ReadInstallRecord(path);
    if (old.Status == RecordReadStatus::Read &&
        ToLower(WithTrailingBackslash(old.Record.InstallDir)) == ToLower(placed.InstallDir)) {
        record = MergeRecords(old.Record, placed);
    } else if (old.Status != RecordReadStatus::Missing) {
        // Never a reason to fail the installation: the new record starts afresh.
        RunLog::Line(L"The old install record \"" + path + L"\" could not be read; a new one replaces it");
    }
    WriteInstallRecord(path, record);
}
