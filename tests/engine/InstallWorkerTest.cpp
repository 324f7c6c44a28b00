#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/InheritedAccess.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "engine/InstallSequence.h"
#include "engine/InstallWorker.h"
#include "engine/SevenZipArchive.h"
#include "journal/InstallJournal.h"

namespace {

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A message-only window that collects what the worker posts.
class ReportWindow {
public:
    ReportWindow()
        : window_(
              CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;
    ~ReportWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }
    // Everything posted so far, in order.
    std::vector<Posted> Take() {
        std::vector<Posted> posted;
        MSG message;
        while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE))
            posted.push_back({message.message, message.wParam, message.lParam});
        return posted;
    }

private:
    HWND window_;
};

size_t CountFinished(const std::vector<Posted>& posted) {
    return std::count_if(posted.begin(), posted.end(), [](const Posted& p) {
        return p.message == StatusMessage && p.wParam == StatusFinished;
    });
}
std::vector<LPARAM> ProgressIndices(const std::vector<Posted>& posted) {
    std::vector<LPARAM> indices;
    for (const Posted& p : posted)
        if (p.message == StatusMessage && p.wParam == StatusProgress)
            indices.push_back(p.lParam);
    return indices;
}
std::vector<int> UnpackPercentages(const std::vector<Posted>& posted) {
    std::vector<int> values;
    for (const Posted& p : posted)
        if (p.message == UnpackProgressMessage)
            values.push_back(static_cast<int>(p.wParam));
    return values;
}

// A run's state in a fresh work directory and installation folder below one test folder.
struct WorkerRun {
    TempFolder folder;
    RunSettings settings;
    WorkerShared shared;
    ReportWindow window;
    WorkerRun() {
        settings.WorkDir = folder / L"work\\";
        ForceDirectories(settings.WorkDir);
        settings.ArchivePath = settings.WorkDir + L"Tmp.rar";
        settings.DecoderPath = settings.WorkDir + L"7z.dll";
        settings.InstallDir = TestInstallFolder(folder / L"Product\\");
    }
    // With the given archive and library already on disk instead of the program's resources.
    std::vector<Posted> RunOn(const std::wstring& archive, const std::wstring& library = SevenZipLibrary(),
                              InstallJournal* journal = nullptr,
                              std::function<void(uint32_t)> afterReport = {}) {
        settings.ArchivePath = archive;
        settings.DecoderPath = library;
        InstallWorkerContext context{settings, shared, window.Handle(), journal};
        InstallWorkerHooks hooks;
        hooks.WriteResources = false;
        hooks.AfterProgressReport = std::move(afterReport);
        RunInstallWorker(context, hooks);
        return window.Take();
    }
    std::wstring Extracted() const { return settings.WorkDir + L"ExtractFile\\"; }
};

// The worker's failure in the built-in words, or empty.
std::wstring FailureOf(const WorkerRun& run) {
    const std::optional<Sentence> failure = run.shared.WorkerError.Get();
    return failure ? failure->In() : L"";
}

std::vector<std::pair<std::wstring, std::string>>
Without(std::vector<std::pair<std::wstring, std::string>> tree, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names)
        tree.erase(std::remove_if(tree.begin(), tree.end(), [&](auto& e) { return e.first == name; }),
                   tree.end());
    return tree;
}

} // namespace

