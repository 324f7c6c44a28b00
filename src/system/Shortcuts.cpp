/*
 * Makes the product's desktop and Start menu links and clears away those of a legacy installation.
 * CreateShortcuts finds the special folders, lets LocateGroup decide where the Start menu links
 * go, and replaces that group folder before saving links into it. One shell link object serves the
 * whole run: it is described for the program, saved to the desktop and the group, then described
 * again for the uninstaller. The installed files must already be in place, because nothing is done
 * while the program's file is missing. With a journal, file and folder changes are announced
 * before they are made, so their old state can be kept.
 */
#include "system/Shortcuts.h"

#include <shellapi.h>
#include <shlobj.h>

#include "base/ComPtr.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"
#include "journal/InstallJournal.h"

namespace {

// The four properties of a link, always in this order; everything else keeps the defaults of
// a new link object. Results are not looked at: a failing call is without effect.
void Describe(IShellLinkW* link, const std::wstring& target, const std::wstring& description) {
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(ExtractFilePath(target).c_str());
    link->SetDescription(description.c_str());
    link->SetIconLocation(target.c_str(), 0);
}

// Saves the link, recorded first; true when the link file was written.
bool Save(InstallJournal* journal, IPersistFile* file, const std::wstring& path) {
    // Null when the link object did not give its IPersistFile interface; CreateShortcuts leaves
    // that check to this line.
    if (file == nullptr)
        return false;
    if (journal != nullptr)
        journal->BeforeChange(path);
    return SUCCEEDED(file->Save(path.c_str(), FALSE)) && FileExists(path);
}

// The result is dropped, so a verb that the shell refuses does not stop the run.
void ApplyShellVerb(const wchar_t* verb, const std::wstring& file) {
    ShellExecuteW(nullptr, verb, file.c_str(), nullptr, nullptr, SW_HIDE);
}

// When the legacy and the new name differ at most in case, both paths mean one file, and deleting
// it would remove the link just saved.
void DeleteLegacyLink(InstallJournal* journal, const std::wstring& legacyLink, const std::wstring& newLink) {
    if (SameLinkPath(legacyLink, newLink) || !FileExists(legacyLink))
        return;
    if (journal != nullptr)
        journal->BeforeChange(legacyLink);
    DeleteFileW(legacyLink.c_str());
}

// Strips the ends only: "\Tools\Audio\" has its first other character at 1 and its last at 11,
// which gives the 11 characters "Tools\Audio".
std::wstring TrimBackslashes(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L'\\');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L'\\') - first + 1);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2] = {};
    // Resolves "." and ".." without needing the path to exist. For a buffer that is too small the
    // return value is the size needed, hence the upper check; an empty result makes LocateGroup
    // fall back.
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
    return length == 0 || length >= MAX_PATH * 2 ? std::wstring() : std::wstring(buffer, length);
}

} // namespace

bool SameLinkPath(const std::wstring& a, const std::wstring& b) {
    return ToLowerAscii(a) == ToLowerAscii(b);
}

std::optional<std::wstring> SpecialFolder(int csidl) {
    UniqueCoTaskMemory<LPITEMIDLIST> list;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, list.put())) || !list)
        return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const BOOL found = SHGetPathFromIDListW(list.get(), path);
    if (!found || path[0] == L'\0')
        return std::nullopt;
    return std::wstring(path);
}

std::optional<std::wstring> LinkTarget(const std::wstring& linkPath) {
    // Declared before the interface pointers, so it is destroyed after they have released their
    // objects.
    const ScopedComInit com;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.put_void())))
        return std::nullopt;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
        FAILED(file->Load(linkPath.c_str(), STGM_READ)))
        return std::nullopt;
    wchar_t target[MAX_PATH * 2] = {};
    // GetPath answers S_FALSE, which SUCCEEDED would accept, when the link has no path; so only
    // S_OK counts.
    if (link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH) != S_OK || target[0] == L'\0')
        return std::nullopt;
    return std::wstring(target);
}

// An empty first member means that there is no group folder of the product's own: links then go
// straight into the Programs folder, and CreateShortcuts must not delete that folder.
GroupLocation LocateGroup(const std::wstring& programsFolder, const std::wstring& defaultGroupName) {
    const std::wstring name = TrimBackslashes(defaultGroupName);
    if (name.empty())
        return {L"", programsFolder};
    const std::wstring folder = programsFolder + L"\\" + name;
    // "." and ".." levels could lead back to the Programs folder or above it.
    const std::wstring below = ToLowerAscii(WithTrailingBackslash(FullPath(programsFolder)));
    // The final backslashes make the prefix test compare whole folder names: "..\Programs2" does
    // not pass as lying below "Programs". "Tools\.." resolves to the Programs folder itself, has
    // the same length and is refused too.
    const std::wstring full = ToLowerAscii(WithTrailingBackslash(FullPath(folder)));
    if (below.size() <= 1 || full.size() <= below.size() || full.compare(0, below.size(), below) != 0)
        return {L"", programsFolder};
    return {folder, folder};
}

