#pragma once
// The configuration file "Config.ini" (section [Setup]), read once and looked up by the rules of
// the platform's profile functions: names match without regard to case, blanks around names and
// values are ignored, an absent key gives the caller's default, and at most 2047 characters of a
// value are seen.
#include <cstdint>
#include <string>

// Built-in defaults of the keys the installer reads.
namespace ConfigDefault {
inline constexpr const wchar_t* DisplayName = L"Tonvia";
inline constexpr const wchar_t* DisplayVersion = L"";
inline constexpr const wchar_t* DisplayIcon = L"Startup.exe";
inline constexpr const wchar_t* UninstallDisplayIconForShortcut = L"";
inline constexpr const wchar_t* UninstallDisplayIconForEntry = L"Uninstaller.exe";
inline constexpr const wchar_t* Publisher = L"VelmoraCo";
inline constexpr const wchar_t* AppID = L"Tonvia";
inline constexpr const wchar_t* DefaultDirName = L"Velmora\\Tonvia";
inline constexpr const wchar_t* DefaultGroupName = L"";
inline constexpr const wchar_t* OtherKeyPath = L"";
inline constexpr const wchar_t* Size = L"95 MB";
inline constexpr const wchar_t* Version = L"8.6";
inline constexpr const wchar_t* SoftID = L"108";
// "1": the uninstall entry also gets QuietUninstallString and EstimatedSize.
inline constexpr const wchar_t* EntryDetails = L"0";
inline constexpr const wchar_t* URLInfoAbout = L"";
// "0": a setup whose DisplayVersion is older than the installed one's refuses to run.
inline constexpr const wchar_t* Downgrade = L"1";
// "1": the welcome page shows the installation folder and a link to the folder dialog.
inline constexpr const wchar_t* FolderChoice = L"0";
} // namespace ConfigDefault

// One INI value by the profile-read convention (buffer of 2048 characters).
std::wstring ReadIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultValue);

// The configuration file's text, read once when made (a file that cannot be read gives every
// default), looked up in section "Setup". The run reads it at its start and keeps it in its
// settings, so that every later step takes the values from there.
class SetupConfig {
public:
    SetupConfig() = default;
    explicit SetupConfig(const std::wstring& path);
    std::wstring Read(const std::wstring& key, const std::wstring& defaultValue) const;

private:
    std::wstring text_;
};

// The megabytes that `Size` asks for: the text as a whole decimal number, or 200 when it is
// not one (the built-in "95 MB" included).
int64_t NeededMegabytes(const std::wstring& sizeText);

// Whether `FolderChoice` asks for the folder choice on the welcome page: "1", "yes" or "true"
// (any case); anything else, the default "0" included, keeps the page without it.
bool FolderChoiceWanted(const std::wstring& value);

// The part of `DefaultDirName` that a folder picked in the browse dialog receives: what follows
// its first backslash, or the whole value when it has none.
std::wstring DefaultDirSuffix(const std::wstring& defaultDirName);
