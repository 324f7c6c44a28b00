#include "engine/SystemInstallSteps.h"

#include "base/Error.h"
#include "engine/InstallRecordWriter.h"
#include "system/ComponentRegistration.h"
#include "system/RegistrationRecords.h"
#include "system/Shortcuts.h"

void SystemInstallSteps::BeginJournal(const std::wstring& installDir) {
    journal_ = std::make_unique<InstallJournal>(state_.WorkDir + L"Backup\\");
    journal_->BeginInstall(installDir);
    createdParents_ = MissingParents(installDir);
}

void SystemInstallSteps::RollBack() {
    if (journal_)
        journal_->RollBack();
}

void SystemInstallSteps::DiscardBackups() {
    if (journal_)
        journal_->Discard();
}

void SystemInstallSteps::RemoveLegacyInstallation() { ::RemoveLegacyInstallation(state_); }
void SystemInstallSteps::WriteUserSSI() { ::WriteUserSSI(state_); }

UniqueHandle SystemInstallSteps::StartWorker(HWND window) {
    worker_.emplace(InstallWorkerContext{state_, window, journal_.get()});
    UniqueHandle thread = StartInstallWorker(*worker_);
    if (!thread)
        ThrowLastError(L"Cannot start the installation");
    return thread;
}

void SystemInstallSteps::WriteChannelSettings() { ::WriteChannelSettings(state_); }
void SystemInstallSteps::CreateShortcuts(const std::wstring& configPath) { ::CreateShortcuts(state_, configPath); }
void SystemInstallSteps::PlaceInstalledCopies() { ::PlaceInstalledCopies(state_); }
void SystemInstallSteps::WriteAppPathKey() { ::WriteAppPathKey(state_); }
void SystemInstallSteps::RegisterProductComponents() { ::RegisterProductComponents(state_); }
void SystemInstallSteps::WriteUninstallEntry(const std::wstring& configPath) {
    ::WriteUninstallEntry(state_, configPath);
}
void SystemInstallSteps::WriteReportIUN() { ::WriteReportIUN(state_); }

void SystemInstallSteps::WriteInstallRecord() {
    WriteMergedInstallRecord(state_.InstallDir, DescribeInstallation(state_, createdParents_));
}
