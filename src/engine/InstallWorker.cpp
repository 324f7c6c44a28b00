#include "engine/InstallWorker.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "app/LogTexts.h"
#include "app/RunLog.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileReplacement.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/InheritedAccess.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Resources.h"
#include "base/SlimLock.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "base/WorkQueue.h"
#include "engine/InstallSequence.h"
#include "engine/ResourceStream.h"
#include "engine/SevenZipArchive.h"
#include "engine/SpaceCheck.h"
#include "journal/InstallJournal.h"
#include "processes/ProcessStopper.h"
#include "processes/ProgramCloser.h"
#include "system/ComponentRegistration.h"
#include "system/SpecialFiles.h"

namespace {

// A target folder that cannot be made is tried this often, with a short pause between two
// tries (a scanner may hold a parent for a moment); then the run fails.
constexpr int kFolderTries = 3;
constexpr DWORD kFolderRetryPauseMs = 100;
// A target still in use after the product's processes were stopped is tried this often before
// it is moved aside.
constexpr int kInUseTries = 5;
constexpr DWORD kInUseRetryPauseMs = 200;
// Names tried for moving a file aside.
constexpr unsigned kAsideNumbers = 1000;

// One decoder thread. 7z.dll's multithreaded LZMA2 decoding holds about 300 MB of buffers
// whatever the thread count from 2 on, and its memory limit only switches between that and one
// thread (50 MB); measured in bench/RESULTS.md.
constexpr uint32_t kDecoderThreads = 1;
// A payload packed in several solid blocks is unpacked by several such decoders at once, each
// on its own opening of the archive: at most one per CPU and this many, their dictionaries
// together within the budget: a fixed amount, or a quarter of the unpacked payload when that is
// more, so that a large payload is not held to the pace of a small one (bench/RESULTS.md).
constexpr uint32_t kMaxDecoders = 4;
// A payload packed in small LZMA2 chunks is also decoded by several threads of 7z.dll's own,
// within the same budget: at most one per CPU and this many in all. Beyond six the 200 MiB
// payload unpacks hardly faster, and each thread holds about 9 MiB (bench/RESULTS.md).
constexpr uint32_t kMaxDecoderThreads = 6;
constexpr uint64_t kDecoderMemoryBudget = 80u << 20;
constexpr uint64_t kDecoderMemoryShareOfPayload = 4;

uint64_t DecoderMemoryBudget(const T7zInArchive& reader) {
    uint64_t unpacked = 0;
    const uint32_t count = reader.NumberOfItems();
    for (uint32_t index = 0; index < count; ++index)
        unpacked += reader.ItemSize(index);
    return std::max(kDecoderMemoryBudget, unpacked / kDecoderMemoryShareOfPayload);
}

// The staged files are placed by this many threads at once: each file's server calls (its check
// when it was not held, the move, the access, the close) wait on round trips that those of
// the other files fill (bench/RESULTS.md). The worker thread hands them the files in order, at
// most kPlacementsAhead ahead of the last one taken, and reports each as it hands it over.
constexpr unsigned kPlacementThreads = 4;
constexpr size_t kPlacementsAhead = 32;

uint32_t UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    uint32_t count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

void EnsureFolder(const std::wstring& folder, InstallJournal* journal) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        if (attempt > 0)
            Sleep(kFolderRetryPauseMs);
        SetLastError(ERROR_SUCCESS);
        if (journal != nullptr ? journal->CreateFolders(folder) : ForceDirectories(folder))
            return;
        error = GetLastError();
    }
    // The deepest part of the path that exists and is not a folder is what stands in the way.
    for (std::wstring part = folder; part.size() > 3;
         part = ExtractFilePath(part.substr(0, part.size() - 1))) {
        const std::wstring path = part.back() == L'\\' ? part.substr(0, part.size() - 1) : part;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            throw SetupError(FailureBuiltIn::errFileInTheWay, {folder, path});
    }
    ThrowSystemError(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error, FailureBuiltIn::errCreateFolder,
                     {folder});
}

bool IsInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

