#include "app/RunStart.h"

#include "app/LangSets.h"
#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/Paths.h"
#include "base/Resources.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"

void ReadRunSwitches(RunSettings& settings, const std::wstring& exePath,
                     const std::vector<std::wstring>& arguments) {
    settings.ProgramPath = exePath;
    settings.QqChannel = IsQqChannelPath(exePath);
    settings.Switches = ParseRunSwitches(arguments);
    settings.Silent = settings.Switches.Silent;
}

void ChooseRunLanguage(RunSettings& settings) {
    const std::vector<LangSet> sets = CarriedLangSets();
    const LangSet& set = sets[ChooseLangSet(sets, settings.Switches.Lang, InterfaceLanguageTag())];
    settings.LangResource = set.Resource;
    settings.LangTag = set.Tag;
    settings.LangSetCount = sets.size();
    SetSystemTextLanguage(LangIdOfTag(set.Tag));
}

PreparedRun PrepareRun(SetupState& state, const FreeSpaceQuery& freeMegabytes) {
    RunSettings& settings = state.Settings;
    state.Stage = RunStage::Preparing;
    state.Shared.Cancelled = false;
    state.WorkerHandle.reset();
    settings.LegacyDisplayName.clear();
    settings.Options = InstallOptions{};

    // The language first: a run that ends before its work directory exists says so in it.
    ChooseRunLanguage(settings);
    WorkDirectory work = ChooseWorkDirectory(freeMegabytes);
    settings.WorkDir = work.Path;
    state.WorkDirHold = std::move(work.Hold);
    RecordWorkDirectoryOwner(settings.WorkDir);
    RunLog::Say(SetupLogBuiltIn::logWorkDirectory, {settings.WorkDir});
    settings.ArchivePath = settings.WorkDir + L"Tmp.rar";
    settings.DecoderPath = settings.WorkDir + L"7z.dll";
    settings.ConfigPath = settings.WorkDir + L"Config.ini";
    WriteResourceToFile(L"IniFile", L"FILE", settings.ConfigPath);
    settings.LangPath = settings.WorkDir + L"Lang.ini";
    if (settings.LangSetCount > 1 || settings.Switches.Lang)
        RunLog::Say(
            SetupLogBuiltIn::logLanguage,
            {(settings.LangTag.empty() ? RunLog::Text(SetupLogBuiltIn::logOnlySet) : settings.LangTag) +
             (settings.Switches.Lang
                  ? FormatOne(RunLog::Text(SetupLogBuiltIn::logLangSwitch), *settings.Switches.Lang)
                  : L"")});
    WriteResourceToFile(settings.LangResource, L"FILE", settings.LangPath);

    PreparedRun run;
    run.FinishPicturePath = settings.WorkDir + L"imgInstallOK.png";
    WriteResourceToFile(L"imgInstallOK", L"FILE", run.FinishPicturePath);
    run.WelcomePicturePath = settings.WorkDir + L"imgWelcome.png";
    WriteResourceToFile(L"imgWelcome", L"FILE", run.WelcomePicturePath);

    settings.Config = SetupConfig(settings.ConfigPath);
    const SetupConfig& config = settings.Config;
    settings.Size = config.Size();
    settings.Version = config.Version();
    run.FolderText = ProgramFilesFolder() + config.DefaultDirName();
    // An upgrade goes where the product is: a second copy in the default folder would take over
    // the entry of the same AppID and leave the first one without any.
    run.Existing = FindExistingInstallation(config.AppID());
    const LogKey* folderOrigin = &SetupLogBuiltIn::logFolderDefault;
    if (settings.Switches.InstallDir) {
        run.FolderText = *settings.Switches.InstallDir;
        folderOrigin = &SetupLogBuiltIn::logFolderFromDir;
    } else if (run.Existing) {
        run.FolderText = run.Existing->Folder;
        folderOrigin = &SetupLogBuiltIn::logFolderInstalled;
    }
    run.DisplayName = config.DisplayName();
    settings.OtherKeyPath = config.OtherKeyPath();
    settings.SoftID = config.SoftID();
    settings.Names = ReadProductNames(config);
    if (!settings.ProgramPath.empty())
        settings.QqChannel = IsMarkedChannelPath(settings.ProgramPath, settings.Names.ChannelMarker);
    settings.Channel = settings.QqChannel ? settings.Names.MarkedChannel : settings.Names.DefaultChannel;
    RunLog::Say(SetupLogBuiltIn::logChannel, {settings.Channel});

    RunLog::Say(SetupLogBuiltIn::logProduct,
                {run.DisplayName, settings.Names.MainExe, settings.Names.StartProgram});
    if (run.Existing)
        RunLog::Say(SetupLogBuiltIn::logInstalled, {run.Existing->DisplayVersion, run.Existing->Folder});
    RunLog::Say(*folderOrigin, {run.FolderText});

    run.Texts = ReadWindowTexts(settings.LangPath, run.DisplayName);
    return run;
}
