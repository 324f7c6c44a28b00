#include "app/RunStart.h"

#include "app/RunLog.h"
#include "base/Paths.h"
#include "base/Resources.h"
#include "config/SetupConfig.h"

void ReadRunSwitches(SetupState& state, const std::wstring& exePath,
                     const std::vector<std::wstring>& arguments) {
    state.QqChannel = IsQqChannelPath(exePath);
    state.Switches = ParseRunSwitches(arguments);
    state.Silent = state.Switches.Silent;
}

PreparedRun PrepareRun(SetupState& state, const FreeSpaceQuery& freeMegabytes) {
    state.Shared.Cancelled = false;
    state.WorkerHandle.reset();
    state.Installed = false;
    state.LegacyDisplayName.clear();
    state.Options = InstallOptions{};

    WorkDirectory work = ChooseWorkDirectory(freeMegabytes);
    state.WorkDir = work.Path;
    state.WorkDirHold = std::move(work.Hold);
    RunLog::Line(L"Work directory: " + state.WorkDir);
    state.ArchivePath = state.WorkDir + L"Tmp.rar";
    state.DecoderPath = state.WorkDir + L"7z.dll";
    state.ConfigPath = state.WorkDir + L"Config.ini";
    WriteResourceToFile(L"IniFile", L"FILE", state.ConfigPath);
    state.LangPath = state.WorkDir + L"Lang.ini";
    WriteResourceToFile(L"Lang", L"FILE", state.LangPath);

    PreparedRun run;
    run.FinishPicturePath = state.WorkDir + L"imgInstallOK.png";
    WriteResourceToFile(L"imgInstallOK", L"FILE", run.FinishPicturePath);
    run.WelcomePicturePath = state.WorkDir + L"imgWelcome.png";
    WriteResourceToFile(L"imgWelcome", L"FILE", run.WelcomePicturePath);

    const SetupConfig config(state.ConfigPath);
    state.Size = config.Read(L"Size", ConfigDefault::Size);
    state.Channel = state.QqChannel ? L"qq" : L"360";
    state.Version = config.Read(L"version", ConfigDefault::Version);
    run.FolderText = ProgramFilesFolder() + config.Read(L"DefaultDirName", ConfigDefault::DefaultDirName);
    if (state.Switches.InstallDir)
        run.FolderText = *state.Switches.InstallDir;
    run.DisplayName = config.Read(L"DisplayName", ConfigDefault::DisplayName);
    state.OtherKeyPath = config.Read(L"OtherKeyPath", ConfigDefault::OtherKeyPath);
    state.SoftID = config.Read(L"SoftID", ConfigDefault::SoftID);
    state.Names = ReadProductNames(state.ConfigPath);

    RunLog::Line(L"Product: " + run.DisplayName + L"; main program: " + state.Names.MainExe +
                 L"; start program: " + state.Names.StartProgram);
    RunLog::Line(L"Installation folder: " + run.FolderText +
                 (state.Switches.InstallDir ? L" (from /DIR=)" : L" (the default)"));

    run.Texts = ReadWindowTexts(state.LangPath, run.DisplayName);
    return run;
}