// Puts the staged file at `target`: moved through its hold where the volume is the same and the
// target free, and given the target folder's inherited access; copied otherwise. In use, the
// copy is tried `tries` times. `granted` is the hold's access. The last error when it fails.
DWORD PutStagedFile(const std::wstring& source, HANDLE staged, ACCESS_MASK granted,
                    const std::wstring& target, const InheritedFileAccess* targetAccess, int tries) {
    // A hold for reading only (a file that was loaded) can be copied, not moved and given access.
    const bool movable = staged != nullptr && (granted & (DELETE | WRITE_DAC)) == (DELETE | WRITE_DAC);
    if (movable && MoveOpenFile(staged, target, granted)) {
        const bool reset = targetAccess != nullptr
                               ? targetAccess->ApplyTo(staged)
                               : InheritedFileAccess(ExtractFilePath(target)).ApplyTo(staged);
        return reset ? ERROR_SUCCESS : GetLastError();
    }
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            Sleep(kInUseRetryPauseMs);
        if (staged != nullptr)
            error = ReplaceWithCopyOf(staged, target);
        else if (const UniqueFile from{CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)})
            error = ReplaceWithCopyOf(from.get(), target);
        else
            error = GetLastError();
        if (error == ERROR_SUCCESS || !IsInUse(error))
            break;
    }
    return error;
}

[[noreturn]] void ThrowCannotPlace(const std::wstring& target, DWORD error) {
    ThrowSystemError(error, FailureBuiltIn::errPlaceFile, {target});
}

} // namespace

std::wstring InUseAsideName(const std::wstring& target, unsigned number) {
    return target + L".~" + std::to_wstring(number);
}

void PlaceStagedFile(const std::wstring& source, HANDLE staged, const std::wstring& target,
                     const InheritedFileAccess* targetAccess, InstallJournal* journal,
                     std::optional<ACCESS_MASK> holdAccess) {
    if (journal != nullptr)
        journal->BeforeReplace(target); // raises before anything is touched when no backup can be made
    if (staged == INVALID_HANDLE_VALUE)
        staged = nullptr;
    // Asked at most once: each query is a round trip to the server under Wine.
    const ACCESS_MASK granted = staged == nullptr ? 0 : holdAccess ? *holdAccess : GrantedAccess(staged);
    const DWORD error = PutStagedFile(source, staged, granted, target, targetAccess, kInUseTries);
    if (error == ERROR_SUCCESS)
        return;
    if (!IsInUse(error) || !FileExists(target))
        ThrowCannotPlace(target, error);

    // Still in use: the old file makes room under another name in its folder and goes at the
    // next restart, as the special files do.
    for (unsigned k = 0; k < kAsideNumbers; ++k) {
        const std::wstring aside = InUseAsideName(target, k);
        if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // Noted first: a run that ends right after the move leaves no file that nothing names.
        if (journal != nullptr)
            journal->MovedAside(target, aside);
        if (!MoveFileW(target.c_str(), aside.c_str()))
            ThrowCannotPlace(target, error); // the system's reason for the copy, the first failure
        const DWORD putError = PutStagedFile(source, staged, granted, target, targetAccess, 1);
        if (putError != ERROR_SUCCESS) {
            if (journal == nullptr)
                MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
            ThrowCannotPlace(target, putError);
        }
        MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return;
    }
    ThrowCannotPlace(target, error);
}

