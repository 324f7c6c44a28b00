#include "SelfRemoval.h"

#include <shellapi.h>

#include <cstdlib>
#include <iterator>

#include "ProductLock.h"
#include "UninstallExitCodes.h"
#include "UninstallLogTexts.h"
#include "UninstallSession.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/IniText.h"
#include "config/LangTexts.h"
#include "journal/InterruptedRuns.h"

namespace {

constexpr const wchar_t* kSecondPhase = L"/SECONDPHASE";
constexpr const wchar_t* kOrigin = L"/ORIGIN";
constexpr const wchar_t* kPipe = L"/PIPE";
constexpr const wchar_t* kFirst = L"/FIRST";
constexpr const wchar_t* kLock = L"/LOCK";
constexpr const wchar_t* kCopyName = L"Uninstaller.exe";
constexpr const wchar_t* kMovedOrigin = L"Origin.exe";
// How long the second phase waits for the first process to end after its report.
constexpr DWORD kFirstEndWaitMs = 60000;

bool IsSilentSwitch(const std::wstring& argument) {
    const std::wstring lower = ToLower(argument);
    return Contains(lower, L"/verysilent") || Contains(lower, L"-verysilent");
}

HANDLE HandleFromText(const std::wstring& text) {
    wchar_t* end = nullptr;
    const unsigned long long value = wcstoull(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != L'\0')
        return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

std::wstring HandleText(HANDLE handle) {
    wchar_t text[32] = {};
    swprintf(text, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}

std::wstring Quoted(const std::wstring& text) {
    // A trailing backslash before the closing quote would escape it for the argument parser.
    std::wstring value = text;
    if (!value.empty() && value.back() == L'\\')
        value.push_back(L'\\');
    return L"\"" + value + L"\"";
}

// A new directory for this run alone, in the temporary folder, with the work directory's
// protected descriptor (the temporary folder is the user's to write), held so that it cannot be
// renamed or replaced while the copy is written and started.
std::wstring CreatePrivateDirectory(UniqueFile& hold) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw SetupError(UninstallLogBuiltIn::errNoTemporaryFolder);
    const ProtectedDescriptor descriptor;
    const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD i = 0; i < 1000; ++i) {
        wchar_t name[32] = {};
        swprintf(name, 32, L"un_%08lX.tmp", static_cast<unsigned long>(seed + i * 7919));
        const std::wstring path = WithTrailingBackslash(temp) + name;
        // Never an existing name, a planted folder or link included.
        hold = CreateNewFolder(path, descriptor.get());
        if (hold)
            return WithTrailingBackslash(path);
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    ThrowLastError(UninstallLogBuiltIn::errPrivateFolder);
}

std::string ReadWholeFile(const std::wstring& path) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 256 * 1024 * 1024)
        return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
        read != bytes.size())
        return {};
    return bytes;
}

void DeleteAtRestart(const std::wstring& path) {
    const std::wstring target = WithoutTrailingBackslash(path);
    MoveFileExW(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

} // namespace

RunArguments ParseRunArguments(const std::vector<std::wstring>& arguments) {
    RunArguments result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (_wcsicmp(argument.c_str(), kSecondPhase) == 0 && hasValue) {
            result.SecondPhase = true;
            result.InstallDir = arguments[++i];
        } else if (_wcsicmp(argument.c_str(), kOrigin) == 0 && hasValue) {
            result.Origin = arguments[++i];
        } else if (_wcsicmp(argument.c_str(), kPipe) == 0 && hasValue) {
            result.Pipe = HandleFromText(arguments[++i]);
        } else if (_wcsicmp(argument.c_str(), kFirst) == 0 && hasValue) {
            result.First = HandleFromText(arguments[++i]);
        } else if (_wcsicmp(argument.c_str(), RecoverSwitch) == 0 && hasValue) {
            result.RecoverAppId = arguments[++i];
        } else if (_wcsicmp(argument.c_str(), kLock) == 0 && hasValue) {
            result.Lock = HandleFromText(arguments[++i]);
        } else if (IsSilentSwitch(argument)) {
            result.Silent = true;
        } else if (_wcsicmp(argument.c_str(), L"/LOG") == 0) {
            result.Log = true;
            result.LogPath.clear();
        } else if (_wcsnicmp(argument.c_str(), L"/LOG=", 5) == 0) {
            result.Log = true;
            result.LogPath = argument.substr(5);
            std::erase(result.LogPath, L'"');
        }
    }
    return result;
}

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> result;
    int count = 0;
    const UniqueLocalMemory list(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!list)
        return result;
    const auto* arguments = static_cast<const LPWSTR*>(list.get());
    for (int i = 1; i < count; ++i)
        result.emplace_back(arguments[i]);
    return result;
}

