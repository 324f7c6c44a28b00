#include "app/RunStart.h"

#include "app/LangSets.h"
#include "app/RunLog.h"
#include "base/Paths.h"
#include "base/Resources.h"
#include "config/SetupConfig.h"

void ReadRunSwitches(RunSettings& settings, const std::wstring& exePath,
                     const std::vector<std::wstring>& arguments) {
    settings.ProgramPath = exePath;
    settings.QqChannel = IsQqChannelPath(exePath);
    settings.Switches = ParseRunSwitches(arguments);
    settings.Silent = settings.Switches.Silent;
}

PreparedRun PrepareRun(SetupState& state, const FreeSpaceQuery& freeMegabytes) {
    RunSettings& settings = state.Settings;
    state.Stage = RunStage::Preparing;
    state.Shared.Cancelled = false;
    state.WorkerHandle.reset();
    settings.LegacyDisplayName.clear();
    settings.Options = InstallOptions{};

    WorkDirectory work = ChooseWorkDirectory(freeMegabytes);
    settings.WorkDir = work.Path;
    state.WorkDirHold = std::move(work.Hold);
    RecordWorkDirectoryOwner(settings.WorkDir);
    RunLog::Line(L"Work directory: " + settings.WorkDir);
    settings.ArchivePath = settings.WorkDir + L"Tmp.rar";
    settings.DecoderPath = settings.WorkDir + L"7z.dll";
    settings.ConfigPath = settings.WorkDir + L"Config.ini";
    WriteResourceToFile(L"IniFile", L"FILE", settings.ConfigPath);
    settings.LangPath = settings.WorkDir + L"Lang.ini";
    const std::vector<LangSet> sets = CarriedLangSets();
    const LangSet& set = sets[ChooseLangSet(sets, settings.Switches.Lang, InterfaceLanguageTag())];
    settings.LangResource = set.Resource;
    if (sets.size() > 1 || settings.Switches.Lang)
        RunLog::Line(L"Language: " + (set.Tag.empty() ? std::wstring(L"the setup's only set") : set.Tag) +
                     (settings.Switches.Lang ? L" (/LANG=" + *settings.Switches.Lang + L")" : L""));
    WriteResourceToFile(set.Resource, L"FILE", settings.LangPath);

    PreparedRun run;
    run.FinishPicturePath = settings.WorkDir + L"imgInstallOK.png";
    WriteResourceToFile(L"imgInstallOK", L"FILE", run.FinishPicturePath);
    run.WelcomePicturePath = settings.WorkDir + L"imgWelcome.png";
    WriteResourceToFile(L"imgWelcome", L"FILE", run.WelcomePicturePath);

    settings.Config = SetupConfig(settings.ConfigPath);
    const SetupConfig& config = settings.Config;
    settings.Size = config.Read(L"Size", ConfigDefault::Size);
    settings.Version = config.Read(L"version", ConfigDefault::Version);
    run.FolderText = ProgramFilesFolder() + config.Read(L"DefaultDirName", ConfigDefault::DefaultDirName);
    // An upgrade goes where the product is: a second copy in the default folder would take over
    // the entry of the same AppID and leave the first one without any.
    run.Existing = FindExistingInstallation(config.Read(L"AppID", ConfigDefault::AppID));
    std::wstring folderOrigin = L" (the default)";
    if (settings.Switches.InstallDir) {
        run.FolderText = *settings.Switches.InstallDir;
        folderOrigin = L" (from /DIR=)";
    } else if (run.Existing) {
        run.FolderText = run.Existing->Folder;
        folderOrigin = L" (the installed product's folder)";
    }
    run.DisplayName = config.Read(L"DisplayName", ConfigDefault::DisplayName);
    settings.OtherKeyPath = config.Read(L"OtherKeyPath", ConfigDefault::OtherKeyPath);
    settings.SoftID = config.Read(L"SoftID", ConfigDefault::SoftID);
    settings.Names = ReadProductNames(config);
    if (!settings.ProgramPath.empty())
        settings.QqChannel = IsMarkedChannelPath(settings.ProgramPath, settings.Names.ChannelMarker);
    settings.Channel = settings.QqChannel ? settings.Names.MarkedChannel : settings.Names.DefaultChannel;
    RunLog::Line(L"Channel: " + settings.Channel);

    RunLog::Line(L"Product: " + run.DisplayName + L"; main program: " + settings.Names.MainExe +
                 L"; start program: " + settings.Names.StartProgram);
    if (run.Existing)
        RunLog::Line(L"Installed: version \"" + run.Existing->DisplayVersion + L"\" in " +
                     run.Existing->Folder);
    RunLog::Line(L"Installation folder: " + run.FolderText + folderOrigin);

    run.Texts = ReadWindowTexts(settings.LangPath, run.DisplayName);
    return run;
}
