#include "app/RunStart.h"

#include "config/SetupConfig.h"

void ReadRunSwitches(SetupState& state, const std::wstring& exePath,
                     const std::optional<std::wstring>& firstArgument) {
    state.QqChannel = IsQqChannelPath(exePath);
    state.Silent = IsSilentArgument(firstArgument);
}

PreparedRun PrepareRun(SetupState& state, const FreeSpaceQuery& freeMegabytes) {
    state.Cancelled = false;
    state.WorkerHandle.reset();
    state.Installed = false;
    state.LegacyDisplayName.clear();
    state.Options = InstallOptions{};

    WorkDirectory work = ChooseWorkDirectory(freeMegabytes);
    state.WorkDir = work.Path;
    state.WorkDirHold = std::move(work.Hold);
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
    run.DisplayName = config.Read(L"DisplayName", ConfigDefault::DisplayName);
    state.OtherKeyPath = config.Read(L"OtherKeyPath", ConfigDefault::OtherKeyPath);
    state.SoftID = config.Read(L"SoftID", ConfigDefault::SoftID);

    run.Texts = ReadWindowTexts(state.LangPath, run.DisplayName);
    return run;
}
