#pragma once
// The setup's side of the install record: at the end of a completed installation, what it
// placed is written to the installation folder's "Uninstall.dat", merged with the record of an
// earlier installation into the same folder.
#include <cstdint>
#include <string>
#include <vector>

#include "app/SetupState.h"
#include "journal/InstallJournal.h"
#include "record/InstallRecord.h"

// Folders above `installDir` that do not exist yet, the deepest first; taken before the
// installation folder is created, they are the parents the installation makes.
std::vector<std::wstring> MissingParents(const std::wstring& installDir);

// What this installation placed: every file and folder of the staging folder (the payload, less
// the files that are never copied), the three installed copies, the links and the pin that
// exist, the uninstall entry, the application-path value, the vendor values, the registered
// control, and `createdParents`. A staged item that `known` holds (the journal's record of the
// run) counts as placed without a look at the folder.
InstallRecord DescribeInstallation(const RunSettings& settings,
                                   const std::vector<std::wstring>& createdParents,
                                   const InstallRecord& known = {});

// The bytes of the record's files as they lie in its installation folder now (the uninstall
// entry's EstimatedSize); a file that is not there counts nothing.
uint64_t PlacedFileBytes(const InstallRecord& record);

// The record items of the journal's changes: files, folders and components below the
// installation folder, the folders above it that the run made, links and their group folder
// below the desktop and Programs folders, the uninstall entry and the values written below
// Software (those inside the uninstall entry go with it). What lies elsewhere is left out.
InstallRecord RecordFromJournal(const std::wstring& installDir, const std::vector<JournalEntry>& entries,
                                const std::vector<std::wstring>& linkRoots);
InstallRecord RecordFromJournal(const std::wstring& installDir, const std::vector<JournalEntry>& entries);

// Merges `placed` into the folder's record and writes it; returns the SHA-256 of what it wrote.
// Only an old record whose bytes have the SHA-256 `trustedDigest` (the one an earlier run kept)
// is merged: one that cannot be read, or that anyone else may have written, is replaced by the
// new one (the log says so). Raises SetupError when the record cannot be written.
std::wstring WriteMergedInstallRecord(const std::wstring& installDir, const InstallRecord& placed,
                                      const std::wstring& trustedDigest);