std::wstring SecondPhaseCommandLine(const std::wstring& copyPath, const RunArguments& arguments) {
    std::wstring line = Quoted(copyPath) + L" " + kSecondPhase + L" " + Quoted(arguments.InstallDir) + L" " +
                        kOrigin + L" " + Quoted(arguments.Origin) + L" " + kPipe + L" " +
                        HandleText(arguments.Pipe) + L" " + kFirst + L" " + HandleText(arguments.First);
    if (arguments.Lock)
        line += std::wstring(L" ") + kLock + L" " + HandleText(arguments.Lock);
    if (arguments.Silent)
        line += L" /VERYSILENT";
    if (arguments.Log)
        line += L" " + Quoted(L"/LOG=" + arguments.LogPath);
    return line;
}

void UseInstalledLanguage(const std::wstring& installDir) {
    RunLog::UseLanguage(ReadIniFileBytes(WithTrailingBackslash(installDir) + L"Lang\\install.ini"),
                        LangSection::Uninstall);
}

void LogUninstallOutcome(UninstallExit code) {
    using namespace UninstallLogBuiltIn;
    static constexpr const LogKey* kMeanings[] = {&logExit0, &logExit1, &logExit2, &logExit3,
                                                  &logExit4, &logExit5, &logExit6, &logExit7};
    static_assert(std::size(kMeanings) == static_cast<size_t>(UninstallExit::AnotherRunning) + 1);
    const int number = static_cast<int>(code);
    const LogKey& meaning =
        number >= 0 && number < static_cast<int>(std::size(kMeanings)) ? *kMeanings[number] : logExitOther;
    RunLog::Say(LogBuiltIn::logOutcome,
                {FormatOne(RunLog::Text(meaning), std::to_wstring(number)), std::to_wstring(number)});
}

int RunFirstPhase(const std::wstring& exePath, const RunArguments& arguments, HANDLE lock) {
    // The log is opened here, where /LOG alone gets its new file; the copy adds to it.
    std::wstring logPath;
    if (arguments.Log) {
        std::wstring reason;
        logPath = RunLog::Open(arguments.LogPath, &reason);
        UseInstalledLanguage(ExtractFilePath(exePath));
        RunLog::Say(UninstallLogBuiltIn::logUninstaller, {GetCommandLineW()});
    }
    const auto endWith = [](UninstallExit code, const std::wstring& why) {
        RunLog::Say(UninstallLogBuiltIn::logCouldNotStart, {why});
        LogUninstallOutcome(code);
        RunLog::Close();
        return static_cast<int>(code);
    };

    // Started by a link, the installation folder is this process's current folder, which keeps
    // it from being removed while this process waits.
    wchar_t system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH) > 0)
        SetCurrentDirectoryW(system);

    std::wstring privateDir;
    UniqueFile folderHold, copyHold;
    std::wstring copy;
    try {
        privateDir = CreatePrivateDirectory(folderHold);
        copy = privateDir + kCopyName;
        // Held while it is started, read back as written: what runs is this program.
        const std::string bytes = ReadWholeFile(exePath);
        if (bytes.empty())
            throw SetupError(UninstallLogBuiltIn::errReadProgram, {exePath});
        copyHold = WriteHeldFile(copy, bytes.data(), bytes.size());
    } catch (const SetupError& error) {
        if (!copy.empty())
            DeleteFileW(copy.c_str());
        folderHold.reset();
        if (!privateDir.empty())
            RemoveDirectoryW(privateDir.c_str());
        return endWith(UninstallExit::CouldNotStart, RunLog::TextOf(error));
    }

    // The copy inherits exactly three handles: the pipe's write end, this process (to wait on)
    // and the product's lock, which outlives this process in the copy.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueHandle reader, writer, self, handedLock;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        reader.reset(readEnd);
        writer.reset(writeEnd);
        SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    }
    const HANDLE process = GetCurrentProcess();
    DuplicateHandle(process, process, process, self.put(), SYNCHRONIZE, TRUE, 0);
    DuplicateHandle(process, lock, process, handedLock.put(), 0, TRUE, DUPLICATE_SAME_ACCESS);

    RunArguments second;
    second.Silent = arguments.Silent;
    second.Log = !logPath.empty();
    second.LogPath = logPath;
    second.SecondPhase = true;
    second.InstallDir = ExtractFilePath(exePath);
    second.Origin = exePath;
    second.Pipe = writer.get();
    second.First = self.get();
    second.Lock = handedLock.get();
    std::wstring commandLine = SecondPhaseCommandLine(copy, second);

    RunLog::Say(UninstallLogBuiltIn::logPrivateCopy, {copy});
    RunLog::Close(); // the copy writes the rest
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    const bool ok = writer && self && handedLock &&
                    CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   privateDir.c_str(), &startup, &started);
    if (!ok) {
        copyHold.reset();
        folderHold.reset();
        DeleteFileW(copy.c_str());
        RemoveDirectoryW(privateDir.c_str());
        if (!logPath.empty())
            RunLog::OpenFile(logPath, false, nullptr);
        return endWith(UninstallExit::CouldNotStart, RunLog::Text(UninstallLogBuiltIn::logCopyNotStarted));
    }
    const UniqueHandle child(started.hProcess);
    CloseHandle(started.hThread);
    writer.reset(); // only the copy holds the write end now: its end breaks the pipe
    self.reset();
    handedLock.reset();

    // The code arrives once the removal is done; a copy that ends without reporting gives its
    // own exit code.
    int32_t code = 0;
    DWORD read = 0;
    if (ReadFile(reader.get(), &code, sizeof(code), &read, nullptr) && read == sizeof(code))
        return code;
    WaitForSingleObject(child.get(), INFINITE);
    DWORD exitCode = static_cast<DWORD>(UninstallExit::Failed);
    GetExitCodeProcess(child.get(), &exitCode);
    return static_cast<int>(exitCode);
}

