#include "engine/ProcessStopper.h"

#include "app/Common.h"
#include "base/Module.h"
#include "base/Unique.h"

void StopProductProcesses(const ProcessControl& control) {
    const auto stopOnce = [&](const char* name) {
        if (control.IsRunning(name))
            control.Kill(name);
    };
    stopOnce("notice.exe");
    int kills = 0;
    while (control.IsRunning("Tonvia.exe")) {
        control.Kill("Tonvia.exe");
        if (++kills > 8)
            break;
        control.Pause(200);
    }
    stopOnce("Sub.exe");
    stopOnce("Sub2.exe");
}

void StopProductProcesses(const std::wstring& libraryPath) {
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
    });
}
