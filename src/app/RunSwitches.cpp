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

// Whether the argument at `start` is a /DIR= or /LOG= switch whose value begins with \" (after an
// optional opening quote of the whole argument): the form that argument-quoting libraries make
// of /DIR="C:\My Tool" ("/DIR=\"C:\My Tool\"", by the rules of CommandLineToArgvW). Nobody
// writes a value that begins with a backslash before a quote by hand, so only then are those
// rules used; every other argument keeps the plain rules, where a backslash is ordinary.
bool IsEscapedValueSwitch(const std::wstring& commandLine, size_t start) {
    if (start < commandLine.size() && commandLine[start] == L'"')
        ++start;
    const std::wstring head = ToLowerAscii(commandLine.substr(start, 7));
    return head == L"/dir=\\\"" || head == L"/log=\\\"";
}

} // namespace

bool IsQqChannelPath(const std::wstring& exePath) {
    return IsMarkedChannelPath(exePath, L"_q");
}

bool IsMarkedChannelPath(const std::wstring& exePath, const std::wstring& marker) {
    return !marker.empty() && Contains(ToLower(exePath), ToLower(marker));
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
        } else if (auto lang = ValueAfter(argument, L"/lang=")) {
            switches.Lang = std::move(*lang);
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
        const bool escaped = IsEscapedValueSwitch(commandLine, i);
        bool quoted = false;
        while (i < commandLine.size() && (quoted || commandLine[i] > L' ')) {
            if (escaped && commandLine[i] == L'\\') {
                // 2n backslashes before a quote are n backslashes and the quote quotes; 2n+1 are
                // n backslashes and a quote of the text. Backslashes before anything else stay.
                size_t count = 0;
                while (i < commandLine.size() && commandLine[i] == L'\\') {
                    ++count;
                    ++i;
                }
                if (i < commandLine.size() && commandLine[i] == L'"') {
                    token.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        token += L'"';
                        ++i;
                    }
                } else {
                    token.append(count, L'\\');
                }
                continue;
            }
            if (commandLine[i] == L'"')
                quoted = !quoted;
            else
                token += commandLine[i];
            ++i;
        }
        // The quotes of the value itself (/DIR="C:\My Tool" as a tool quoted it) go, as in the
        // plain form.
        if (escaped)
            std::erase(token, L'"');
        tokens.push_back(std::move(token));
    }
    if (!tokens.empty())
        tokens.erase(tokens.begin()); // the program's own name
    return tokens;
}

std::vector<std::wstring> RunArguments() {
    return SplitCommandLine(GetCommandLineW());
}