SecondPhase::SecondPhase(const RunArguments& arguments)
    : pipe_(arguments.Pipe), first_(arguments.First), lock_(arguments.Lock), origin_(arguments.Origin),
      privateDir_(ExtractFilePath(ExeName())) {
    // Nothing this process starts (the registration tool, a product) may keep the pipe or the
    // lock open.
    for (const UniqueHandle* handle : {&pipe_, &first_, &lock_})
        if (*handle)
            SetHandleInformation(handle->get(), HANDLE_FLAG_INHERIT, 0);
    // Started without the first process's lock, this phase takes the lock itself.
    if (!lock_)
        lock_ = TakeProductLock(arguments.InstallDir);
}

void SecondPhase::Finish(int exitCode, UninstallSession* session) {
    const bool removeOrigin = session != nullptr && session->RecordListsKeptFile() && !origin_.empty() &&
                              (exitCode == static_cast<int>(UninstallExit::Removed) ||
                               exitCode == static_cast<int>(UninstallExit::RemovedAtRestart) ||
                               exitCode == static_cast<int>(UninstallExit::Failed));
    const std::wstring moved = privateDir_ + kMovedOrigin;
    bool originMoved = false;
    if (removeOrigin) {
        // A running program's file may be renamed on its volume: out of the folder, it no longer
        // keeps the folder from going before the caller's wait ends.
        SetFileAttributesW(origin_.c_str(), FILE_ATTRIBUTE_NORMAL);
        originMoved = MoveFileExW(origin_.c_str(), moved.c_str(), 0) != FALSE;
        if (originMoved)
            session->RemoveInstallFoldersAgain();
    }

    if (pipe_) {
        const int32_t code = exitCode;
        DWORD written = 0;
        WriteFile(pipe_.get(), &code, sizeof(code), &written, nullptr);
        pipe_.reset();
    }
    if (first_) {
        WaitForSingleObject(first_.get(), kFirstEndWaitMs);
        first_.reset();
    }

    if (originMoved) {
        if (!DeleteFileW(moved.c_str()))
            DeleteAtRestart(moved);
        // A folder that the first process still held (as its current folder) can go now.
        session->RemoveInstallFoldersAgain();
    } else if (removeOrigin && GetFileAttributesW(origin_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        bool atRestart = false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (DeleteFileW(origin_.c_str()))
                break;
            Sleep(100);
        }
        if (GetFileAttributesW(origin_.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteOrScheduleFile(origin_, atRestart);
        session->RemoveInstallFoldersAgain();
    }

    // A program's own file cannot go while it runs: this one and its folder go at restart.
    DeleteAtRestart(ExeName());
    DeleteAtRestart(privateDir_);
}
