#include "processes/ProcessStopper.h"

#include "base/Module.h"
#include "base/Unique.h"
#include "base/WideString.h"

void StopProductProcesses(const ProcessControl& control, const ProductNames& names) {
    const std::wstring mainLower = ToLowerAscii(names.MainExe);
    const auto stopMain = [&](const std::string& name) {
        int kills = 0;
        while (control.IsRunning(name.c_str())) {
            control.Kill(name.c_str());
            if (++kills > 8)
                break;
            control.Pause(200);
        }
    };
    bool listed = false;
    for (const std::wstring& name : names.StopProcesses)
        listed = listed || ToLowerAscii(name) == mainLower;
    if (!names.MainExe.empty() && !listed)
        stopMain(ToAnsi(names.MainExe));
    for (const std::wstring& name : names.StopProcesses) {
        const std::string ansi = ToAnsi(name);
        if (ToLowerAscii(name) == mainLower)
            stopMain(ansi);
        else if (control.IsRunning(ansi.c_str()))
            control.Kill(ansi.c_str());
    }
}

void StopProductProcesses(const std::wstring& libraryPath, const ProductNames& names) {
    using RunTaskFn = int(WINAPI*)(const char* name, int reserved);
    using KillTaskFn = int(WINAPI*)(const char* name);
    UniqueModule library = LoadLibraryFromPath(libraryPath);
    if (!library)
        return;
    const auto runTask = ProcAddress<RunTaskFn>(library.get(), "RunTask");
    const auto killTask = ProcAddress<KillTaskFn>(library.get(), "KillTask");
    if (runTask == nullptr || killTask == nullptr)
        return;
    StopProductProcesses(ProcessControl{
                             [&](const char* name) { return runTask(name, 0) != 0; },
                             [&](const char* name) { killTask(name); },
                             [](DWORD milliseconds) { Sleep(milliseconds); },
                         },
                         names);
}