TEST(UnpackPercentage, SixtyFourBitArithmetic) {
    const struct {
        uint64_t value;
        int32_t divisor;
        int64_t percentage;
    } cases[] = {
        {0, 0, 0},
        {123456, 0, 0}, // a byte total of 0
        {0, 100, 0},
        {50, 100, 10},
        {99, 100, 19},
        {100, 100, 20},
        {uint64_t{3} << 40, 1 << 30, 61440}, // value x 20 needs 64 bits
        {uint64_t{1} << 31, INT32_MIN, -20}, // a total from 2^31 on reads as negative
        {207618048, 207618048, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnpackPercentage(c.value, c.divisor), c.percentage) << c.value << " / " << c.divisor;
}

// The whole job on its own thread, with the sample payload and 7-Zip's library taken from
// this program's resources as the setup program carries them.
TEST(InstallWorker, PlacesTheSamplePayloadFromTheResources) {
    WorkerRun run;
    InstallWorkerContext context{run.settings, run.shared, run.window.Handle(), nullptr};
    UniqueHandle thread = StartInstallWorker(context);
    ASSERT_TRUE(thread);
    std::vector<Posted> posted;
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
        posted.push_back({message.message, message.wParam, message.lParam});
        if (message.message == StatusMessage && message.wParam == StatusFinished)
            break;
    }
    EXPECT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(run.window.Take().empty()) << "nothing after finished";
    EXPECT_FALSE(run.shared.WorkerStoppedEarly);
    EXPECT_EQ(FailureOf(run), L"");
    // The decoder written out byte for byte; the archive read in place from the image.
    EXPECT_EQ(ReadBytes(run.settings.DecoderPath), ReadBytes(SevenZipLibrary()));
    EXPECT_FALSE(FileExists(run.settings.ArchivePath));

    // Everything of the payload but the four shell extensions, byte for byte; on one volume
    // the placed files were moved out of the staging folder, where only those four are left and
    // the process plug-in, which was loaded from there and so held for reading and copied.
    const auto payload = Tree(BinaryPath(L"sample\\payload\\"));
    EXPECT_EQ(Tree(run.settings.InstallDir.Text()),
              Without(payload, {L"fernodat.dll", L"fernodat64.dll", L"fernovid.dll", L"fernovid64.dll"}));
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"Tonvia.exe"), ReadBytes(SampleProgram(L"Tonvia.exe")));
    std::vector<std::wstring> staged;
    for (const auto& [name, bytes] : Tree(run.Extracted()))
        if (name.back() != L'\\')
            staged.push_back(ToLower(name));
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, (std::vector<std::wstring>{L"fernodat.dll", L"fernodat64.dll", L"fernovid.dll",
                                                 L"fernovid64.dll", L"istask.dll"}));

    T7zInArchive reader(run.settings.DecoderPath, sevenzip::CLSID_Format7z);
    reader.OpenFile(BinaryPath(L"sample\\payload.7z"));
    std::vector<LPARAM> files;
    for (uint32_t i = 0; i < reader.NumberOfItems(); ++i)
        if (!reader.ItemIsFolder(i))
            files.push_back(i);
    EXPECT_EQ(ProgressIndices(posted), files);
    EXPECT_EQ(run.shared.PlacementDivisor.load(), static_cast<int32_t>(reader.NumberOfItems()));
    EXPECT_EQ(run.shared.CurrentFile.Get(),
              run.settings.InstallDir + reader.ItemPath(static_cast<uint32_t>(files.back())));

    const std::vector<int> unpack = UnpackPercentages(posted);
    ASSERT_FALSE(unpack.empty());
    EXPECT_TRUE(std::is_sorted(unpack.begin(), unpack.end()));
    EXPECT_EQ(unpack.back(), 20);
    EXPECT_EQ(std::adjacent_find(unpack.begin(), unpack.end()), unpack.end()) << "only changes are posted";
    // Unpacking precedes placement; "finished" is the last post.
    EXPECT_EQ(posted.front().message, UnpackProgressMessage);
    EXPECT_EQ(CountFinished(posted), 1u);
    EXPECT_EQ(posted.back().message, StatusMessage);
    EXPECT_EQ(posted.back().wParam, StatusFinished);
}

TEST(InstallWorker, RootServiceIsSpecialNestedOneIsOrdinary) {
    WorkerRun run;
    ForceDirectories(run.settings.InstallDir + L"bin\\");
    WriteBytes(run.settings.InstallDir + L"service.exe", "old root service");
    WriteBytes(run.settings.InstallDir + L"bin\\service.exe", "old nested service");
    const auto posted = run.RunOn(TestArchive(L"mixed.7z"));
    EXPECT_EQ(FailureOf(run), L"");
    EXPECT_EQ(CountFinished(posted), 1u);
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"service.exe"), "new root service");
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"bin\\service.exe"), "new nested service");
    EXPECT_FALSE(FileExists(run.settings.InstallDir + L"service_0.exe"));
    EXPECT_FALSE(FileExists(run.settings.InstallDir + L"bin\\service_0.exe"));
    EXPECT_TRUE(FileExists(run.settings.InstallDir + L"empty.dat"));
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"数据\\文件 一.txt"), "中文内容");
    EXPECT_FALSE(DirectoryExists(run.settings.InstallDir + L"hollow"))
        << "an empty folder item is not created";
}

