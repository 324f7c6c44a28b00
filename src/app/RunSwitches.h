#pragma once
// The switches a deployment tool passes on the command line. Beside the first argument that
// contains "-verysilent", the spellings of the common installers are understood:
//   /VERYSILENT        silent run (any case, any position)
//   /DIR=path          installation folder (quotes allowed: /DIR="C:\Apps\My Product")
//   /LOG=path, /LOG    a UTF-8 log of the run, at the path or in the temporary folder
//   /LANG=tag          the language set of a setup that carries several (/LANG=en-US)
// Anything else is ignored, as every argument after the first always was.
#include <optional>
#include <string>
#include <vector>

struct RunSwitches {
    bool Silent = false;
    // The installation folder given with /DIR=, as given (the last one wins).
    std::optional<std::wstring> InstallDir;
    // True with /LOG or /LOG=; LogPath is empty for a log in the temporary folder.
    bool Log = false;
    std::wstring LogPath;
    // The language set asked for with /LANG= (the last one wins).
    std::optional<std::wstring> Lang;
};

// The run's first two switches: the "qq" channel from the program's path, silent mode from the
// first command-line argument only.
bool IsQqChannelPath(const std::wstring& exePath);
// Whether the path contains the marker (any case); an empty marker never matches.
bool IsMarkedChannelPath(const std::wstring& exePath, const std::wstring& marker);
bool IsSilentArgument(const std::optional<std::wstring>& firstArgument);

// `arguments` are the arguments after the program's own name, as SplitCommandLine gives them.
RunSwitches ParseRunSwitches(const std::vector<std::wstring>& arguments);

// The arguments after the program's own name: separated by blanks (any character up to 0x20)
// outside double quotes; every double quote switches quoting and is removed, and a backslash is
// an ordinary character. So /DIR="C:\My Product" keeps its trailing backslash and ends there,
// where CommandLineToArgvW would read \" as a quote inside the argument and run on.
// A /DIR= or /LOG= argument whose value begins with \" is the form an argument-quoting library
// writes ("/DIR=\"C:\My Tool\"") and is read by CommandLineToArgvW's backslash rules instead,
// its quotes then removed: both forms give the same value.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// SplitCommandLine of this process's command line.
std::vector<std::wstring> RunArguments();
