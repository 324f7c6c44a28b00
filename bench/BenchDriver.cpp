// Runs one piece of the setup program alone, for the benchmark:
//   bench_driver extract DECODER ARCHIVE FOLDER [THREADS [MEMORY-MB [DECODERS [BUDGET-MB [THREADS-IN-ALL]]]]]
//                                                       7z.dll's extraction as the worker drives it
//                                                       (DECODERS on their own openings, one per block,
//                                                       of THREADS-IN-ALL decoding threads)
//   bench_driver worker DECODER ARCHIVE WORK INSTALL    the install worker's job from the unpacking on
//   bench_driver desktop                                holds the session's desktop until its input
//                                                       ends (prints "ready" once the desktop runs)
// Exit code 0 on success; the worker mode prints where its time went.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>

#include "app/DllSafety.h"
#include "app/InstallFolder.h"
#include "app/SetupState.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "engine/InstallWorker.h"
#include "engine/SevenZipArchive.h"

namespace {

int Extract(const std::wstring& decoder, const std::wstring& archive, const std::wstring& folder,
            uint32_t threads, uint64_t memoryMegabytes, uint32_t decoders, uint64_t budgetMegabytes,
            uint32_t threadsInAll) {
    try {
        T7zInArchive reader(decoder, sevenzip::CLSID_Format7z);
        reader.SetDecoderLimits(threads, memoryMegabytes << 20);
        reader.SetParallelDecoders(decoders, budgetMegabytes << 20, threadsInAll);
        reader.OpenFile(archive);
        std::printf("%u decoder(s) of %u thread(s)\n", reader.PlannedDecoders(),
                    reader.PlannedThreadsPerDecoder());
        ForceDirectories(folder);
        reader.ExtractTo(folder);
        return 0;
    } catch (const SetupError& error) {
        std::fprintf(stderr, "extract: %s\n", ToUtf8(error.Message()).c_str());
        return 1;
    }
}

struct WorkerRun {
    InstallWorkerContext* Context;
    InstallWorkerHooks Hooks;
};

DWORD WINAPI WorkerThread(LPVOID parameter) {
    auto* run = static_cast<WorkerRun*>(parameter);
    RunInstallWorker(*run->Context, run->Hooks);
    return 0;
}

int Worker(const std::wstring& decoder, const std::wstring& archive, const std::wstring& work,
           const std::wstring& install) {
    SetupState state;
    RunSettings& settings = state.Settings;
    settings.WorkDir = WithTrailingBackslash(work);
    settings.ArchivePath = archive;
    settings.DecoderPath = decoder;
    ForceDirectories(settings.WorkDir);
    ForceDirectories(WithTrailingBackslash(install));
    // The folder the setup program would take: through its own check.
    const InstallFolderCheck folder = CheckInstallFolder(install);
    if (!folder.Accepted()) {
        std::fprintf(stderr, "worker: the installation folder is refused\n");
        return 1;
    }
    settings.InstallDir = folder.Folder;

    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    InstallWorkerContext context{settings, state.Shared, window, nullptr};
    WorkerRun run{&context, {}};
    run.Hooks.WriteResources = false;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    UniqueHandle worker(CreateThread(nullptr, 0, WorkerThread, &run, 0, nullptr));
    const auto seconds = [&] {
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    };
    // Phase marks from the posts' arrival: last unpacking report (unpacking done), first file
    // report (processes stopped), finished.
    double lastUnpack = 0, firstFile = -1;
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
        if (message.message == StatusMessage && message.wParam == StatusFinished)
            break;
        if (message.message == UnpackProgressMessage)
            lastUnpack = seconds();
        else if (message.message == StatusMessage && firstFile < 0)
            firstFile = seconds();
    }
    const double finished = seconds();
    WaitForSingleObject(worker.get(), INFINITE);
    DestroyWindow(window);
    if (const std::optional<Sentence> error = state.Shared.WorkerError.Get()) {
        std::fprintf(stderr, "worker error: %s\n", ToUtf8(error->In()).c_str());
        return 1;
    }
    std::printf("%d items; unpacking %.2f s, stopping %.2f s, placement %.2f s\n",
                state.Shared.PlacementDivisor.load(), lastUnpack, firstFile - lastUnpack,
                finished - firstFile);
    return 0;
}

// Under Wine a prefix has no desktop until the first window asks for one, and the desktop ends a
// few seconds after its last user: a window of this process keeps it up, as a Windows session
// always has one, so that a run beside it pays no desktop start.
int HoldDesktop() {
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read != 0) {
    }
    DestroyWindow(window);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    RestrictDllSearchToSystem();
    if (argc >= 5 && argc <= 10 && std::wcscmp(argv[1], L"extract") == 0)
        return Extract(argv[2], argv[3], argv[4], argc > 5 ? std::wcstoul(argv[5], nullptr, 10) : 0,
                       argc > 6 ? std::wcstoull(argv[6], nullptr, 10) : 0,
                       argc > 7 ? std::wcstoul(argv[7], nullptr, 10) : 1,
                       argc > 8 ? std::wcstoull(argv[8], nullptr, 10) : 0,
                       argc > 9 ? std::wcstoul(argv[9], nullptr, 10) : 0);
    if (argc == 6 && std::wcscmp(argv[1], L"worker") == 0)
        return Worker(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 2 && std::wcscmp(argv[1], L"desktop") == 0)
        return HoldDesktop();
    std::fprintf(stderr, "usage: bench_driver extract DECODER ARCHIVE FOLDER [THREADS [MEMORY-MB [DECODERS "
                         "[BUDGET-MB [THREADS-IN-ALL]]]]]\n"
                         "       bench_driver worker DECODER ARCHIVE WORK INSTALL\n"
                         "       bench_driver desktop\n");
    return 2;
}