TEST(InstallWorker, FoldersOnlyArchiveReportsNothingButFinished) {
    WorkerRun run;
    ForceDirectories(run.settings.InstallDir.Text());
    const auto posted = run.RunOn(TestArchive(L"folders.7z"));
    EXPECT_EQ(FailureOf(run), L"");
    // A byte total of 0: every unpacking percentage is 0.
    for (int value : UnpackPercentages(posted))
        EXPECT_EQ(value, 0);
    EXPECT_TRUE(ProgressIndices(posted).empty());
    ASSERT_EQ(CountFinished(posted), 1u);
    EXPECT_EQ(posted.back().wParam, StatusFinished);
    EXPECT_TRUE(Tree(run.settings.InstallDir.Text()).empty());
}

// 300 files in 8 solid blocks, unpacked by several decoders: every file placed, the unpacking
// percentage rising to 20, and a placement report only where the bar moves (at most one per
// percent), the first file's always.
TEST(InstallWorker, PlacesABlockedPayloadReportingOnlyWhereTheBarMoves) {
    WorkerRun run;
    const auto posted = run.RunOn(TestArchive(L"blocks.7z"));
    EXPECT_EQ(FailureOf(run), L"");
    EXPECT_EQ(Tree(run.settings.InstallDir.Text()).size(), 306u);
    const std::vector<int> unpack = UnpackPercentages(posted);
    EXPECT_TRUE(std::is_sorted(unpack.begin(), unpack.end()));
    ASSERT_FALSE(unpack.empty());
    EXPECT_EQ(unpack.back(), 20);
    const std::vector<LPARAM> indices = ProgressIndices(posted);
    ASSERT_FALSE(indices.empty());
    EXPECT_LE(indices.size(), 80u);
    EXPECT_GE(indices.size(), 70u);
    const int32_t items = run.shared.PlacementDivisor.load();
    EXPECT_EQ(indices.front(), items - 300) << "the archive lists its 6 folders first";
    for (size_t i = 1; i < indices.size(); ++i)
        EXPECT_LT(PlacementPercent(indices[i - 1], items), PlacementPercent(indices[i], items));
}

// The files are placed by several threads: one that cannot be placed fails the run naming it,
// the others stop (the files far behind it are never placed), and the rollback takes back
// whichever files the threads had placed.
TEST(InstallWorker, AFileThatCannotBePlacedStopsThePlacementAndIsUndone) {
    WorkerRun run;
    const std::wstring root = run.settings.InstallDir.Text();
    ASSERT_TRUE(ForceDirectories(root + L"part3\\item150.txt\\"));
    const auto before = Tree(root);
    InstallJournal journal(run.settings.WorkDir + L"Backup\\");
    journal.BeginInstall(run.settings.InstallDir);
    run.RunOn(TestArchive(L"blocks.7z"), SevenZipLibrary(), &journal);
    const std::optional<Sentence> error = run.shared.WorkerError.Get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Key, &FailureBuiltIn::errFolderInTheWay) << ToUtf8(error->In());
    EXPECT_TRUE(EndsWith(error->Parts.at(0), L"item150.txt")) << ToUtf8(error->In());
    EXPECT_TRUE(FileExists(root + L"part0\\item000.txt")) << "placed before the failure";
    EXPECT_FALSE(DirectoryExists(root + L"part5")) << "placed long after it";
    journal.RollBack();
    EXPECT_EQ(Tree(root), before);
}

TEST(InstallWorker, FileWithoutFolderItemsGetsItsParents) {
    WorkerRun run;
    run.RunOn(TestArchive(L"orphan.7z"));
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"x\\y\\z.txt"), "no folder items");
}

