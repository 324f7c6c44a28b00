#include "system/RegistrationRecords.h"

#include <optional>
#include <string>
#include <vector>

#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileReplacement.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Resources.h"
#include "base/Sha256.h"
#include "base/Unique.h"
#include "config/SetupConfig.h"
#include "journal/InstallJournal.h"

namespace {

// Key names cannot hold a backslash, so "A\B\" and "A\B" name the same key.
LONG CreateKey(HKEY root, const std::wstring& path, UniqueRegKey& key) {
    return RegCreateKeyExW(root, WithoutTrailingBackslash(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// A text value; empty when it is missing or not text.
std::wstring ReadString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) !=
        ERROR_SUCCESS)
        return {};
    std::wstring text(buffer.data(), read / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

void WriteVendorValue(const RunSettings& settings, InstallJournal* journal, const wchar_t* name,
                      DWORD value) {
    if (settings.Names.VendorKey.empty())
        return; // a product without a vendor key
    if (journal != nullptr)
        journal->BeforeRegistryValue(HKEY_CURRENT_USER,
                                     VendorKeyPath(settings.Version, settings.Names.VendorKey), name);
    UniqueRegKey key;
    if (CreateKey(HKEY_CURRENT_USER, VendorKeyPath(settings.Version, settings.Names.VendorKey), key) !=
        ERROR_SUCCESS)
        return;
    SetDword(key.get(), name, value);
}

// The run's work directory, which only administrators can open; the temporary folder for a run
// without one.
std::wstring PrivateFolder(const RunSettings& settings) {
    if (!settings.WorkDir.empty())
        return settings.WorkDir;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

struct SettingValue {
    const wchar_t* Section;
    const wchar_t* Key;
    std::wstring Value;
};

// Writes `bytes` as the file at `path` (ReplaceFileBytes) and tells the journal what it holds now.
void PlaceBytes(InstallJournal* journal, const std::wstring& path, const void* bytes, size_t size,
                const TextKey& failure) {
    ReplaceFileBytes(path, bytes, size, failure);
    if (journal != nullptr)
        journal->Placed(path, FileDigest{size, Sha256Of(bytes, size)});
}

// Writes `values` into an existing settings file of the installation folder as the profile
// functions do, without ever writing into the file there (a second name of it could be another
// program's file): its bytes are copied into the private work directory, changed there, and
// the result replaces the file as a new one. A missing file is not made (the product's files
// are only updated); a file with more than one name is neither read nor changed, and neither is
// one whose bytes the values do not change.
void EditSettingsFile(const std::wstring& file, const RunSettings& settings, InstallJournal* journal,
                      const std::vector<SettingValue>& values) {
    if (!FileExists(file))
        return;
    const std::optional<std::string> bytes = ReadSingleNamedFile(file);
    if (!bytes && GetLastError() == ERROR_TOO_MANY_LINKS) {
        RunLog::Say(SetupLogBuiltIn::logSettingsManyNames, {file});
        return;
    }
    if (!bytes)
        ThrowLastError(FailureBuiltIn::errReadSettings, {file});
    const std::wstring copy =
        WithTrailingBackslash(PrivateFolder(settings)) + L"edit_" + ExtractFileName(file);
    struct CopyRemoval {
        const std::wstring& Path;
        ~CopyRemoval() { DeleteFileW(Path.c_str()); }
    } removal{copy};
    ReplaceFileBytes(copy, bytes->data(), bytes->size(), FailureBuiltIn::errWriteSettingsCopy);
    for (const SettingValue& value : values)
        if (!WritePrivateProfileStringW(value.Section, value.Key, value.Value.c_str(), copy.c_str()))
            ThrowLastError(FailureBuiltIn::errWriteSettings, {file});
    const std::optional<std::string> changed = ReadSingleNamedFile(copy);
    if (!changed)
        ThrowLastError(FailureBuiltIn::errWriteSettings, {file});
    if (*changed == *bytes)
        return; // it holds these values already (the run's second write): nothing to replace
    if (journal != nullptr)
        journal->BeforeChange(file); // its old bytes
    PlaceBytes(journal, file, changed->data(), changed->size(), FailureBuiltIn::errWriteSettings);
}

} // namespace

std::wstring VendorKeyPath(const std::wstring& version, const std::wstring& vendorKey) {
    return vendorKey + L"\\" + version + L"\\";
}

std::wstring FormatInstallDate(const SYSTEMTIME& date) {
    wchar_t text[16] = {};
    wsprintfW(text, L"%04u%02u%02u", static_cast<unsigned>(date.wYear), static_cast<unsigned>(date.wMonth),
              static_cast<unsigned>(date.wDay));
    return text;
}

std::wstring RemoveLegacyInstallation(const std::wstring& legacyKey) {
    if (legacyKey.empty())
        return {};
    std::wstring displayName, command;
    {
        UniqueRegKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, legacyKey.c_str(), 0, KEY_ALL_ACCESS, key.put()) ==
            ERROR_SUCCESS) {
            displayName = ReadString(key.get(), L"DisplayName");
            command = ReadString(key.get(), L"UninstallString");
        }
    }
    std::erase(command, L'"');
    // A command that still carries arguments is no file name, so nothing runs then.
    if (!command.empty() && FileExists(command))
        RunHidden(command, L"/VERYSILENT", true);
    return displayName;
}

void WriteUserSSI(const RunSettings& settings, InstallJournal* journal) {
    WriteVendorValue(settings, nullptr, L"UserSSI", 0);
    if (journal != nullptr && !settings.Names.VendorKey.empty())
        journal->WroteLastingValue(HKEY_CURRENT_USER,
                                   VendorKeyPath(settings.Version, settings.Names.VendorKey), L"UserSSI");
}

void WriteReportIUN(const RunSettings& settings, InstallJournal* journal) {
    WriteVendorValue(settings, journal, L"ReportIUN", settings.Options.InstallReport ? 1 : 0);
}

void WriteChannelSettings(const RunSettings& settings, InstallJournal* journal) {
    const std::wstring& channel = settings.Channel;
    EditSettingsFile(settings.InstallDir + L"setting.ini", settings, journal,
                     {{L"setting", L"customver", channel},
                      {L"setting", L"downfrom", channel},
                      {L"setting", L"sid", settings.SoftID},
                      {L"setting", L"setupexename", ExtractFileName(ExeName())}});
    EditSettingsFile(settings.InstallDir + L"downsource.ini", settings, journal,
                     {{L"infotip", L"downsource", channel}});
    EditSettingsFile(settings.InstallDir + L"Setup.dat", settings, journal,
                     {{L"Setup", L"downfrom", channel}});
}

void PlaceInstalledCopies(const RunSettings& settings, InstallJournal* journal) {
    const struct {
        const wchar_t* resource;
        std::wstring target;
    } copies[] = {
        {settings.LangResource.c_str(), settings.InstallDir + L"Lang\\install.ini"},
        {L"IniFile", settings.InstallDir + L"Setup.dat"},
        {L"Uninstaller", settings.InstallDir + L"Uninstaller.exe"},
    };
    for (const auto& copy : copies) {
        // A payload need not bring the "Lang" folder.
        const std::wstring folder = ExtractFilePath(copy.target);
        const bool folderReady =
            journal != nullptr ? journal->CreateFolders(folder) : ForceDirectories(folder);
        if (!folderReady)
            ThrowLastError(FailureBuiltIn::errCreateFolder, {folder});
        if (journal != nullptr)
            journal->BeforeChange(copy.target);
        const ImageResource resource = FindImageResource(copy.resource, L"FILE");
        PlaceBytes(journal, copy.target, resource.Data, resource.Size, SharedFailureBuiltIn::errWriteFile);
    }
}

void WriteAppPathKey(const RunSettings& settings, InstallJournal* journal) {
    if (settings.OtherKeyPath.empty())
        return;
    const std::wstring path = L"Software\\" + settings.OtherKeyPath;
    if (journal != nullptr)
        journal->BeforeRegistryValue(HKEY_LOCAL_MACHINE, path, L"Path");
    UniqueRegKey key;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, path, key);
    if (result == ERROR_SUCCESS)
        result = SetString(key.get(), L"Path", settings.InstallDir.Text());
    if (result != ERROR_SUCCESS)
        ThrowSystemError(static_cast<DWORD>(result), FailureBuiltIn::errWriteKey,
                         {L"HKEY_LOCAL_MACHINE\\" + path});
}

