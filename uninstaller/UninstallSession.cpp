#include "UninstallSession.h"

#include "UninstallLogTexts.h"
#include "app/InstallFolder.h"
#include "app/RunLog.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Sha256.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"
#include "processes/ProcessLookup.h"
#include "processes/ProcessStopper.h"
#include "processes/ProgramCloser.h"
#include "record/RecordTrust.h"

UninstallSession::UninstallSession(std::wstring installDir, std::wstring privateDir, std::wstring keptFile)
    : installDir_(WithTrailingBackslash(installDir)), privateDir_(std::move(privateDir)),
      keptFile_(std::move(keptFile)) {}

std::optional<UninstallExit> UninstallSession::Prepare() {
    const std::optional<UninstallExit> refusal = ReadRecord();
    RunLog::Say(UninstallLogBuiltIn::logFolder, {installDir_});
    if (refusal)
        RunLog::Say(UninstallLogBuiltIn::logNothingRemoved, {refusalNote_});
    else
        RunLog::Say(UninstallLogBuiltIn::logRecordItems, {std::to_wstring(record_.Items.size())});
    return refusal;
}

std::optional<UninstallExit> UninstallSession::ReadRecord() {
    // The names and texts first: even a refusal is told in the product's words.
    const SetupConfig setupCopy(installDir_ + L"Setup.dat"); // read once for both
    displayName_ = setupCopy.DisplayName();
    names_ = ReadProductNames(setupCopy);
    texts_ = ReadUninstallTexts(installDir_ + L"Lang\\install.ini", displayName_);

    const std::optional<InstallFolderPath> folder = CheckInstalledFolder(installDir_);
    if (!folder) {
        refusalNote_ = FormatOne(RunLog::Text(UninstallLogBuiltIn::whyFolderRefused), installDir_);
        return UninstallExit::RecordRefused;
    }
    const RecordRead read = ReadInstallRecord(*folder + InstallRecordFileName);
    if (read.Status == RecordReadStatus::Missing) {
        refusalNote_ = FormatOne(RunLog::Text(UninstallLogBuiltIn::whyNoRecord), installDir_);
        return UninstallExit::NothingToRemove;
    }
    if (read.Status == RecordReadStatus::Unreadable) {
        refusalNote_ = FormatOne(RunLog::Text(UninstallLogBuiltIn::whyRecordUnreadable), installDir_);
        return UninstallExit::RecordRefused;
    }
    // A record copied from elsewhere would name its own folder.
    if (!SameFolder(read.Record.InstallDir, folder->Text())) {
        refusalNote_ =
            FormatOne(RunLog::Text(UninstallLogBuiltIn::whyRecordOtherFolder), read.Record.InstallDir);
        return UninstallExit::RecordRefused;
    }
    // Only the record the elevated setup wrote: its digest is kept where only administrators
    // can write. Anything else in the folder may be anyone's.
    if (!IsTrustedRecord(read)) {
        refusalNote_ = FormatOne(RunLog::Text(UninstallLogBuiltIn::whyRecordNotTrusted), installDir_);
        return UninstallExit::RecordRefused;
    }
    record_ = read.Record;
    record_.InstallDir = folder->Text();
    recordListsKeptFile_ = false;
    if (const auto relative = RelativeBelow(folder->Text(), keptFile_))
        recordListsKeptFile_ = record_.Contains({RecordItemKind::File, *relative, {}, {}});
    return std::nullopt;
}

bool UninstallSession::HasProcessPlugin() const {
    return !names_.ProcessPlugin.empty() && IsPlainFileName(names_.ProcessPlugin) &&
           FileExists(installDir_ + names_.ProcessPlugin);
}

std::vector<ProgramProcess> UninstallSession::RunningProgramsOfTheProduct() const {
    std::vector<std::wstring> names = names_.StopProcesses;
    names.push_back(names_.MainExe);
    std::vector<ProgramProcess> found = FindRunningPrograms(names, installDir_);
    // The first process waits in the folder for this one's report: the self-removal ends it.
    std::erase_if(found, [&](const ProgramProcess& program) {
        return !keptFile_.empty() && SameText(program.Path, keptFile_);
    });
    return found;
}

bool UninstallSession::ProductRunning() const {
    if (IsProcessRunning(names_.MainExe))
        return true;
    return !HasProcessPlugin() && !RunningProgramsOfTheProduct().empty();
}

void UninstallSession::StopProduct() {
    if (!HasProcessPlugin()) {
        // No plug-in: the product's programs, and any program run from its folder, are asked to
        // close and ended when they do not; one that stays keeps the removal from starting.
        const std::vector<ProgramProcess> running = RunningProgramsOfTheProduct();
        if (!running.empty())
            RunLog::Say(UninstallLogBuiltIn::logClosePrograms);
        notClosed_ = ClosePrograms(running);
        for (const std::wstring& program : notClosed_)
            RunLog::Say(UninstallLogBuiltIn::logStillRunning, {program});
        return;
    }
    const std::wstring plugin = installDir_ + names_.ProcessPlugin;
    if (privateDir_.empty())
        return;
    // Loaded from the private folder, the library never holds a file of the installation open,
    // and a library swapped in the folder after this copy is not the one loaded. The copy is
    // held against change from its check until it is unloaded, and loaded only when it is the
    // file the setup placed.
    const std::optional<FileDigest> placed = record_.DigestOf(names_.ProcessPlugin);
    const std::wstring copy = WithTrailingBackslash(privateDir_) + names_.ProcessPlugin;
    if (!placed || !CopyFileW(plugin.c_str(), copy.c_str(), FALSE))
        return;
    {
        const UniqueFile held(CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const std::optional<FileDigest> found = held ? DigestOf(held.get()) : std::nullopt;
        if (found && *found == *placed) {
            RunLog::Say(UninstallLogBuiltIn::logStopThrough, {names_.ProcessPlugin});
            StopProductProcesses(copy, names_);
        } else {
            RunLog::Say(UninstallLogBuiltIn::logPluginNotPlaced, {plugin});
        }
    }
    DeleteFileW(copy.c_str());
}

UninstallExit UninstallSession::Remove(const std::function<void(size_t done, size_t total)>& progress) {
    if (!notClosed_.empty()) {
        // Removing the files of a program that still runs would leave it half gone.
        outcome_ = {};
        for (const std::wstring& program : notClosed_)
            outcome_.Left.push_back(FormatOne(texts_.ProgramStillRuns, program));
        outcome_.Remaining = record_;
        return UninstallExit::Failed;
    }
    removal_.emplace(record_, SystemRemovalBounds(), keptFile_);
    RunLog::Say(UninstallLogBuiltIn::logRemoveItems);
    outcome_ = removal_->Run(progress);
    removal_->RemoveInstallFolders(outcome_);
    for (const std::wstring& left : outcome_.Left)
        RunLog::Say(UninstallLogBuiltIn::logLeft, {left});
    if (outcome_.RestartNeeded)
        RunLog::Say(UninstallLogBuiltIn::logAtRestart);
    if (!outcome_.Complete())
        return UninstallExit::Failed;
    return outcome_.RestartNeeded ? UninstallExit::RemovedAtRestart : UninstallExit::Removed;
}

void UninstallSession::RemoveInstallFoldersAgain() {
    if (removal_)
        removal_->RemoveInstallFolders(outcome_);
}
