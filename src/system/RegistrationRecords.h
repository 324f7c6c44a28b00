#pragma once
// The records by which Windows, the product and its maker's other software know about an
// installation: the legacy removal, the uninstall entry, the application-path key, the vendor
// values, the channel values in the product's settings files and the installed copies.
//
// Every key is opened with KEY_ALL_ACCESS and no view flag: the installer is a 32-bit process,
// so on 64-bit Windows the HKEY_LOCAL_MACHINE\Software keys are those of the 32-bit view.
// Every change is recorded first in the run's journal when there is one (`journal` not null).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/ExistingInstallation.h"
#include "app/SetupState.h"

class InstallJournal;

// The key that an earlier installer of the built-in product left (HKEY_LOCAL_MACHINE); another
// product names its own with LegacyUninstallKey (config/ProductNames.h).
inline constexpr const wchar_t* LegacyUninstallKey = ProductNameDefault::LegacyUninstallKey;

// HKEY_CURRENT_USER path of the vendor key for a product version: "<vendorKey>\<version>\".
std::wstring VendorKeyPath(const std::wstring& version,
                           const std::wstring& vendorKey = ProductNameDefault::VendorKey);
// A date as the eight digits "yyyymmdd".
std::wstring FormatInstallDate(const SYSTEMTIME& date);

// Runs the uninstaller of the legacy uninstall key hidden with "/VERYSILENT", waiting for it to
// end. Returns the key's DisplayName (the run's LegacyDisplayName); empty without a key, and for
// an empty `legacyKey` (a product without a legacy installation), which reads nothing.
std::wstring RemoveLegacyInstallation(const std::wstring& legacyKey = LegacyUninstallKey);
// The vendor values UserSSI and ReportIUN (both 0); failures are quiet. UserSSI is written
// before the copy and stays written after a cancel or a failure: the vendor counts started
// installations by it, so the journal only notes it for the install record (nothing undoes it).
// ReportIUN, written last, is journaled.
void WriteUserSSI(const RunSettings& settings, InstallJournal* journal = nullptr);
void WriteReportIUN(const RunSettings& settings, InstallJournal* journal);
// Writes the channel into the settings files of the installation folder that exist; creates
// none. Raises SetupError when an existing file cannot be written.
void WriteChannelSettings(const RunSettings& settings, InstallJournal* journal);
// Writes the language file, the configuration copy and the uninstaller into the installation
// folder, creating the folders they go into. Raises SetupError when a copy cannot be created.
void PlaceInstalledCopies(const RunSettings& settings, InstallJournal* journal);
// Writes the application-path key when OtherKeyPath is set. Raises SetupError on failure.
void WriteAppPathKey(const RunSettings& settings, InstallJournal* journal);
// Rebuilds the product's uninstall entry from the run's configuration (`settings.Config`). Raises SetupError
// when the key or one of its values cannot be written. An AppID that is empty or only backslashes names no
// entry of its own: nothing is written. With the configuration key EntryDetails = 1 the entry also gets
// QuietUninstallString (the uninstall command with /VERYSILENT) and EstimatedSize (`placedBytes()` in
// kilobytes, asked for only then); a non-empty URLInfoAbout key is written as the value of that name.
void WriteUninstallEntry(const RunSettings& settings, InstallJournal* journal,
                         const std::function<uint64_t()>& placedBytes = {});
// The kilobytes that EstimatedSize gives for a number of bytes (rounded up, at most 0xFFFFFFFF).
DWORD EstimatedKilobytes(uint64_t bytes);