DWORD EstimatedKilobytes(uint64_t bytes) {
    const uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kilobytes);
}

void WriteUninstallEntry(const RunSettings& settings, InstallJournal* journal,
                         const std::function<uint64_t()>& placedBytes) {
    SYSTEMTIME today{};
    GetLocalTime(&today);
    std::wstring displayName, displayVersion, displayIcon, publisher, uninstaller, appId, details, aboutUrl;
    {
        const SetupConfig& config = settings.Config;
        displayName = config.DisplayName();
        displayVersion = config.DisplayVersion();
        displayIcon = config.DisplayIcon();
        publisher = config.Publisher();
        uninstaller = config.UninstallDisplayIconForEntry();
        appId = config.AppID();
        details = config.EntryDetails();
        aboutUrl = config.URLInfoAbout();
    }
    // An AppID that names no key of its own would make the entry the Uninstall key itself, and
    // rebuilding it would delete every other program's entry.
    if (appId.find_first_not_of(L'\\') == std::wstring::npos)
        return;
    const std::wstring keyPath = UninstallKeyPath(appId);

    // The entry is rebuilt from nothing: whatever the key held goes with it, sub-keys first.
    if (journal != nullptr)
        journal->BeforeRegistryKeyReplace(HKEY_LOCAL_MACHINE, keyPath);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    UniqueRegKey key;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, keyPath, key);
    if (result != ERROR_SUCCESS)
        ThrowSystemError(static_cast<DWORD>(result), FailureBuiltIn::errWriteKey,
                         {L"HKEY_LOCAL_MACHINE\\" + keyPath});

    const std::wstring& folder = settings.InstallDir.Text();
    struct Value {
        const wchar_t* name;
        DWORD type;
        std::wstring text;
        DWORD number;
    };
    std::vector<Value> values;
    values.push_back({L"DisplayIcon", REG_SZ, folder + displayIcon, 0});
    values.push_back({L"DisplayName", REG_SZ, displayName, 0});
    values.push_back({L"DisplayVersion", REG_SZ, displayVersion, 0});
    values.push_back({L"Publisher", REG_SZ, publisher, 0});
    // Quoted: the shell and deployment tools run this value as a command line, and an
    // unquoted path with blanks would first be tried as "C:\Program.exe" and the like.
    const std::wstring uninstallCommand = L"\"" + folder + uninstaller + L"\"";
    if (settings.Options.UninstallCommand)
        values.push_back({L"UninstallString", REG_SZ, uninstallCommand, 0});
    values.push_back({L"InstallLocation", REG_SZ, folder, 0});
    values.push_back({L"InstallDate", REG_SZ, FormatInstallDate(today), 0});
    values.push_back({L"VersionMajor", REG_DWORD, {}, settings.Names.VersionMajor});
    values.push_back({L"VersionMinor", REG_DWORD, {}, settings.Names.VersionMinor});
    values.push_back({L"NoModify", REG_DWORD, {}, 1});
    values.push_back({L"NoRepair", REG_DWORD, {}, 1});
    if (details == L"1") {
        if (settings.Options.UninstallCommand)
            values.push_back({L"QuietUninstallString", REG_SZ, uninstallCommand + L" /VERYSILENT", 0});
        values.push_back(
            {L"EstimatedSize", REG_DWORD, {}, EstimatedKilobytes(placedBytes ? placedBytes() : 0)});
    }
    if (!aboutUrl.empty())
        values.push_back({L"URLInfoAbout", REG_SZ, aboutUrl, 0});
    for (const Value& value : values) {
        result = value.type == REG_SZ ? SetString(key.get(), value.name, value.text)
                                      : SetDword(key.get(), value.name, value.number);
        // An entry without all its values is a broken installation: the run fails and is undone.
        if (result != ERROR_SUCCESS)
            ThrowSystemError(static_cast<DWORD>(result), FailureBuiltIn::errWriteValue,
                             {value.name, L"HKEY_LOCAL_MACHINE\\" + keyPath});
    }
}