TEST(InstallWorker, ReaderFailuresAreRecordedAndNothingIsPlaced) {
    TempFolder scratch;
    const std::wstring text = scratch / L"text.dll";
    WriteBytes(text, "no library");
    const struct {
        const char* name;
        std::wstring archive;
        std::wstring library;
        const TextKey* failure;
    } cases[] = {
        {"flipped byte", TestArchive(L"flipped.7z"), SevenZipLibrary(), &FailureBuiltIn::errDamagedItems},
        {"truncated", TestArchive(L"truncated.7z"), SevenZipLibrary(), &FailureBuiltIn::errOpenArchive},
        {"random bytes", TestArchive(L"random.7z"), SevenZipLibrary(), &FailureBuiltIn::errOpenArchive},
        {"library missing", TestArchive(L"mixed.7z"), scratch / L"none.dll", &FailureBuiltIn::errLoadLibrary},
        {"library not loadable", TestArchive(L"mixed.7z"), text, &FailureBuiltIn::errLoadLibrary},
        {"library not 7-Zip's", TestArchive(L"mixed.7z"), SampleProgram(L"ISTask.DLL"),
         &FailureBuiltIn::errNot7zLibrary},
    };
    for (const auto& c : cases) {
        WorkerRun run;
        ForceDirectories(run.settings.InstallDir.Text());
        const auto posted = run.RunOn(c.archive, c.library);
        const std::optional<Sentence> error = run.shared.WorkerError.Get();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->Key, c.failure) << c.name << ": " << ToUtf8(error->In());
        EXPECT_TRUE(ProgressIndices(posted).empty()) << c.name;
        EXPECT_TRUE(Tree(run.settings.InstallDir.Text()).empty()) << c.name;
        ASSERT_FALSE(posted.empty()) << c.name;
        EXPECT_EQ(CountFinished(posted), 1u) << c.name;
        EXPECT_EQ(posted.back().wParam, StatusFinished) << c.name;
    }
}

TEST(InstallWorker, ExtractionFolderThatCannotBeMadeIsAnError) {
    WorkerRun run;
    WriteBytes(run.Extracted().substr(0, run.Extracted().size() - 1), "a file in the way");
    const auto posted = run.RunOn(TestArchive(L"mixed.7z"));
    const std::optional<Sentence> error = run.shared.WorkerError.Get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Key, &FailureBuiltIn::errCreateFolder) << ToUtf8(error->In());
    EXPECT_TRUE(ProgressIndices(posted).empty());
    EXPECT_EQ(CountFinished(posted), 1u);
}

TEST(InstallWorker, TargetFolderThatCannotBeMadeFailsNamingWhatIsInTheWay) {
    WorkerRun run;
    ForceDirectories(run.settings.InstallDir.Text());
    WriteBytes(run.settings.InstallDir + L"bin", "a file where the folder belongs");
    const auto posted = run.RunOn(TestArchive(L"mixed.7z"));
    const std::optional<Sentence> error = run.shared.WorkerError.Get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Key, &FailureBuiltIn::errFileInTheWay) << ToUtf8(error->In());
    EXPECT_EQ(error->Parts.at(1), run.settings.InstallDir + L"bin") << ToUtf8(error->In());
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"bin"), "a file where the folder belongs");
    EXPECT_FALSE(FileExists(run.settings.InstallDir + L"deep\\er\\still\\leaf.txt")) << "nothing after it";
    EXPECT_EQ(CountFinished(posted), 1u);
}

TEST(InstallWorker, CancelDuringUnpackingPlacesNothingAndStopsNothing) {
    WorkerRun run;
    SampleRecord record(run.folder);
    RunningProgram tonvia(SampleProgram(L"Tonvia.exe"));
    ASSERT_TRUE(tonvia.Running());
    // Read only after the unpacking: set before it is the same as set during it.
    run.shared.Cancelled = true;
    InstallWorkerContext context{run.settings, run.shared, run.window.Handle(), nullptr};
    RunInstallWorker(context);
    const auto posted = run.window.Take();
    EXPECT_EQ(FailureOf(run), L"");
    EXPECT_TRUE(FileExists(run.Extracted() + L"ISTask.DLL")) << "the unpacking ran to its end";
    EXPECT_FALSE(DirectoryExists(run.settings.InstallDir.Text()));
    EXPECT_TRUE(tonvia.Running());
    EXPECT_EQ(record.Count(L"ISTask.DLL\tKillTask Tonvia.exe"), 0u);
    EXPECT_TRUE(ProgressIndices(posted).empty());
    EXPECT_TRUE(run.shared.WorkerStoppedEarly) << "the sequence must know the copy is partial";
    ASSERT_EQ(CountFinished(posted), 1u);
    EXPECT_EQ(posted.back().wParam, StatusFinished);
}

