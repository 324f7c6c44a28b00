#pragma once
// The start of a run that is not window work: the two switches read at window creation, and
// the state steps of the first showing (work directory, files out of the resources, the
// configuration values, the texts).
#include <optional>
#include <string>

#include <vector>

#include "app/ExistingInstallation.h"
#include "app/SetupState.h"
#include "app/WorkDirectory.h"
#include "base/FileSystem.h"
#include "config/LangTexts.h"

// Window creation: QqChannel from the program's path; Silent and the deployment switches
// (/DIR=, /LOG) from the arguments after the program's name (app/RunSwitches.h).
void ReadRunSwitches(RunSettings& settings, const std::wstring& exePath,
                     const std::vector<std::wstring>& arguments);

// What the first showing hands to the window after the state steps.
struct PreparedRun {
    // The /DIR= folder, else the folder of the product's existing installation, else Program
    // Files folder + DefaultDirName.
    std::wstring FolderText;
    // The uninstall entry of the same AppID, when it names an existing folder.
    std::optional<ExistingInstallation> Existing;
    std::wstring DisplayName;
    WindowTexts Texts;
    std::wstring WelcomePicturePath; // written out of the resources
    std::wstring FinishPicturePath;
};

// The first showing's preparation, without the window: resets the run's state, makes the work
// directory, writes the configuration file, the language file and the two pictures out of the
// resources, reads the configuration values into `state.Settings` in their order, and the texts.
// Raises SetupError when a resource or a file cannot be written; the work directory, once
// made, is in `state.Settings.WorkDir` so that the close can delete it.
// The run's language set (LangResource, LangTag, LangSetCount) from /LANG= and the interface
// language; the system's texts are asked in its language from then on.
void ChooseRunLanguage(RunSettings& settings);

PreparedRun PrepareRun(SetupState& state, const FreeSpaceQuery& freeMegabytes = FreeMegabytes);