namespace {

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

// The files that the run starts or loads from the installation folder after their placement.
bool IsRunOrLoadedFile(const std::wstring& itemName, const RunSettings& settings) {
    if (itemName == ToLower(settings.Names.MainExe) || itemName == ToLower(settings.Names.StartProgram))
        return true;
    for (const wchar_t* name : ProductComponentFiles)
        if (itemName == ToLower(name))
            return true;
    return false;
}

// The placed file at `target`, held for reading and shared for reading only, and checked to hold
// what was staged (whatever another process did before the hold, it shows in the content).
UniqueFile HoldPlacedFile(const std::wstring& target, const FileDigest& staged) {
    UniqueFile hold(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!hold)
        ThrowLastError(FailureBuiltIn::errHoldPlaced, {target});
    const std::optional<FileDigest> placed = DigestOf(hold.get());
    if (!placed || !(*placed == staged))
        throw SetupError(FailureBuiltIn::errPlacedReplaced, {target});
    return hold;
}

uint64_t ExistingFileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Before unpacking: the work directory's volume (which holds the archive too when it is written
// out) must take the unpacked files and a backup of every file the placement will replace.
void CheckWorkVolume(const T7zInArchive& reader, const RunSettings& settings) {
    const std::wstring& targetRoot = settings.InstallDir.Text();
    uint64_t needed = 0;
    const uint32_t count = reader.NumberOfItems();
    for (uint32_t index = 0; index < count; ++index) {
        if (reader.ItemIsFolder(index))
            continue;
        needed += reader.ItemSize(index) + ExistingFileSize(targetRoot + reader.ItemPath(index));
    }
    const std::optional<uint64_t> free = FreeBytes(settings.WorkDir);
    if (free && *free < needed)
        throw SetupError(
            FailureBuiltIn::errWorkSpace,
            {settings.WorkDir, std::to_wstring((needed + 1048575) >> 20), std::to_wstring(*free >> 20)});
}

void UnpackAndPlace(InstallWorkerContext& context, const InstallWorkerHooks& hooks) {
    const RunSettings& settings = context.Settings;
    WorkerShared& shared = context.Shared;
    // The payload and the decoder are the started image's bytes: the archive is read in place
    // from the mapped image, and the decoder is written from there into the work directory and
    // held, unchangeable, until the reader has unloaded it.
    UniqueFile decoderHold;
    ImageResource payload;
    if (hooks.WriteResources) {
        const ImageResource decoder = FindImageResource(L"7z_dll", L"FILE");
        decoderHold = WriteHeldFile(settings.DecoderPath, decoder.Data, decoder.Size);
        ReleaseImagePages(decoder.Data, decoder.Size);
        payload = FindImageResource(L"7zFiles", L"FILE");
    }
    shared.UnpackDivisor = 0;
    shared.PlacementDivisor = 0;

    T7zInArchive reader(settings.DecoderPath, sevenzip::CLSID_Format7z);
    reader.SetDecoderLimits(kDecoderThreads, 0);
    int64_t lastPosted = -1;
    reader.SetProgressCallback(nullptr, [&](void*, bool total, uint64_t value) -> HRESULT {
        if (total) {
            shared.UnpackDivisor = static_cast<int32_t>(static_cast<uint32_t>(value));
            return 0;
        }
        const int64_t percentage = UnpackPercentage(value, shared.UnpackDivisor);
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
        reader.OpenFile(settings.ArchivePath);
    CheckWorkVolume(reader, settings);
    reader.SetParallelDecoders(std::min(kMaxDecoders, UsableProcessors()), DecoderMemoryBudget(reader),
                               std::min(kMaxDecoderThreads, UsableProcessors()));

    const std::wstring extractFolder = WithTrailingBackslash(settings.WorkDir) + L"ExtractFile\\";
    // Always a new folder (one made in advance, or a link under its name, is not used). Without
    // it nothing could be placed; going on would end as an empty "success".
    const UniqueFile extractHold = CreateNewFolder(extractFolder);
    if (!extractHold)
        ThrowLastError(FailureBuiltIn::errCreateFolder, {extractFolder});
    // The process plug-in is loaded from there: it is held for that from its write on.
    std::vector<std::wstring> loaded;
    if (!settings.Names.ProcessPlugin.empty())
        loaded.push_back(settings.Names.ProcessPlugin);
    reader.ExtractTo(extractFolder, StagedFileHoldBound(), loaded);

    // The sequence learns from this flag that the copy is partial, even if the cancel is
    // withdrawn before it handles "finished".
    if (shared.Cancelled) {
        shared.WorkerStoppedEarly = true;
        return;
    }
    HeldTree& staged = reader.Extracted();
    // Only the payload's own plug-in is loaded, held while it is.
    const std::wstring plugin = extractFolder + settings.Names.ProcessPlugin;
    if (!settings.Names.ProcessPlugin.empty() && staged.Contains(plugin)) {
        staged.HoldForLoading(plugin);
        StopProductProcesses(plugin, settings.Names);
    } else {
        // No plug-in: the programs the configuration names are closed, or ended.
        std::vector<std::wstring> names = settings.Names.StopProcesses;
        names.push_back(settings.Names.MainExe);
        const std::vector<std::wstring> left = ClosePrograms(FindRunningPrograms(names));
        if (!left.empty()) {
            std::wstring list;
            for (const std::wstring& program : left)
                list += (list.empty() ? L"" : L", ") + program;
            shared.ProgramsNotClosed = true;
            throw SetupError(FailureBuiltIn::errProgramsNotClosed, {list});
        }
    }
    shared.CurrentFile.Set(L"");

    const std::wstring& targetRoot = settings.InstallDir.Text();
    const bool is64BitWindows = Is64BitWindows();
    const uint32_t count = reader.NumberOfItems();
    shared.PlacementDivisor = static_cast<int32_t>(count);

    // The whole placement goes into the plan before its first file, in one durable write.
    if (context.Journal != nullptr) {
        std::vector<std::wstring> targets;
        targets.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            const std::wstring path = reader.ItemPath(index);
            if (!reader.ItemIsFolder(index) && !IsShellExtensionName(ToLower(path)) &&
                staged.Contains(extractFolder + path))
                targets.push_back(targetRoot + path);
        }
        context.Journal->PlanFiles(targets);
    }

    SlimLock placedHoldsLock;
    std::unordered_set<std::wstring> handedOver; // lower-cased sources: an item given twice goes once
    // Declared after everything its jobs use: a failure drops the waiting jobs and ends the
    // running ones before any of that goes.
    WorkQueue placers(kPlacementThreads, kPlacementsAhead);
    std::wstring lastFolder;
    std::shared_ptr<const InheritedFileAccess> folderAccess; // what a file moved into lastFolder gets
    int32_t lastPercent = -1;
    // A line per file: its text is read once, and only when there is a log.
    const bool logging = RunLog::IsOpen();
    const std::wstring placing = logging ? RunLog::Text(SetupLogBuiltIn::logPlacing) : std::wstring();
    for (uint32_t index = 0; index < count && !placers.Failed(); ++index) {
        const std::wstring path = reader.ItemPath(index);
        const std::wstring source = extractFolder + path;
        const std::wstring target = targetRoot + path;
        if (reader.ItemIsFolder(index)) {
            // Never made when empty; one that is there is the product's all the same.
            if (context.Journal != nullptr)
                context.Journal->UsedFolder(target);
            continue;
        }
        // A file that cannot be placed fails the run: its folder, its backup, its copy. The
        // archive lists a folder's files together: a folder made for one is there for the next.
        std::wstring targetFolder = ExtractFilePath(target);
        if (targetFolder != lastFolder) {
            EnsureFolder(targetFolder, context.Journal);
            folderAccess = std::make_shared<const InheritedFileAccess>(targetFolder);
            lastFolder = std::move(targetFolder);
        }
        if (shared.Cancelled) {
            shared.WorkerStoppedEarly = true;
            break;
        }
        const std::wstring itemName = ToLower(path);
        // Every row asks for an existing target: only a name that has a row costs the look.
        if (ChooseSpecialFileRule(itemName, true, is64BitWindows) != nullptr) {
            if (const SpecialFileRule* rule =
                    ChooseSpecialFileRule(itemName, FileExists(target), is64BitWindows))
                HandleSpecialFile(*rule, target, targetRoot, context.Journal);
        }
        shared.CurrentFile.Set(target);
        if (logging)
            RunLog::Line(FormatOne(placing, target));
        // Only what moves the bar is posted: on 20,000 files a post per file costs the window
        // more time than the placement itself.
        const int32_t percent = PlacementPercent(static_cast<LPARAM>(index), static_cast<int32_t>(count));
        if (percent != lastPercent) {
            lastPercent = percent;
            PostMessageW(context.Window, StatusMessage, StatusProgress, static_cast<LPARAM>(index));
        }
        if (hooks.AfterProgressReport)
            hooks.AfterProgressReport(index);
        // An item given twice was placed with the first (its staged file is the last one written).
        if (IsShellExtensionName(itemName) || !staged.Contains(source) ||
            !handedOver.insert(ToLower(source)).second)
            continue;
        const bool runOrLoaded = IsRunOrLoadedFile(itemName, settings);
        // Every file handed over is placed, a cancel notwithstanding: what was reported is done.
        placers.Add([&, path, source, target, runOrLoaded, access = folderAccess] {
            // What the decoder wrote, hashed as it wrote it; the hold (or the check of Take)
            // keeps the staged file at that content.
            const std::optional<FileDigest> digest = staged.WrittenDigest(source);
            ACCESS_MASK heldWith = 0;
            UniqueFile held = staged.Take(source, &heldWith);
            if (!digest)
                throw SetupError(FailureBuiltIn::errNoDigest, {source});
            PlaceStagedFile(source, held.get(), target, access.get(), context.Journal, heldWith);
            if (context.Journal != nullptr)
                context.Journal->Placed(target, *digest);
            held.reset(); // a hold for reading only cannot be opened beside its writer
            if (runOrLoaded) {
                UniqueFile placed = HoldPlacedFile(target, *digest);
                const std::lock_guard<SlimLock> guard(placedHoldsLock);
                context.PlacedHolds[path] = std::move(placed);
            }
        });
    }
    placers.Finish(); // raises the first failure of a placement
    // What the placement emptied goes now; the work directory's deletion finds the rest.
    staged.ReleaseAndRemoveEmptyFolders();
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
        context.Shared.WorkerError.Set(error.Told());
    } catch (const std::exception& error) {
        context.Shared.WorkerError.Set(Sentence{&FailureBuiltIn::errStopped, {FromUtf8(error.what())}});
    } catch (...) {
        context.Shared.WorkerError.Set(Sentence{&FailureBuiltIn::errUnknown, {}});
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
        ThrowLastError(FailureBuiltIn::errStartWorker);
    return thread;
}
