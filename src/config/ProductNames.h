#pragma once
// The names of the product's own programs that the installer acts on, read from "Config.ini"
// in one place at the first showing. Each key's default is the built-in product's name, so a
// configuration without these keys behaves as before.
//
// | Key                 | Default                                   | Used for                              |
// |---------------------|-------------------------------------------|---------------------------------------|
// | MainExe             | Tonvia.exe                                | running check, stopping, post-install
// run | | PostInstallSwitch   | -serinstall-schinstall                    | parameters of the post-install
// run; empty: no such run | | StartProgram        | Startup.exe                               | started by
// the finish button; empty: none | | StopProcesses       | notice.exe, Tonvia.exe, Sub.exe, Sub2.exe |
// stopped before placement, in this order | | ProcessPlugin       | ISTask.DLL | the payload's process
// library          | | VendorKey           | SoftWare\Brightmoor                       | HKEY_CURRENT_USER
// key of UserSSI and ReportIUN; empty: none |
//
// LegacyUninstallKey (empty: no legacy removal), ChannelMarker, MarkedChannel, DefaultChannel,
// VersionMajor and VersionMinor keep the built-in product's values by default as well.
//
// StopProcesses's default list belongs to the built-in main program: a configuration that names
// another MainExe and no StopProcesses stops only its own main program.
#include <optional>
#include <string>
#include <vector>

namespace ProductNameDefault {
inline constexpr const wchar_t* MainExe = L"Tonvia.exe";
inline constexpr const wchar_t* PostInstallSwitch = L"-serinstall-schinstall";
inline constexpr const wchar_t* StartProgram = L"Startup.exe";
inline constexpr const wchar_t* StopProcesses = L"notice.exe, Tonvia.exe, Sub.exe, Sub2.exe";
inline constexpr const wchar_t* ProcessPlugin = L"ISTask.DLL";
inline constexpr const wchar_t* VendorKey = L"SoftWare\\Brightmoor";
inline constexpr const wchar_t* LegacyUninstallKey =
    L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1C7A20-94B3-4F6D-8A2E-C03D71B96F48}_is1";
inline constexpr const wchar_t* ChannelMarker = L"_q";
inline constexpr const wchar_t* MarkedChannel = L"qq";
inline constexpr const wchar_t* DefaultChannel = L"360";
inline constexpr unsigned long VersionMajor = 8;
inline constexpr unsigned long VersionMinor = 6;
} // namespace ProductNameDefault

struct ProductNames {
    // A plain file name at the installation folder's root; empty: no running check, no
    // post-install run, no special stopping.
    std::wstring MainExe = ProductNameDefault::MainExe;
    std::wstring PostInstallSwitch = ProductNameDefault::PostInstallSwitch;
    // Relative to the installation folder; empty: the finish button starts nothing.
    std::wstring StartProgram = ProductNameDefault::StartProgram;
    // Executable names in the order they are stopped; the main program among them is asked
    // again until it has gone (at most 9 kills), every other one is stopped once.
    std::vector<std::wstring> StopProcesses = SplitNameList(ProductNameDefault::StopProcesses);
    std::wstring ProcessPlugin = ProductNameDefault::ProcessPlugin;
    std::wstring VendorKey = ProductNameDefault::VendorKey;
    // HKEY_LOCAL_MACHINE key of an earlier installer whose uninstaller runs before the copy, one
    // key directly below the Uninstall key; empty: no legacy removal (and no legacy links).
    std::wstring LegacyUninstallKey = ProductNameDefault::LegacyUninstallKey;
    // A program path that contains ChannelMarker (any case) selects MarkedChannel, any other
    // DefaultChannel; an empty marker never selects the marked one.
    std::wstring ChannelMarker = ProductNameDefault::ChannelMarker;
    std::wstring MarkedChannel = ProductNameDefault::MarkedChannel;
    std::wstring DefaultChannel = ProductNameDefault::DefaultChannel;
    // The uninstall entry's VersionMajor and VersionMinor.
    unsigned long VersionMajor = ProductNameDefault::VersionMajor;
    unsigned long VersionMinor = ProductNameDefault::VersionMinor;

    // "a.exe, b.exe;c.exe" → {"a.exe", "b.exe", "c.exe"}: commas or semicolons, blanks trimmed,
    // empty items dropped.
    static std::vector<std::wstring> SplitNameList(const std::wstring& text);
};

class SetupConfig;

// Reads the keys of the table from the configuration file (at `configPath`, or as read already).
// A value that is not what its key allows (a path where a plain name is asked for, a ".." or a
// drive in a relative path) is taken as empty: that name is not acted on.
ProductNames ReadProductNames(const SetupConfig& config);
ProductNames ReadProductNames(const std::wstring& configPath);

// Whether a key path names one key directly below
// "SoftWare\Microsoft\Windows\CurrentVersion\Uninstall\" (any case): the only kind of legacy key
// whose uninstaller the setup runs.
bool IsUninstallEntryKey(const std::wstring& keyPath);
// A decimal number of at most 4294967295, blanks around it allowed.
std::optional<unsigned long> ParseDword(const std::wstring& text);

// A file name without any folder: no \ / : and not "." or "..".
bool IsPlainFileName(const std::wstring& name);
// A path inside the folder it is joined to: not absolute, no drive, no ".." component.
bool IsInsideRelativePath(const std::wstring& path);
