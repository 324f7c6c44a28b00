#include "app/RunSwitches.h"

#include <windows.h>

#include "base/WideString.h"

namespace {

// The value after `prefix` (compared without regard to case), or nothing.
std::optional<std::wstring> ValueAfter(const std::wstring& argument, const std::wstring& prefix) {
    if (argument.size() < prefix.size() || ToLowerAscii(argument.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    return argument.substr(prefix.size());
}

} // namespace

bool IsQqChannelPath(const std::wstring& exePath) {
    return Contains(ToLower(exePath), L"_q");
}

bool IsSilentArgument(const std::optional<std::wstring>& firstArgument) {
    return firstArgument && Contains(ToLower(*firstArgument), L"-verysilent");
}

RunSwitches ParseRunSwitches(const std::vector<std::wstring>& arguments) {
    RunSwitches switches;
    if (!arguments.empty())
        switches.Silent = IsSilentArgument(arguments.front());
    for (const std::wstring& argument : arguments) {
        const std::wstring lower = ToLowerAscii(argument);
        if (lower == L"/verysilent") {
            switches.Silent = true;
        } else if (auto dir = ValueAfter(argument, L"/dir=")) {
            switches.InstallDir = std::move(*dir);
        } else if (lower == L"/log") {
            switches.Log = true;
            switches.LogPath.clear();
        } else if (auto log = ValueAfter(argument, L"/log=")) {
            switches.Log = true;
            switches.LogPath = std::move(*log);
        }
    }
    return switches;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
    std::vector<std::wstring> tokens;
    size_t i = 0;
    while (true) {
        while (i < commandLine.size() && commandLine[i] <= L' ')
            ++i;
        if (i == commandLine.size())
            break;
        std::wstring token;
        bool quoted = false;
        for (; i < commandLine.size() && (quoted || commandLine[i] > L' '); ++i) {
            if (commandLine[i] == L'"')
                quoted = !quoted;
            else
                token += commandLine[i];
        }
        tokens.push_back(std::move(token));
    }
    if (!tokens.empty())
        tokens.erase(tokens.begin()); // the program's own name
    return tokens;
}

std::vector<std::wstring> RunArguments() {
    return SplitCommandLine(GetCommandLineW());
}
