// Runs the install worker's whole job once, as the setup program does, on the payload this
// program carries: usage bench_driver WORK-FOLDER INSTALL-FOLDER. Exit code 0 on success.
#include <windows.h>

#include <cstdio>

#include "app/Common.h"
#include "app/DllSafety.h"
#include "app/SetupState.h"
#include "base/WideString.h"
#include "engine/InstallWorker.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_driver WORK-FOLDER INSTALL-FOLDER\n");
        return 2;
    }
    RestrictDllSearchToSystem();
    SetupState state;
    state.WorkDir = WithTrailingBackslash(argv[1]);
    state.ArchivePath = state.WorkDir + L"Tmp.rar";
    state.DecoderPath = state.WorkDir + L"7z.dll";
    state.InstallDir = WithTrailingBackslash(argv[2]);
    ForceDirectories(state.WorkDir);
    ForceDirectories(state.InstallDir);

    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    InstallWorkerContext context{state, window, nullptr};
    UniqueHandle worker = StartInstallWorker(context);
    // Phase marks from the posts' arrival: first unpacking report (write-out and opening done),
    // last unpacking report (unpacking done), first file report (processes stopped), finished.
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const auto seconds = [&] {
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    };
    double firstUnpack = -1, lastUnpack = -1, firstFile = -1;
    unsigned reports = 0;
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
        if (message.message == StatusMessage && message.wParam == StatusFinished)
            break;
        if (message.message == UnpackProgressMessage) {
            lastUnpack = seconds();
            if (firstUnpack < 0)
                firstUnpack = lastUnpack;
        } else if (message.message == StatusMessage && firstFile < 0) {
            firstFile = seconds();
        }
        ++reports;
    }
    const double finished = seconds();
    WaitForSingleObject(worker.get(), INFINITE);
    DestroyWindow(window);
    const std::wstring error = state.WorkerError();
    if (!error.empty()) {
        std::fprintf(stderr, "worker error: %s\n", ToUtf8(error).c_str());
        return 1;
    }
    std::printf(
        "%u reports, %d items; write-out %.2f s, unpacking %.2f s, stopping %.2f s, placement %.2f s\n",
        reports, state.ProgressDivisor.load(), firstUnpack, lastUnpack - firstUnpack, firstFile - lastUnpack,
        finished - firstFile);
    return 0;
}
