// The uninstall program placed in the installation folder. Started from there (by the uninstall
// entry, the uninstall link or a deployment tool) it hands the work to a private copy of itself
// and waits for it; the copy removes what the install record lists, with the window or, with
// "/VERYSILENT", without one, and reports its exit code back.
#include <windows.h>

#include "ProductLock.h"
#include "SelfRemoval.h"
#include "UninstallFrm.h"
#include "UninstallLogTexts.h"
#include "UninstallSession.h"
#include "UninstallTexts.h"
#include "app/DllSafety.h"
#include "app/RunGuards.h"
#include "app/RunLog.h"
#include "app/WorkDirectory.h"
#include "base/Paths.h"
#include "base/WideString.h"
#include "config/IniText.h"
#include "config/LangTexts.h"
#include "config/SetupConfig.h"
#include "forms/Forms.h"
#include "journal/InterruptedRuns.h"

namespace {

// The work directories of setups that ended before their journal began (a marked one is the
// recovery's), `own` aside; called while the product's lock is held, after that recovery.
void RemoveLeftWorkDirectories(const std::wstring& own) {
    for (const std::wstring& folder : RemoveStaleWorkDirectories(MarkedWorkDirectories(), own))
        RunLog::Say(LogBuiltIn::logStaleWorkRemoved, {folder});
}

int RunSilently(UninstallSession& session) {
    if (const std::optional<UninstallExit> refusal = session.Prepare())
        return static_cast<int>(*refusal);
    session.StopProduct();
    return static_cast<int>(session.Remove());
}

int RunWindow(UninstallSession& session) {
    Application.Initialize();
    Application.Words = &RunLog::Text;
    Application.SetMainFormOnTaskBar(true);
    TfrmUninstall* form = Application.CreateForm<TfrmUninstall>(&session);
    Application.Run();
    const int code = form->RunExitCode();
    Application.DestroyForms();
    return code;
}

// Started by Windows after a restart from a setup's work directory: undoes that setup's run if
// it ended abruptly, then leaves nothing behind.
int RunRecovery(const std::wstring& appId) {
    const UniqueHandle lock = TakeInstallLock(appId);
    if (!lock)
        return static_cast<int>(UninstallExit::AnotherRunning); // the run is not over
    // "rollback.txt" in the words of the set the interrupted setup took, which its work directory holds.
    RunLog::UseLanguage(ReadIniFileBytes(ExtractFilePath(ExeName()) + L"Lang.ini"), LangSection::Install);
    const RecoveryOutcome outcome = RecoverInterruptedRun(appId, {}, &RunLog::Text);
    RemoveLeftWorkDirectories(ExtractFilePath(ExeName()));
    // This program lies in the work directory it deleted: it and the directory go at restart.
    const std::wstring self = ExeName();
    MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(WithoutTrailingBackslash(ExtractFilePath(self)).c_str(), nullptr,
                MOVEFILE_DELAY_UNTIL_REBOOT);
    return outcome.Result.Complete ? 0 : static_cast<int>(UninstallExit::Failed);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RestrictDllSearchToSystem();
    const RunArguments arguments = ParseRunArguments(CommandLineArguments());
    const std::wstring exe = ExeName();
    if (!arguments.RecoverAppId.empty())
        return RunRecovery(arguments.RecoverAppId);
    // The second phase never runs from the folder it removes.
    if (!arguments.SecondPhase || SameFolder(arguments.InstallDir, ExtractFilePath(exe))) {
        // One setup or uninstaller of a product at a time: held from here, handed to the copy.
        const UniqueHandle lock = TakeProductLock(ExtractFilePath(exe));
        if (!lock) {
            if (!arguments.Silent)
                ShowAnotherRunMessage(ExtractFilePath(exe));
            return static_cast<int>(UninstallExit::AnotherRunning);
        }
        return RunFirstPhase(exe, arguments, lock.get());
    }

    if (arguments.Log && !arguments.LogPath.empty())
        RunLog::OpenFile(arguments.LogPath, false, nullptr); // the first phase's log
    UseInstalledLanguage(arguments.InstallDir);
    RunLog::Say(arguments.Silent ? UninstallLogBuiltIn::logSilent : UninstallLogBuiltIn::logWindow);
    const auto logOutcome = [](int code) {
        LogUninstallOutcome(static_cast<UninstallExit>(code));
        RunLog::Close();
    };
    SecondPhase phase(arguments);
    if (!phase.HoldsLock()) {
        constexpr int busy = static_cast<int>(UninstallExit::AnotherRunning);
        logOutcome(busy);
        phase.Finish(busy, nullptr);
        return busy;
    }
    // A setup of the product that ended abruptly is undone first: what it placed is not in the
    // record, and the record may be its predecessor's.
    const RecoveryOutcome recovered =
        RecoverInterruptedRun(InstalledAppId(arguments.InstallDir), {}, &RunLog::Text);
    if (recovered.Found) {
        // In the words of the language file that the undo left in the folder.
        const std::wstring dir = WithTrailingBackslash(arguments.InstallDir);
        const UninstallTexts texts = ReadUninstallTexts(
            dir + L"Lang\\install.ini",
            ReadIniValue(dir + L"Setup.dat", L"Setup", L"DisplayName", ConfigDefault::DisplayName));
        RunLog::Say(
            LogBuiltIn::logRunUndone,
            {InterruptedRunUndoneMessage(recovered, texts.Undone, texts.UndoneKept), recovered.WorkDir});
        for (const Sentence& failure : recovered.Result.Failures)
            RunLog::Say(LogBuiltIn::logNotUndone, {RunLog::TextOf(failure)});
    }
    RemoveLeftWorkDirectories({});
    UninstallSession session(arguments.InstallDir, phase.PrivateDir(), arguments.Origin);
    if (recovered.Found)
        session.NoteUndoneRun(recovered.Result.Complete ? std::wstring() : recovered.Result.KeptFolder);
    const int code = arguments.Silent ? RunSilently(session) : RunWindow(session);
    logOutcome(code);
    phase.Finish(code, &session);
    return code;
}