TEST(InstallWorker, CancelDuringPlacementLeavesTheNextFileUncopied) {
    WorkerRun run;
    // mixed.7z's files in order: empty.dat, Service.exe, bin\service.exe, ...
    const auto posted = run.RunOn(TestArchive(L"mixed.7z"), SevenZipLibrary(), nullptr, [&](uint32_t index) {
        if (index == 8) // Service.exe reported: it is still copied; the next one is not
            run.shared.Cancelled = true;
    });
    EXPECT_EQ(ProgressIndices(posted), (std::vector<LPARAM>{7, 8}));
    EXPECT_TRUE(FileExists(run.settings.InstallDir + L"empty.dat"));
    EXPECT_TRUE(FileExists(run.settings.InstallDir + L"Service.exe"));
    EXPECT_TRUE(DirectoryExists(run.settings.InstallDir + L"bin")) << "its folder is made before the check";
    EXPECT_FALSE(FileExists(run.settings.InstallDir + L"bin\\service.exe"));
    EXPECT_FALSE(DirectoryExists(run.settings.InstallDir + L"deep"));
    EXPECT_TRUE(run.shared.WorkerStoppedEarly);
    EXPECT_EQ(CountFinished(posted), 1u);
    EXPECT_EQ(posted.back().wParam, StatusFinished);
}

