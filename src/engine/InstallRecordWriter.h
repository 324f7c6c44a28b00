#pragma once
// The setup's side of the install record: at the end of a completed installation, what it
// placed is written to the installation folder's "Uninstall.dat", merged with the record of an
// earlier installation into the same folder.
#include <cstdint>
#include <string>
#include <vector>

#include "base/InstallFolderPath.h"
#include "journal/InstallJournal.h"
#include "record/InstallRecord.h"

// The bytes of the record's files as they lie in its installation folder now (the uninstall
// entry's EstimatedSize); a file that is not there counts nothing.
uint64_t PlacedFileBytes(const InstallRecord& record);

// The record items of the journal's changes: files, folders and components below the
// installation folder, the folders above it that the run made, links and their group folder
// below the desktop and Programs folders, the pin, the uninstall entry and the values written
// below Software (those inside the uninstall entry go with it); a file with what the run left in
// it, where the writer told the journal. What lies elsewhere is left out. The journal is the only
// source: what the run did not record, it did not place.
InstallRecord RecordFromJournal(const InstallFolderPath& installDir, const std::vector<JournalEntry>& entries,
                                const std::vector<std::wstring>& linkRoots);
InstallRecord RecordFromJournal(const InstallFolderPath& installDir,
                                const std::vector<JournalEntry>& entries);

// Merges `placed` into the folder's record and writes it; returns the SHA-256 of what it wrote.
// Only an old record whose bytes have the SHA-256 `trustedDigest` (the one an earlier run kept)
// is merged: one that cannot be read, or that anyone else may have written, is replaced by the
// new one (the log says so). Raises SetupError when the record cannot be written.
std::wstring WriteMergedInstallRecord(const InstallFolderPath& installDir, const InstallRecord& placed,
                                      const std::wstring& trustedDigest);
