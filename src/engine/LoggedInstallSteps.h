#pragma once
// The install sequence's steps with each one written to the run's log: its name when it starts
// and, when it raises, the error it raised (which carries the system's message).
#include <string>
#include <utility>

#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/WideString.h"
#include "engine/InstallSteps.h"

class LoggedInstallSteps final : public InstallSteps {
public:
    explicit LoggedInstallSteps(InstallSteps& steps) : steps_(steps) {}

    void BeginJournal(const InstallFolderPath& installDir) override {
        Logged(FormatOne(RunLog::Text(SetupLogBuiltIn::logStepJournal), installDir.Text()),
               [&] { steps_.BeginJournal(installDir); });
    }
    bool CreateInstallFolder() override {
        const std::wstring name = RunLog::Text(SetupLogBuiltIn::logStepFolder);
        RunLog::Line(name);
        const bool made = steps_.CreateInstallFolder();
        const DWORD error = GetLastError();
        if (!made)
            RunLog::Say(SetupLogBuiltIn::logStepFailed, {name, SystemErrorText(error)});
        SetLastError(error);
        return made;
    }
    RollbackResult RollBack() override {
        RollbackResult result;
        Logged(SetupLogBuiltIn::logStepRollBack, [&] { result = steps_.RollBack(); });
        return result;
    }
    void DiscardBackups() override {
        Logged(SetupLogBuiltIn::logStepDiscard, [&] { steps_.DiscardBackups(); });
    }
    void ClearRunMark() override { steps_.ClearRunMark(); }
    void RemoveLegacyInstallation() override {
        Logged(SetupLogBuiltIn::logStepLegacy, [&] { steps_.RemoveLegacyInstallation(); });
    }
    void WriteUserSSI() override {
        Logged(SetupLogBuiltIn::logStepUserSSI, [&] { steps_.WriteUserSSI(); });
    }
    UniqueHandle StartWorker(HWND window) override {
        UniqueHandle thread;
        Logged(SetupLogBuiltIn::logStepWorker, [&] { thread = steps_.StartWorker(window); });
        return thread;
    }
    void WriteChannelSettings() override {
        Logged(SetupLogBuiltIn::logStepChannel, [&] { steps_.WriteChannelSettings(); });
    }
    void CreateShortcuts() override {
        Logged(SetupLogBuiltIn::logStepShortcuts, [&] { steps_.CreateShortcuts(); });
    }
    void PlaceInstalledCopies() override {
        Logged(SetupLogBuiltIn::logStepCopies, [&] { steps_.PlaceInstalledCopies(); });
    }
    void WriteAppPathKey() override {
        Logged(SetupLogBuiltIn::logStepAppPath, [&] { steps_.WriteAppPathKey(); });
    }
    void RegisterProductComponents() override {
        Logged(SetupLogBuiltIn::logStepComponents, [&] { steps_.RegisterProductComponents(); });
    }
    void WriteUninstallEntry() override {
        Logged(SetupLogBuiltIn::logStepEntry, [&] { steps_.WriteUninstallEntry(); });
    }
    void WriteReportIUN() override {
        Logged(SetupLogBuiltIn::logStepReportIUN, [&] { steps_.WriteReportIUN(); });
    }
    void WriteInstallRecord() override {
        Logged(SetupLogBuiltIn::logStepRecord, [&] { steps_.WriteInstallRecord(); });
    }

private:
    template <typename Step> void Logged(const LogKey& key, Step&& step) {
        Logged(RunLog::Text(key), std::forward<Step>(step));
    }
    template <typename Step> void Logged(const std::wstring& name, Step&& step) {
        RunLog::Line(name);
        try {
            std::forward<Step>(step)();
        } catch (const SetupError& error) {
            RunLog::Say(SetupLogBuiltIn::logStepFailed, {name, RunLog::TextOf(error)});
            throw;
        }
    }

    InstallSteps& steps_;
};