void CreateShortcuts(const RunSettings& settings, InstallJournal* journal) {
    std::wstring displayName, uninstallIcon, displayIcon, groupName;
    {
        const SetupConfig& config = settings.Config;
        displayName = config.DisplayName();
        uninstallIcon = config.UninstallDisplayIconForShortcut();
        displayIcon = config.DisplayIcon();
        groupName = config.DefaultGroupName();
    }
    const std::wstring startTarget = settings.InstallDir + displayIcon;
    if (!FileExists(startTarget))
        return;

    const ScopedComInit com;
    ComPtr<IShellLinkW> link;
    CheckHResult(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()),
        FailureBuiltIn::errShellLink);
    ComPtr<IPersistFile> file;
    // Both pointers refer to one object, so what Describe sets through `link` is what Save writes
    // through `file`.
    link->QueryInterface(IID_IPersistFile, file.put_void());
    Describe(link.get(), startTarget, displayName);

    const std::wstring& legacyName = settings.LegacyDisplayName;
    // A folder that cannot be looked up skips the steps that need it.
    if (const auto desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY)) {
        const std::wstring desktopLink = *desktop + L"\\" + displayName + L".lnk";
        if (settings.Options.DesktopShortcut)
            Save(journal, file.get(), desktopLink);
        if (!legacyName.empty())
            DeleteLegacyLink(journal, *desktop + L"\\" + legacyName + L".lnk", desktopLink);
    }

    const auto programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    if (!programs)
        return;
    const GroupLocation group = LocateGroup(*programs, groupName);
    if (!group.Folder.empty()) {
        if (journal != nullptr)
            journal->BeforeFolderReplace(group.Folder); // its old content, for a rollback
        // Runs even when no Start menu group is wanted, so an earlier group does not outlive the
        // choice.
        DeleteTree(group.Folder);
        if (settings.Options.StartMenuGroup && !DirectoryExists(group.Folder)) {
            if (journal != nullptr)
                journal->CreateFolders(group.Folder);
            else
                ForceDirectories(group.Folder);
        }
    }
    const std::wstring groupLink = group.LinkFolder + L"\\" + displayName + L".lnk";
    // Stays false when the group is not wanted or the save fails, which also rules out pinning
    // below.
    const bool groupLinkSaved = settings.Options.StartMenuGroup && Save(journal, file.get(), groupLink);
    if (!legacyName.empty()) {
        const std::wstring legacyGroupLink = group.LinkFolder + L"\\" + legacyName + L".lnk";
        // The verbs are given only a link that is there: the shell cannot take a path longer
        // than the system's limit, and has nothing to unpin at a path that holds no link.
        if (FileExists(legacyGroupLink))
            ApplyShellVerb(L"taskbarunpin", L"\"" + legacyGroupLink + L"\"");
        // Comes after the unpinning, which needs the link file to be there still.
        DeleteLegacyLink(journal, legacyGroupLink, groupLink);
    }
    if (!settings.Options.StartMenuGroup)
        return;
    if (settings.Options.DesktopShortcut && groupLinkSaved) {
        ApplyShellVerb(L"taskbarpin", groupLink);
        if (journal != nullptr)
            journal->Pinned(groupLink);
    }

    // The website link's name is not the product's own; outside a group folder of the product
    // it could replace another program's link, so it is made only inside one.
    const std::wstring websiteSource = settings.InstallDir + L"sonexa.url";
    if (!group.Folder.empty() && FileExists(websiteSource)) {
        const std::wstring websiteLink = group.LinkFolder + L"\\Visit our website.url";
        if (journal != nullptr)
            journal->BeforeChange(websiteLink);
        // FALSE lets the copy overwrite an existing link.
        CopyFileW(websiteSource.c_str(), websiteLink.c_str(), FALSE);
    }

    const std::wstring uninstallName = L"Uninstall " + displayName;
    // All four properties are set anew, so nothing of the program's link carries over; the links
    // already saved keep their content.
    Describe(link.get(), settings.InstallDir + uninstallIcon, uninstallName);
    Save(journal, file.get(), group.LinkFolder + L"\\" + uninstallName + L".lnk");
}
