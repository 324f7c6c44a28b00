#pragma once
// The install sequence's steps as the real installer makes them: the rollback journal, the
// install worker and the system records.
#include <memory>
#include <optional>
#include <vector>

#include "app/SetupState.h"
#include "engine/InstallSteps.h"
#include "engine/InstallWorker.h"
#include "journal/InstallJournal.h"
#include "record/InstallRecord.h"

class SystemInstallSteps final : public InstallSteps {
public:
    explicit SystemInstallSteps(SetupState& state) : state_(state) {}
    // Waits for the worker thread, which uses the run's state until its very end.
    ~SystemInstallSteps() override;
    SystemInstallSteps(const SystemInstallSteps&) = delete;
    SystemInstallSteps& operator=(const SystemInstallSteps&) = delete;

    // The public record of what the run changed; empty before the install action.
    const InstallJournal* Journal() const { return journal_.get(); }

    void BeginJournal(const InstallFolderPath& installDir) override;
    bool CreateInstallFolder() override;
    RollbackResult RollBack() override;
    void DiscardBackups() override;
    void ClearRunMark() override;
    void RemoveLegacyInstallation() override;
    void WriteUserSSI() override;
    UniqueHandle StartWorker(HWND window) override;
    void WriteChannelSettings() override;
    void CreateShortcuts() override;
    void PlaceInstalledCopies() override;
    void WriteAppPathKey() override;
    void RegisterProductComponents() override;
    void WriteUninstallEntry() override;
    void WriteReportIUN() override;
    void WriteInstallRecord() override;

private:
    // What this installation placed, as far as the run has come: the journal's record of it.
    InstallRecord PlacedRecord() const;

    SetupState& state_;
    std::unique_ptr<InstallJournal> journal_;
    std::wstring appId_; // names the run's mark while it lasts
    // The uninstall entry, and the SHA-256 of the record that an earlier run wrote there, as
    // the entry kept it before this run rebuilds it: only that record is merged.
    std::wstring uninstallEntry_;
    std::wstring trustedRecordDigest_;
    // Lives until the worker's "finished" report has been handled, which is after the thread
    // has made its last use of it.
    std::optional<InstallWorkerContext> worker_;
    UniqueHandle workerThread_; // our own handle of the worker, waited for at destruction
};
