#pragma once
// The operations the install sequence drives outside itself: the rollback journal, the install
// worker and the system records. Each may raise SetupError where its own module says so.
#include <windows.h>

#include <string>

#include "base/InstallFolderPath.h"
#include "base/Unique.h"
#include "journal/InstallJournal.h"

class InstallSteps {
public:
    virtual ~InstallSteps() = default;

    // Starts recording for the installation folder, before the install action creates it, so
    // that a rollback knows whether the folder existed before the run.
    virtual void BeginJournal(const InstallFolderPath& installDir) = 0;
    // Makes the installation folder and its missing parents, recorded like every other change.
    // False, with the system's error as the last error, when it cannot be made.
    virtual bool CreateInstallFolder() = 0;
    // Undoes every change the run recorded, in reverse order: what it overwrote or deleted is
    // restored, what it created is removed, the folder itself only if the run made it.
    virtual RollbackResult RollBack() = 0;
    // Drops the backups once the installation is complete.
    virtual void DiscardBackups() = 0;
    // Removes the run's mark. Called last, once the work directory is gone (or kept on purpose):
    // until then a run that ends abruptly leaves a mark, and the next start deletes the directory.
    virtual void ClearRunMark() = 0;

    virtual void RemoveLegacyInstallation() = 0;
    virtual void WriteUserSSI() = 0;
    // Starts the install worker, which posts its StatusMessage reports to `window`; returns the
    // thread's handle.
    virtual UniqueHandle StartWorker(HWND window) = 0;

    virtual void WriteChannelSettings() = 0;
    virtual void CreateShortcuts() = 0;
    virtual void PlaceInstalledCopies() = 0;
    virtual void WriteAppPathKey() = 0;
    virtual void RegisterProductComponents() = 0;
    virtual void WriteUninstallEntry() = 0;
    virtual void WriteReportIUN() = 0;
    // Writes the install record of what the completed installation placed, for the uninstaller.
    virtual void WriteInstallRecord() = 0;
};
