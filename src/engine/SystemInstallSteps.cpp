#include "engine/SystemInstallSteps.h"

#include "app/InstallFolder.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Resources.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"
#include "engine/InstallRecordWriter.h"
#include "journal/InterruptedRuns.h"
#include "record/RecordTrust.h"
#include "system/ComponentRegistration.h"
#include "system/RegistrationRecords.h"
#include "system/Shortcuts.h"

SystemInstallSteps::~SystemInstallSteps() {
    if (workerThread_)
        WaitForSingleObject(workerThread_.get(), INFINITE);
}

void SystemInstallSteps::BeginJournal(const InstallFolderPath& installDir) {
    const std::wstring& workDir = state_.Settings.WorkDir;
    journal_ =
        std::make_unique<InstallJournal>(workDir + L"Backup\\", KeptBackupsBase(workDir), &RunLog::Text);
    const std::wstring appId = state_.Settings.Config.AppID();
    if (appId.find_first_not_of(L'\\') != std::wstring::npos) {
        uninstallEntry_ = UninstallKeyPath(appId);
        trustedRecordDigest_ = StoredRecordDigest(uninstallEntry_, installDir.Text());
    }
    journal_->BeginInstall(installDir);
    // Outside Program Files a new installation folder would inherit what its parent allows,
    // which may let users write it: it gets the access of a folder under Program Files.
    if (!BelowProgramFiles(installDir.Text(), SystemProtectedFolders()))
        journal_->ProtectNewInstallFolders(kProgramFolderAccess);
    // Before the first change: the mark that names this run's plan, the program that undoes it
    // at the next start of Windows (a copy in the protected work directory, never the file the
    // user started), and the plan itself.
    appId_ = appId;
    const std::wstring recoveryProgram = workDir + L"Recover.exe";
    bool haveRecoveryProgram = false;
    try {
        WriteResourceToFile(L"UNINSTALLER", L"FILE", recoveryProgram);
        haveRecoveryProgram = true;
    } catch (const SetupError&) {
        DeleteFileW(recoveryProgram.c_str()); // then only the next setup or uninstaller undoes it
    }
    MarkRunUnderWay(appId_, workDir, haveRecoveryProgram ? recoveryProgram : std::wstring());
    journal_->WriteAheadTo(workDir + PlanFileName);
}

bool SystemInstallSteps::CreateInstallFolder() {
    return journal_->CreateInstallFolder();
}

RollbackResult SystemInstallSteps::RollBack() {
    // The rollback moves and deletes the placed files: they are no longer held.
    if (worker_)
        worker_->PlacedHolds.clear();
    if (!journal_)
        return {};
    return journal_->RollBack(); // the plan is closed: the mark now only names the work directory
}

void SystemInstallSteps::DiscardBackups() {
    if (!journal_)
        return;
    journal_->Discard();
}

void SystemInstallSteps::ClearRunMark() {
    if (!appId_.empty())
        ::ClearRunMark(appId_);
}

void SystemInstallSteps::RemoveLegacyInstallation() {
    state_.Settings.LegacyDisplayName = ::RemoveLegacyInstallation(state_.Settings.Names.LegacyUninstallKey);
}
void SystemInstallSteps::WriteUserSSI() {
    ::WriteUserSSI(state_.Settings, journal_.get());
}

UniqueHandle SystemInstallSteps::StartWorker(HWND window) {
    worker_.emplace(InstallWorkerContext{state_.Settings, state_.Shared, window, journal_.get()});
    UniqueHandle thread = StartInstallWorker(*worker_);
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, thread.get(), self, workerThread_.put(), SYNCHRONIZE, FALSE, 0))
        workerThread_.reset();
    return thread;
}

void SystemInstallSteps::WriteChannelSettings() {
    ::WriteChannelSettings(state_.Settings, journal_.get());
}
void SystemInstallSteps::CreateShortcuts() {
    ::CreateShortcuts(state_.Settings, journal_.get());
}
void SystemInstallSteps::PlaceInstalledCopies() {
    ::PlaceInstalledCopies(state_.Settings, journal_.get());
}
void SystemInstallSteps::WriteAppPathKey() {
    ::WriteAppPathKey(state_.Settings, journal_.get());
}
void SystemInstallSteps::RegisterProductComponents() {
    ::RegisterProductComponents(state_.Settings, journal_.get());
}
void SystemInstallSteps::WriteUninstallEntry() {
    ::WriteUninstallEntry(state_.Settings, journal_.get(),
                          [this] { return PlacedFileBytes(PlacedRecord()); });
}
void SystemInstallSteps::WriteReportIUN() {
    ::WriteReportIUN(state_.Settings, journal_.get());
}

InstallRecord SystemInstallSteps::PlacedRecord() const {
    if (!journal_)
        return {};
    return RecordFromJournal(state_.Settings.InstallDir, journal_->Entries());
}

void SystemInstallSteps::WriteInstallRecord() {
    const InstallRecord placed = PlacedRecord();
    const std::wstring path = state_.Settings.InstallDir + InstallRecordFileName;
    if (journal_) {
        // A rollback after this step puts the old record back, and the entry with its digest.
        journal_->BeforeChange(path);
        if (!uninstallEntry_.empty())
            journal_->BeforeRegistryValue(HKEY_LOCAL_MACHINE, uninstallEntry_, RecordDigestValueName);
    }
    const std::wstring digest =
        WriteMergedInstallRecord(state_.Settings.InstallDir, placed, trustedRecordDigest_);
    if (uninstallEntry_.empty())
        return;
    const LONG stored = StoreRecordDigest(uninstallEntry_, state_.Settings.InstallDir.Text(), digest, false);
    if (stored != ERROR_SUCCESS)
        ThrowSystemError(static_cast<DWORD>(stored), FailureBuiltIn::errKeepDigest,
                         {L"HKEY_LOCAL_MACHINE\\" + uninstallEntry_});
}
