#include "engine/InstallWorker.h"

#include "app/Common.h"
#include "app/HeldFiles.h"
#include "base/Error.h"
#include "base/WideString.h"
#include "engine/InstallJournal.h"
#include "engine/ProcessStopper.h"
#include "engine/ResourceStream.h"
#include "engine/SevenZipArchive.h"
#include "engine/SpecialFiles.h"

namespace {

// A target folder that cannot be made is tried this often, with a short pause between two
// tries (a scanner may hold a parent for a moment); then its file is skipped.
constexpr int kFolderTries = 3;
constexpr DWORD kFolderRetryPauseMs = 100;

bool EnsureFolder(const std::wstring& folder, InstallJournal* journal) {
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        if (attempt > 0)
            Sleep(kFolderRetryPauseMs);
        if (journal != nullptr ? journal->CreateFolders(folder) : ForceDirectories(folder))
            return true;
    }
    return false;
}

// "finished" must arrive: a full message queue is waited out for a while.
void PostFinished(HWND window) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (PostMessageW(window, StatusMessage, StatusFinished, 0))
            return;
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA)
            return;
        Sleep(50);
    }
}

void UnpackAndPlace(InstallWorkerContext& context, const InstallWorkerHooks& hooks) {
    SetupState& state = context.State;
    // The payload and the decoder are the started image's bytes: the archive is read in place
    // from the mapped image, and the decoder is written from there into the work directory and
    // held, unchangeable, until the reader has unloaded it.
    UniqueFile decoderHold;
    ImageResource payload;
    if (hooks.WriteResources) {
        const ImageResource decoder = FindImageResource(L"7z_dll", L"FILE");
        decoderHold = WriteHeldFile(state.DecoderPath, decoder.Data, decoder.Size);
        ReleaseImagePages(decoder.Data, decoder.Size);
        payload = FindImageResource(L"7zFiles", L"FILE");
    }
    state.ProgressDivisor = 0;

    T7zInArchive reader(state.DecoderPath, sevenzip::CLSID_Format7z);
    int64_t lastPosted = -1;
    reader.SetProgressCallback(nullptr, [&](void*, bool total, uint64_t value) -> HRESULT {
        if (total) {
            state.ProgressDivisor = static_cast<int32_t>(static_cast<uint32_t>(value));
            return 0;
        }
        const int64_t percentage = UnpackPercentage(value, state.ProgressDivisor);
        if (percentage != lastPosted) {
            lastPosted = percentage;
            PostMessageW(context.Window, UnpackProgressMessage,
                         static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<int32_t>(percentage))), 0);
        }
        return 0;
    });
    if (payload.Data != nullptr)
        reader.OpenImage(payload.Data, payload.Size, L"7zFiles");
    else
        reader.OpenFile(state.ArchivePath);

    const std::wstring extractFolder = WithTrailingBackslash(state.WorkDir) + L"ExtractFile\\";
    // Always a new folder (one made in advance, or a link under its name, is not used). Without
    // it nothing could be placed; going on would end as an empty "success".
    const UniqueFile extractHold = CreateNewFolder(extractFolder);
    if (!extractHold)
        ThrowLastError(L"Cannot create folder \"" + extractFolder + L"\"");
    reader.ExtractTo(extractFolder);

    // The sequence learns from this flag that the copy is partial, even if the cancel is
    // withdrawn before it handles "finished".
    if (state.Cancelled) {
        state.WorkerStoppedEarly = true;
        return;
    }
    StopProductProcesses(extractFolder + L"ISTask.DLL");
    state.SetCurrentFile(L"");

    const std::wstring targetRoot = WithTrailingBackslash(state.InstallDir);
    const bool is64BitWindows = Is64BitWindows();
    const uint32_t count = reader.NumberOfItems();
    state.ProgressDivisor = static_cast<int32_t>(count);

    for (uint32_t index = 0; index < count; ++index) {
        const std::wstring path = reader.ItemPath(index);
        const std::wstring source = extractFolder + path;
        const std::wstring target = targetRoot + path;
        if (reader.ItemIsFolder(index))
            continue;
        const bool folderReady = EnsureFolder(ExtractFilePath(target), context.Journal);
        if (state.Cancelled) {
            state.WorkerStoppedEarly = true;
            break;
        }
        const std::wstring itemName = ToLower(path);
        if (folderReady) {
            if (const SpecialFileRule* rule =
                    ChooseSpecialFileRule(itemName, FileExists(target), is64BitWindows))
                HandleSpecialFile(*rule, target, targetRoot, context.Journal);
        }
        state.SetCurrentFile(target);
        PostMessageW(context.Window, StatusMessage, StatusProgress, static_cast<LPARAM>(index));
        if (hooks.AfterProgressReport)
            hooks.AfterProgressReport(index);
        if (folderReady && !IsShellExtensionName(itemName)) {
            if (context.Journal != nullptr)
                context.Journal->BeforeChange(target);
            CopyFileW(source.c_str(), target.c_str(), FALSE);
        }
    }
    // The reader is released when it goes out of scope, before "finished" is posted.
}

} // namespace

int64_t UnpackPercentage(uint64_t value, int32_t divisor) {
    if (divisor == 0)
        return 0;
    return static_cast<int64_t>(value * 20u) / static_cast<int64_t>(divisor);
}

void RunInstallWorker(InstallWorkerContext& context, const InstallWorkerHooks& hooks) noexcept {
    try {
        UnpackAndPlace(context, hooks);
    } catch (const SetupError& error) {
        context.State.SetWorkerError(error.Message());
    } catch (const std::exception& error) {
        context.State.SetWorkerError(FromUtf8(error.what()));
    } catch (...) {
        context.State.SetWorkerError(L"The installation stopped with an unknown error");
    }
    PostFinished(context.Window);
}

DWORD WINAPI InstallWorker(LPVOID context) {
    RunInstallWorker(*static_cast<InstallWorkerContext*>(context));
    return 0;
}

UniqueHandle StartInstallWorker(InstallWorkerContext& context) {
    UniqueHandle thread(CreateThread(nullptr, 0, InstallWorker, &context, 0, nullptr));
    if (!thread)
        ThrowLastError(L"Cannot start the install worker");
    return thread;
}
