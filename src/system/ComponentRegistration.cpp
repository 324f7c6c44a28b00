#include "system/ComponentRegistration.h"

#include <optional>

#include "base/FileSystem.h"
#include "base/Module.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "journal/InstallJournal.h"

namespace {

constexpr DWORD kRegistrationWaitMs = 10000;

// Entry points of the helper libraries: no arguments; only OA_IsInstalled's result is used.
using EntryPoint = int(WINAPI*)();

// The library by its full path, when its file exists.
UniqueModule LoadHelperLibrary(const std::wstring& path) {
    return FileExists(path) ? LoadLibraryFromPath(path) : UniqueModule();
}

// Calls the entry point when the library has it; nothing when it lacks it.
std::optional<int> CallIfFound(HMODULE module, const char* name) {
    if (const auto entry = ProcAddress<EntryPoint>(module, name))
        return entry();
    return std::nullopt;
}

} // namespace

std::wstring Regsvr32Path() {
    return SystemProgramPath(L"regsvr32.exe");
}

std::wstring Regsvr32Parameters(const std::wstring& controlPath) {
    return L"/s \"" + controlPath + L"\"";
}

std::wstring ChangeqParameters(const std::wstring& installDir) {
    std::wstring folder = installDir;
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return L"\"" + folder + L"\"";
}

void RegisterProductComponents(const RunSettings& settings, InstallJournal* journal) {
    const std::wstring& folder = settings.InstallDir.Text();
    if (const UniqueModule optaid = LoadHelperLibrary(folder + L"Optaid.DLL")) {
        CallIfFound(optaid.get(), "OA_Install");
        // A missing OA_IsInstalled counts as "not installed".
        if (CallIfFound(optaid.get(), "OA_IsInstalled").value_or(0) != 0) {
            CallIfFound(optaid.get(), "OA_DisableCDRom");
            CallIfFound(optaid.get(), "OA_EnableCDRom");
        }
    }
    if (const UniqueModule sonaid = LoadHelperLibrary(folder + L"SONAID.DLL"))
        CallIfFound(sonaid.get(), "Audio_InstallDecoder");
    if (const UniqueModule vidpeek = LoadHelperLibrary(folder + L"Vidpeek.DLL"))
        CallIfFound(vidpeek.get(), "DVDPlayer_InstallDecoder");

    // By its full path: a bare name would let the search find a planted copy beside setup.exe.
    const std::wstring control = folder + L"Wavora.ocx";
    const std::wstring regsvr32 = Regsvr32Path();
    if (FileExists(control) && !regsvr32.empty()) {
        if (const UniqueHandle registration = StartHidden(regsvr32, Regsvr32Parameters(control))) {
            // Waited for (bounded): the control is held against change only while the run lasts,
            // and regsvr32 loads it some time after its start.
            WaitForSingleObject(registration.get(), kRegistrationWaitMs);
            if (journal != nullptr)
                journal->RegisteredComponent(control);
        }
    }
    const std::wstring tool = folder + L"changeq.exe";
    if (FileExists(tool))
        StartHidden(tool, ChangeqParameters(folder));
}
