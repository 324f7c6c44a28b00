#pragma once
// The install sequence's steps with each one written to the run's log: its name when it starts
// and, when it raises, the error it raised (which carries the system's message).
#include <string>
#include <utility>

#include "app/RunLog.h"
#include "base/Error.h"
#include "engine/InstallSteps.h"

class LoggedInstallSteps final : public InstallSteps {
public:
    explicit LoggedInstallSteps(InstallSteps& steps) : steps_(steps) {}

    void BeginJournal(const InstallFolderPath& installDir) override {
        Logged(L"Begin the journal of " + installDir.Text(), [&] { steps_.BeginJournal(installDir); });
    }
    bool CreateInstallFolder() override {
        RunLog::Line(L"Create the installation folder");
        const bool made = steps_.CreateInstallFolder();
        const DWORD error = GetLastError();
        if (!made)
            RunLog::Line(L"Failed: create the installation folder: " + SystemErrorText(error));
        SetLastError(error);
        return made;
    }
    RollbackResult RollBack() override {
        RollbackResult result;
        Logged(L"Roll back every recorded change", [&] { result = steps_.RollBack(); });
        return result;
    }
    void DiscardBackups() override {
        Logged(L"Discard the backups", [&] { steps_.DiscardBackups(); });
    }
    void ClearRunMark() override { steps_.ClearRunMark(); }
    void RemoveLegacyInstallation() override {
        Logged(L"Remove a legacy installation", [&] { steps_.RemoveLegacyInstallation(); });
    }
    void WriteUserSSI() override {
        Logged(L"Write the vendor value UserSSI", [&] { steps_.WriteUserSSI(); });
    }
    UniqueHandle StartWorker(HWND window) override {
        UniqueHandle thread;
        Logged(L"Start the install worker (unpack, stop the product's processes, place the files)",
               [&] { thread = steps_.StartWorker(window); });
        return thread;
    }
    void WriteChannelSettings() override {
        Logged(L"Write the channel settings", [&] { steps_.WriteChannelSettings(); });
    }
    void CreateShortcuts() override {
        Logged(L"Create the shortcuts", [&] { steps_.CreateShortcuts(); });
    }
    void PlaceInstalledCopies() override {
        Logged(L"Place the installed copies (Setup.dat, Lang\\install.ini, Uninstaller.exe)",
               [&] { steps_.PlaceInstalledCopies(); });
    }
    void WriteAppPathKey() override {
        Logged(L"Write the application-path key", [&] { steps_.WriteAppPathKey(); });
    }
    void RegisterProductComponents() override {
        Logged(L"Register the product's components", [&] { steps_.RegisterProductComponents(); });
    }
    void WriteUninstallEntry() override {
        Logged(L"Write the uninstall entry", [&] { steps_.WriteUninstallEntry(); });
    }
    void WriteReportIUN() override {
        Logged(L"Write the vendor value ReportIUN", [&] { steps_.WriteReportIUN(); });
    }
    void WriteInstallRecord() override {
        Logged(L"Write the install record", [&] { steps_.WriteInstallRecord(); });
    }

private:
    template <typename Step> void Logged(const std::wstring& name, Step&& step) {
        RunLog::Line(name);
        try {
            std::forward<Step>(step)();
        } catch (const SetupError& error) {
            RunLog::Line(L"Failed: " + name + L": " + error.Message());
            throw;
        }
    }

    InstallSteps& steps_;
};