// Over an older installation with unrelated files: whatever stage the run reached, the
// rollback gives back the folder byte for byte, including the special files cleared away.
TEST(InstallJournal, RollBackRestoresTheFolderAsItWas) {
    for (int cancelAt : {-1, 3, 1000}) {
        WorkerRun run;
        const std::wstring root = run.settings.InstallDir.Text();
        const std::wstring shellExtension = Is64BitWindows() ? L"fernodat64.dll" : L"fernodat.dll";
        ForceDirectories(root + L"Lang\\");
        ForceDirectories(root + L"Docs\\mine\\");
        WriteBytes(root + L"Tonvia.exe", "old main executable");
        WriteBytes(root + L"setting.ini", "[old]\r\nkey=1\r\n");
        WriteBytes(root + L"service.exe", "old service");
        WriteBytes(root + L"Lang\\english.ini", "old language");
        WriteBytes(root + L"Docs\\mine\\notes.txt", "the user's own notes");
        WriteBytes(root + L"unrelated.dat", std::string("\0\1\2binary", 9));
        WriteBytes(root + L"Fernodat_0.dll", "leftover of an earlier run");
        ASSERT_TRUE(CopyFileW(SampleProgram(shellExtension).c_str(), (root + shellExtension).c_str(), FALSE));
        WriteBytes(root + L"readonly.txt", "kept read-only");
        SetFileAttributesW((root + L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        const auto before = Tree(root);

        InstallJournal journal(run.settings.WorkDir + L"Backup\\");
        journal.BeginInstall(TestInstallFolder(root));
        std::vector<LPARAM> reported;
        {
            UniqueModule held(LoadLibraryW((root + shellExtension).c_str())); // as the shell holds it
            SampleRecord record(run.folder);
            run.shared.Cancelled = cancelAt == -1; // -1: during the unpacking
            InstallWorkerContext context{run.settings, run.shared, run.window.Handle(), &journal};
            InstallWorkerHooks hooks;
            hooks.AfterProgressReport = [&](uint32_t index) {
                if (static_cast<int>(reported.size()) == cancelAt)
                    run.shared.Cancelled = true;
                reported.push_back(index);
            };
            RunInstallWorker(context, hooks);
            EXPECT_EQ(FailureOf(run), L"");
            if (cancelAt == 1000) {
                EXPECT_EQ(ReadBytes(root + L"Tonvia.exe"), ReadBytes(SampleProgram(L"Tonvia.exe")));
            }
            if (cancelAt == -1) {
                EXPECT_TRUE(reported.empty());
            }
        }
        journal.RollBack();
        ForgetPendingRenamesBelow(run.folder.Path());
        SetFileAttributesW((root + L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        const auto after = Tree(root);
        EXPECT_EQ(after, before) << "cancel at " << cancelAt;
        EXPECT_FALSE(DirectoryExists(run.settings.WorkDir + L"Backup")) << "cancel at " << cancelAt;
        SetFileAttributesW((root + L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(InstallJournal, FolderMadeByTheRunGoesWithItsNewParents) {
    WorkerRun run;
    run.settings.InstallDir = TestInstallFolder(run.folder / L"Vendor\\Product\\");
    InstallJournal journal(run.settings.WorkDir + L"Backup\\");
    journal.BeginInstall(run.settings.InstallDir);
    ASSERT_TRUE(journal.CreateFolders(run.settings.InstallDir.Text()));
    run.RunOn(TestArchive(L"mixed.7z"), SevenZipLibrary(), &journal);
    ASSERT_TRUE(FileExists(run.settings.InstallDir + L"Service.exe"));
    WriteBytes(run.settings.InstallDir + L"written later.log", "by a later step");
    journal.RollBack();
    EXPECT_FALSE(DirectoryExists(run.folder / L"Vendor"));
}

TEST(InstallJournal, DiscardKeepsTheInstallationAndDropsTheBackups) {
    WorkerRun run;
    ForceDirectories(run.settings.InstallDir.Text());
    WriteBytes(run.settings.InstallDir + L"Service.exe", "old");
    InstallJournal journal(run.settings.WorkDir + L"Backup\\");
    journal.BeginInstall(run.settings.InstallDir);
    run.RunOn(TestArchive(L"mixed.7z"), SevenZipLibrary(), &journal);
    EXPECT_NE(journal.BackupOf(run.settings.InstallDir + L"Service.exe"), L"");
    journal.Discard();
    EXPECT_FALSE(DirectoryExists(run.settings.WorkDir + L"Backup"));
    EXPECT_EQ(ReadBytes(run.settings.InstallDir + L"Service.exe"), "new root service");
}

namespace {

// Writes `bytes` as a file of `tree`, held as the unpacking holds it.
void StageFile(HeldTree& tree, const std::wstring& path, const std::string& bytes) {
    {
        const HANDLE writer = tree.NewFile(path);
        DWORD done = 0;
        WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    }
    tree.HoldFile(path);
}

} // namespace

// One staged file and what stands at its target (a plain or read-only file, one held open, a
// library loaded without an open handle), placed by its path or through its hold (then moved);
// after a rollback the very old file is back (moved aside or into the backups, not copied back).
// A loaded library goes aside: moved into the backups it could not be deleted with them.
TEST(PlaceStagedFile, OneFileOverWhatHoldsItsTargetIsRecordedAndUndone) {
    enum class Old { Plain, ReadOnly, LoadedLibrary };
    struct Case {
        const char* name;
        Old old;
        DWORD share;     // how another holder has the old file open; ~0u: not held
        bool placed;     // the new file is in place afterwards
        bool movedAside; // the old one went to "<target>.~0", marked for deletion at restart
    };
    const Case cases[] = {
        {"free target: replaced", Old::Plain, ~0u, true, false},
        {"read-only target: replaced", Old::ReadOnly, ~0u, true, false},
        {"held as a running program holds it: moved aside, then placed", Old::Plain,
         FILE_SHARE_READ | FILE_SHARE_DELETE, true, true},
        {"loaded as a library, no handle open: moved aside, then placed", Old::LoadedLibrary, ~0u, true,
         true},
        {"held without sharing: no backup, nothing touched, a failure", Old::Plain, 0, false, false},
    };
    for (const Case& c : cases) {
        for (const bool throughHold : {false, true}) {
            SCOPED_TRACE(c.name + std::string(throughHold ? ", through the hold" : ", by path"));
            TempFolder folder;
            const std::wstring target = folder / L"Tonvia.exe";
            const std::wstring staged = folder / L"ExtractFile\\staged.exe";
            if (c.old == Old::LoadedLibrary)
                ASSERT_TRUE(
                    CopyFileW(BinaryPath(L"tests\\engine\\HalfLibrary.dll").c_str(), target.c_str(), FALSE));
            else
                WriteBytes(target, "old program");
            if (c.old == Old::ReadOnly)
                SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
            const std::string oldBytes = ReadBytes(target);
            const auto identity = [&] {
                const UniqueFile file(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
                BY_HANDLE_FILE_INFORMATION info{};
                GetFileInformationByHandle(file.get(), &info);
                return std::make_pair(info.nFileIndexHigh, info.nFileIndexLow);
            };
            const auto oldFile = identity();
            HeldTree tree(folder / L"ExtractFile\\");
            StageFile(tree, staged, "new program");
            InstallJournal journal(folder / L"Backup\\");
            {
                UniqueFile held;
                const UniqueModule loaded(c.old == Old::LoadedLibrary ? LoadLibraryW(target.c_str())
                                                                      : nullptr);
                if (c.old == Old::LoadedLibrary) {
                    ASSERT_TRUE(loaded) << GetLastError();
                }
                if (c.share != ~0u)
                    held.reset(CreateFileW(target.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0,
                                           nullptr));
                UniqueFile hold = throughHold ? tree.Take(staged) : UniqueFile();
                if (!throughHold)
                    tree.Release();
                if (c.placed) {
                    EXPECT_NO_THROW(PlaceStagedFile(staged, hold.get(), target, nullptr, &journal));
                    EXPECT_EQ(FileExists(staged), !throughHold) << "moved through the hold, else copied";
                } else {
                    try {
                        PlaceStagedFile(staged, hold.get(), target, nullptr, &journal);
                        ADD_FAILURE() << "no failure";
                    } catch (const SetupError& error) {
                        EXPECT_NE(error.Message().find(target), std::wstring::npos)
                            << ToUtf8(error.Message());
                    }
                }
                EXPECT_EQ(FileExists(InUseAsideName(target, 0)), c.movedAside);
                EXPECT_EQ(PendingDeletionOf(InUseAsideName(target, 0)), c.movedAside);
            }
            EXPECT_EQ(ReadBytes(target), c.placed ? "new program" : oldBytes);
            EXPECT_TRUE(journal.RollBack().Complete);
            EXPECT_EQ(ReadBytes(target), oldBytes);
            EXPECT_TRUE(identity() == oldFile) << "the old file itself";
            EXPECT_FALSE(FileExists(InUseAsideName(target, 0)));
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
            ForgetPendingRenamesBelow(folder.Path());
        }
    }
}

// A file moved into the installation folder takes that folder's inherited access, not the
// private work directory's it was made with (read back where the platform keeps descriptors).
TEST(PlaceStagedFile, AMovedFileTakesItsNewFoldersAccess) {
    TempFolder folder;
    const std::wstring installDir = folder / L"Tonvia\\";
    PSECURITY_DESCRIPTOR given = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OI;0x1200a9;;;WD)", SDDL_REVISION_1, &given, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), given, FALSE};
    ASSERT_TRUE(CreateDirectoryW(installDir.c_str(), &attributes));
    LocalFree(given);
    const std::wstring work = folder / L"work";
    ASSERT_TRUE(CreateNewFolder(work, ProtectedDescriptor().get()));
    HeldTree tree(work + L"\\ExtractFile\\");
    const std::wstring staged = work + L"\\ExtractFile\\Tonvia.exe";
    StageFile(tree, staged, "new program");
    const InheritedFileAccess access(installDir);
    {
        const UniqueFile hold = tree.Take(staged);
        PlaceStagedFile(staged, hold.get(), installDir + L"Tonvia.exe", &access, nullptr);
    }
    EXPECT_FALSE(FileExists(staged));
    EXPECT_EQ(ReadBytes(installDir + L"Tonvia.exe"), "new program");
    if (!KeepsDescriptors(folder.Path())) {
        std::printf("this platform does not keep security descriptors: the access is not read back\n");
        return;
    }
    PSECURITY_DESCRIPTOR placed = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW((installDir + L"Tonvia.exe").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &placed),
              static_cast<DWORD>(ERROR_SUCCESS));
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(placed, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
    EXPECT_EQ(std::wstring(text), L"D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;WD)");
    LocalFree(text);
    LocalFree(placed);
}
