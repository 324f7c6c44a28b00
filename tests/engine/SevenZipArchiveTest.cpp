/*
 * Runs T7zInArchive with a 7z library on prepared archives and compares the listed items, the
 * unpacked folder tree, the progress reports and the error texts with what is expected. A test
 * creates a reader, sets decoder limits and the progress callback where it needs them, opens an
 * archive and extracts it; the planned decoder and thread counts are read between opening and
 * extracting. Failures pass through one helper that turns them into English text, so whole
 * messages can be compared. Further tests cover checking of written files when they are taken, the
 * output stream on its own, unloading of the library and the check of item paths.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <optional>

#include "EngineTestSupport.h"
#include "LogLines.h"
#include "base/Error.h"
#include "base/Sha256.h"
#include "base/Unique.h"
#include "config/LangTexts.h"
#include "engine/SevenZipArchive.h"
#include "engine/SevenZipStreams.h"

using sevenzip::CLSID_Format7z;

namespace {

// Handed to SetupError::MessageIn as a function, so the messages expected in these tests depend on
// the wording in the Install section of Lang-en.ini.
std::wstring EnglishText(const TextKey& key) {
    return LogTextIn(L"resources\\Lang-en.ini", LangSection::Install, key);
}

// The failure as the English text set tells it: the reader's own texts stand there word for word.
std::wstring ErrorOf(const std::function<void()>& action) {
    // Only SetupError is turned into text. An exception of another type passes through and fails
    // the calling test.
    try {
        action();
    } catch (const SetupError& error) {
        return error.MessageIn(&EnglishText);
    }
    // Marks a run that did not throw, so a test that expects a failure cannot mistake success for
    // an empty message.
    return L"(no error)";
}

struct Item {
    std::wstring Path;
    bool Folder;
    // Lets the test library compare whole vectors of items, where path, folder flag and position
    // must all agree.
    bool operator==(const Item&) const = default;
};

// Keeps the archive's index order, so the expected lists also pin the order in which the reader
// numbers its items.
std::vector<Item> Items(const T7zInArchive& reader) {
    std::vector<Item> items;
    for (uint32_t i = 0; i < reader.NumberOfItems(); ++i)
        items.push_back({reader.ItemPath(i), reader.ItemIsFolder(i)});
    return items;
}

} // namespace

TEST(SevenZipReader, ListsAndExtractsTheMixedArchive) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    std::vector<std::pair<bool, uint64_t>> reports;
    // The sender is the pointer given as the first argument of SetProgressCallback. With total
    // true the value is the size of the whole job, otherwise the amount done so far.
    reader.SetProgressCallback(nullptr, [&](void* sender, bool total, uint64_t value) -> HRESULT {
        EXPECT_EQ(sender, nullptr);
        reports.emplace_back(total, value);
        return 0;
    });
    reader.OpenFile(TestArchive(L"mixed.7z"));

    // Seven folders and six files, 13 items in all. Service.exe and bin\service.exe differ only in
    // folder and case, so a mix-up of the two would show in the contents.
    const std::vector<Item> expected = {
        {L"bin", true},
        {L"deep", true},
        {L"deep\\er", true},
        {L"deep\\er\\still", true},
        {L"hollow", true},
        {L"Ünïcødé", true},
        {L"数据", true},
        {L"empty.dat", false},
        {L"Service.exe", false},
        {L"bin\\service.exe", false},
        {L"deep\\er\\still\\leaf.txt", false},
        {L"Ünïcødé\\naïve.txt", false},
        {L"数据\\文件 一.txt", false},
    };
    EXPECT_EQ(Items(reader), expected);

    // The old content is longer than the 16 bytes that replace it, so a file reopened without
    // being cut to zero length would keep a tail and fail the comparison.
    WriteBytes(folder / L"Service.exe", "an older file to be replaced by a longer one");
    reader.ExtractTo(folder.Path());
    const auto tree = Tree(folder.Path());
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"Service.exe", "new root service"},
        {L"bin\\", ""},
        {L"bin\\service.exe", "new nested service"},
        {L"deep\\", ""},
        {L"deep\\er\\", ""},
        {L"deep\\er\\still\\", ""},
        {L"deep\\er\\still\\leaf.txt",
         [] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += "leaf";
             return s;
         }()},
        {L"empty.dat", ""},
        {L"Ünïcødé\\", ""},
        {L"Ünïcødé\\naïve.txt", "accented"},
        {L"数据\\", ""},
        {L"数据\\文件 一.txt", "中文内容"},
    };
    // Folder items produce nothing: "hollow" is not made.
    EXPECT_EQ(tree, files);

    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.front().first);
    // The unpacked bytes of all files: 16 + 18 + 4000 + 8 + 12 = 4054, where the Chinese text
    // counts 12 because its four characters take three bytes each in UTF-8.
    EXPECT_EQ(reports.front().second, 4054u);
    // The total comes exactly once, ahead of the amounts done, and the last report must reach it.
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](auto& r) { return r.first; }), 1);
    EXPECT_EQ(reports.back(), std::make_pair(false, uint64_t{4054}));
}

TEST(SevenZipReader, FoldersOnlyArchiveWritesNothing) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.OpenFile(TestArchive(L"folders.7z"));
    // Stops here on a wrong count, because with no items the loop would check nothing and still
    // pass.
    ASSERT_EQ(reader.NumberOfItems(), 6u);
    for (uint32_t i = 0; i < reader.NumberOfItems(); ++i)
        EXPECT_TRUE(reader.ItemIsFolder(i)) << ToUtf8(reader.ItemPath(i));
    reader.ExtractTo(folder.Path());
    EXPECT_TRUE(Tree(folder.Path()).empty());
}

TEST(SevenZipReader, FileWhoseFoldersAreNoItemsGetsItsParents) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.OpenFile(TestArchive(L"orphan.7z"));
    EXPECT_EQ(Items(reader), (std::vector<Item>{{L"top.txt", false}, {L"x\\y\\z.txt", false}}));
    // The folder "out" does not exist yet, so extraction has to make it as well as x and x\y, none
    // of which the archive lists.
    reader.ExtractTo(folder / L"out");
    EXPECT_EQ(ReadBytes(folder / L"out\\x\\y\\z.txt"), "no folder items");
}

// The handler takes the decoder's limits by name; a wrong interface id, name, type or method
// slot would be refused, raised or crash here, not only cost memory in the benchmark.
TEST(SevenZipReader, DecoderLimitsAreTakenAndTheFilesComeOutTheSame) {
    // Pairs of thread count and memory in bytes: 1 with 0, 2 with 64 MiB, and 0 with 1 GiB, so a
    // zero is tried in either place.
    for (const auto& [threads, memory] :
         {std::pair<uint32_t, uint64_t>{1, 0}, {2, 64u << 20}, {0, 1u << 30}}) {
        SCOPED_TRACE(threads);
        TempFolder folder;
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        // Set before OpenFile, and the result is checked because a refusal is reported by the
        // return value.
        EXPECT_TRUE(reader.SetDecoderLimits(threads, memory));
        reader.OpenFile(TestArchive(L"mixed.7z"));
        reader.ExtractTo(folder.Path());
        EXPECT_EQ(ReadBytes(folder / L"数据\\文件 一.txt"), "中文内容");
        EXPECT_EQ(ReadBytes(folder / L"bin\\service.exe"), "new nested service");
    }
}

// Unheld files are checked against the archive's CRCs when taken: every one of a whole archive
// passes, and one changed in place (its size and write time kept) does not.
// The blocks archive's 8 blocks shared by several decoders: the same files as one decoder
// writes, all held, the progress one rising sum; within the memory budget fewer decoders.
TEST(SevenZipReader, SeveralDecodersShareTheSolidBlocks) {
    TempFolder folder;
    // Unpacks into its own subfolder and returns the planned number of decoders. Pass null for
    // done when the progress does not matter.
    const auto extract = [&](const std::wstring& name, uint32_t decoders, uint64_t budget,
                             std::vector<uint64_t>* done) {
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        reader.SetDecoderLimits(1, 0);
        reader.SetParallelDecoders(decoders, budget);
        uint64_t total = 0;
        reader.SetProgressCallback(nullptr, [&](void*, bool isTotal, uint64_t value) -> HRESULT {
            if (isTotal)
                total = value;
            else if (done != nullptr)
                done->push_back(value);
            return 0;
        });
        reader.OpenFile(TestArchive(L"blocks.7z"));
        // Asked only after OpenFile, because the plan depends on the blocks of the archive as well
        // as on the limits.
        const uint32_t planned = reader.PlannedDecoders();
        reader.ExtractTo(folder / name);
        EXPECT_EQ(reader.Extracted().HeldFileCount(), 300u);
        // The last amount reported must equal the announced total, even when several decoders add
        // to it.
        if (done != nullptr && !done->empty()) {
            EXPECT_EQ(done->back(), total);
        }
        return planned;
    };
    std::vector<uint64_t> done;
    // A single decoder makes the reference tree that the parallel runs are compared with.
    EXPECT_EQ(extract(L"one", 1, 0, nullptr), 1u);
    EXPECT_EQ(extract(L"three", 3, 0, &done), 3u);
    // Equal neighbours are allowed; a step backwards would mean that decoders report their own
    // amounts instead of the shared sum.
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(Tree(folder / L"three"), Tree(folder / L"one"));
    // Guards the comparison above, which two equally incomplete trees would also pass.
    EXPECT_EQ(Tree(folder / L"one").size(), 306u) << "300 files in 6 folders";
    // Each block holds about 100 KB: a budget for two decoders' windows and buffers.
    EXPECT_EQ(extract(L"budget", 8, 9u << 20, nullptr), 2u);
    EXPECT_EQ(extract(L"tight", 8, 1u << 20, nullptr), 1u) << "at least one";
    EXPECT_EQ(Tree(folder / L"budget"), Tree(folder / L"one"));
}

namespace {

// The threads of this process now.
size_t ThreadCount() {
    // A thread snapshot covers the whole system and ignores the process id argument, so the loop
    // has to filter by owner.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    // Thread32First fails unless the structure size is filled in first.
    entry.dwSize = sizeof(entry);
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    return count;
}

} // namespace

// One tree of 3 MiB in each layout a payload may come in (make_test_archives.py), unpacked as
// the worker asks for it: each layout gets the decoders and the library's threads it allows
// within the budget, the threads really run, and every layout gives the same files.
TEST(SevenZipReader, EachArchiveLayoutGetsTheDecodersAndThreadsItAllows) {
    // Archive, Budget and Threads are the input of a run; Decoders and ThreadsEach are the plan
    // expected from it.
    struct Layout {
        const wchar_t* Archive;
        uint64_t Budget;
        uint32_t Threads; // in all; 0: one per decoder
        uint32_t Decoders;
        uint32_t ThreadsEach;
    };
    // For the chunked archive at about 3 MiB a thread, 64 MiB would allow 21 threads and the limit
    // of 4 decides; 7 MiB allows 2, and 2 MiB still gets 1. The vendor archive has 3 blocks, so 4
    // threads give 3 decoders, but a limit of 2 gives only 2.
    const Layout layouts[] = {
        // Its 3 MiB dictionary is larger than the block: one unit, one thread.
        {L"layout-solid.7z", 64u << 20, 4, 1, 1},
        {L"layout-blocks.7z", 64u << 20, 4, 3, 1},
        // 256 KiB chunks of a 64 KiB dictionary: about 3 MiB for each of the library's threads.
        {L"layout-chunks.7z", 64u << 20, 4, 1, 4},
        {L"layout-chunks.7z", 7u << 20, 4, 1, 2},
        {L"layout-chunks.7z", 2u << 20, 4, 1, 1},
        {L"layout-chunks.7z", 64u << 20, 0, 1, 1},
        // A vendor's LZMA, which has no multithreaded decoding, in 3 blocks.
        {L"layout-vendor.7z", 64u << 20, 4, 3, 1},
        {L"layout-vendor.7z", 64u << 20, 2, 2, 1},
    };
    TempFolder folder;
    {
        // Unpacked without setting any limits, in a scope of its own so that this reader is gone
        // before threads are counted.
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        reader.OpenFile(TestArchive(L"layout-solid.7z"));
        reader.ExtractTo(folder / L"reference");
    }
    const auto reference = Tree(folder / L"reference");
    // 12 + 3 + 1 entries. Without this check, runs that all wrote nothing would match an empty
    // reference.
    ASSERT_EQ(reference.size(), 16u) << "12 files in 3 folders and an empty file";
    int run = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(ToUtf8(layout.Archive) + " within " + std::to_string(layout.Budget >> 20) + " MiB, " +
                     std::to_string(layout.Threads) + " threads");
        // A new numbered folder for each run, so files left by an earlier layout cannot make a
        // later one pass.
        const std::wstring target = folder / std::to_wstring(++run);
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        reader.SetDecoderLimits(1, 0);
        reader.SetParallelDecoders(4, layout.Budget, layout.Threads);
        reader.OpenFile(TestArchive(layout.Archive));
        EXPECT_EQ(reader.PlannedDecoders(), layout.Decoders);
        EXPECT_EQ(reader.PlannedThreadsPerDecoder(), layout.ThreadsEach);
        // Taken after the archive is open and just before extraction, so that only threads started
        // by the unpacking are counted as added.
        const size_t before = ThreadCount();
        size_t most = before;
        reader.SetProgressCallback(nullptr, [&](void*, bool, uint64_t) -> HRESULT {
            // Sampled while the unpacking reports progress, as the extra threads may be gone once
            // ExtractTo returns. Threads that live only between two reports are not seen.
            most = std::max(most, ThreadCount());
            return 0;
        });
        reader.ExtractTo(target);
        EXPECT_EQ(Tree(target), reference);
        // The calling thread does part of the work, so 4 threads in the library must add at least
        // 3, and 3 decoders of one thread each may add at most 2. A single decoder with one thread
        // may add none.
        const size_t added = most - before;
        if (layout.ThreadsEach > 1)
            EXPECT_GE(added, layout.ThreadsEach - 1) << "the library's own threads decode";
        else
            EXPECT_LE(added, layout.Decoders - 1) << "a thread for each further decoder, no more";
    }
}

// A damaged chunk fails the multithreaded decoding as it fails one thread's, naming the item.
TEST(SevenZipReader, ADamagedChunkFailsTheThreadedDecoding) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.SetParallelDecoders(4, 64u << 20, 4);
    reader.OpenFile(TestArchive(L"layout-chunks-damaged.7z"));
    // Makes sure the threaded path is really taken; with one thread planned, the failure below
    // would prove nothing about it.
    EXPECT_EQ(reader.PlannedThreadsPerDecoder(), 4u);
    const std::wstring error = ErrorOf([&] { reader.ExtractTo(folder.Path()); });
    // Leaves out the count and most of the item name, so neither is pinned here.
    EXPECT_NE(error.find(L"damaged item(s), first \"set"), std::wstring::npos) << ToUtf8(error);
}

// A damaged block fails the run naming its first item, whichever decoder had it; the others
// stop or finish, and nothing of theirs is left open.
TEST(SevenZipReader, ADamagedBlockFailsTheParallelUnpacking) {
    TempFolder folder;
    {
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        // A budget of 0 does not hold the plan down: four decoders are still expected below.
        reader.SetParallelDecoders(4, 0);
        reader.OpenFile(TestArchive(L"blocks-damaged.7z"));
        EXPECT_EQ(reader.PlannedDecoders(), 4u);
        const std::wstring error = ErrorOf([&] { reader.ExtractTo(folder.Path()); });
        EXPECT_NE(error.find(L"damaged item(s), first \"part4\\item2"), std::wstring::npos) << ToUtf8(error);
    }
    // Windows refuses to rename a folder while a file inside it is open, so a successful move
    // shows that the handles were closed. The reader has to be destroyed first, which is why it
    // sits in an inner scope.
    EXPECT_TRUE(MoveFileW((folder / L"part0").c_str(), (folder / L"moved").c_str())) << "released";
}

TEST(SevenZipReader, FilesNotHeldAreCheckedAgainstTheArchiveWhenTaken) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.OpenFile(TestArchive(L"mixed.7z"));
    // The second argument of 0 leaves no file held open, so the files can be altered between
    // extraction and Take.
    reader.ExtractTo(folder.Path(), 0);
    HeldTree& tree = reader.Extracted();
    EXPECT_EQ(tree.HeldFileCount(), 0u);
    const std::wstring changed = folder / L"bin\\service.exe";
    {
        UniqueFile file(CreateFileW(changed.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        FILETIME written{};
        // Reads only the last write time, which is put back after the change.
        GetFileTime(file.get(), nullptr, nullptr, &written);
        DWORD done = 0;
        // Overwrites the first three bytes in place, turning "new nested service" into "NEW nested
        // service". The size stays 18, so with the time restored only the content gives the change
        // away.
        WriteFile(file.get(), "NEW", 3, &done, nullptr);
        SetFileTime(file.get(), nullptr, nullptr, &written);
    }
    for (uint32_t i = 0; i < reader.NumberOfItems(); ++i) {
        const std::wstring path = folder / reader.ItemPath(i);
        if (reader.ItemIsFolder(i))
            continue;
        // Take throws for the changed file and must succeed for each of the others, including the
        // empty one and Service.exe in the root.
        if (path == changed)
            EXPECT_NE(ErrorOf([&] { tree.Take(path); }).find(L"was changed after it was written"),
                      std::wstring::npos);
        else
            EXPECT_TRUE(tree.Take(path)) << ToUtf8(path);
    }
}

// An item's stream writes through the tree's writer; once its item is done the library may
// still keep the stream, but it never writes through that handle again.
TEST(SevenZipReader, AnItemsStreamWritesNothingOnceDetached) {
    TempFolder folder;
    const std::wstring path = folder / L"item.bin";
    const UniqueFile writer(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    // Shared between the test and the stream: the stream puts its digest here, and the test can
    // read it whether or not the stream still exists.
    const auto digest = std::make_shared<std::optional<FileDigest>>();
    // Counted by reference like other COM objects, so it is given up with Release at the end and
    // not deleted.
    auto* stream = new sevenzip::OutFileStream(writer.get(), digest);
    UINT32 done = 0;
    EXPECT_EQ(stream->Write("item", 4, &done), S_OK);
    EXPECT_EQ(done, 4u);
    stream->Detach();
    EXPECT_NE(stream->Write("late", 4, &done), S_OK);
    // The refused write must reset the count; a leftover 4 from the first write would tell the
    // library that its bytes were stored.
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(*digest) << "given when detached, while the library still keeps the stream";
    // Covers just the four bytes written before Detach, not the refused "late".
    EXPECT_EQ(**digest, (FileDigest{4, Sha256Of("item", 4)}));
    stream->Release();
    // Continues at the handle's current position. The result "item!" therefore shows both that the
    // stream left the handle open and that "late" neither wrote bytes nor moved the position.
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writer.get(), "!", 1, &written, nullptr)) << "the handle is still the lender's";
    EXPECT_EQ(ReadBytes(path), "item!");
}

TEST(SevenZipReader, OpensAnArchiveAnotherProgramHoldsOpenForWriting) {
    TempFolder folder;
    const std::wstring copy = folder / L"held.7z";
    CopyFileW(TestArchive(L"mixed.7z").c_str(), copy.c_str(), FALSE);
    // This handle has write access, so opening the copy again succeeds only if the reader allows
    // others to write in its own share mode. Without that, Windows reports a sharing violation.
    UniqueFile held(CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.OpenFile(copy);
    EXPECT_EQ(reader.NumberOfItems(), 13u);
}

TEST(SevenZipReader, LibraryErrorsNameTheLibrary) {
    TempFolder folder;
    const std::wstring missing = folder / L"none\\7z.dll";
    const std::wstring notSevenZip = SampleProgram(L"ISTask.DLL");
    const std::wstring half = BinaryPath(L"tests\\engine\\HalfLibrary.dll");
    const std::wstring text = folder / L"text.dll";
    WriteBytes(text, "not a library at all");
    // The first two paths cannot be loaded as libraries at all. The other two load but are turned
    // down by later checks, each with a message of its own.
    const struct {
        std::wstring library;
        std::wstring message;
    } cases[] = {
        {missing, L"Error loading library " + missing},
        {text, L"Error loading library " + text},
        {notSevenZip, notSevenZip + L" is not a 7z library"},
        {half, half + L" is not a Format library"},
    };
    // The constructor itself must raise these errors, so no archive is needed.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { T7zInArchive reader(c.library, CLSID_Format7z); }), c.message);
}

TEST(SevenZipReader, UnreadableArchivesRaiseTheSystemText) {
    TempFolder folder;
    const std::wstring missing = folder / L"none.7z";
    // The endings are built with SystemErrorText because Windows words them in its own display
    // language, and a fixed string would fail on other systems.
    const struct {
        std::wstring archive;
        std::wstring message;
    } cases[] = {
        {missing, L"Cannot open archive \"" + missing + L"\": " + SystemErrorText(ERROR_FILE_NOT_FOUND)},
        {TestArchive(L"random.7z"), L"Cannot open archive \"" + TestArchive(L"random.7z") + L"\": " +
                                        SystemErrorText(ERROR_INVALID_DATA)},
    };
    for (const auto& c : cases) {
        T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
        EXPECT_EQ(ErrorOf([&] { reader.OpenFile(c.archive); }), c.message);
    }
}

TEST(SevenZipReader, TruncatedArchiveNeverExtractsCleanly) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    // Opening and extracting run as one action because either may notice the missing end. The test
    // asks only for some failure that names the archive.
    const std::wstring error = ErrorOf([&] {
        reader.OpenFile(TestArchive(L"truncated.7z"));
        reader.ExtractTo(folder.Path());
    });
    EXPECT_NE(error, L"(no error)");
    EXPECT_TRUE(Contains(error, L"truncated.7z")) << ToUtf8(error);
}

TEST(SevenZipReader, FlippedByteIsAnUnpackFailureNamingTheItem) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    reader.OpenFile(TestArchive(L"flipped.7z"));
    const std::wstring error = ErrorOf([&] { reader.ExtractTo(folder.Path()); });
    // The whole message is compared: archive path, number of damaged items, name of the first one,
    // and the system text for a CRC error.
    EXPECT_EQ(error, L"Cannot unpack \"" + TestArchive(L"flipped.7z") +
                         L"\" (1 damaged item(s), first \"first.bin\"): " + SystemErrorText(ERROR_CRC));
    // The undamaged item is still written; only the count decides.
    EXPECT_EQ(ReadBytes(folder / L"second.bin").size(), 600u);
}

TEST(SevenZipReader, NonZeroCallbackResultStopsAndRaises) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    int calls = 0;
    // The first report gets 0 and the second gets 1, so the run starts and is then stopped. As an
    // HRESULT, 1 is S_FALSE, which the SUCCEEDED macro counts as success, so the reader has to
    // compare with zero.
    reader.SetProgressCallback(nullptr,
                               [&](void*, bool, uint64_t) -> HRESULT { return ++calls == 1 ? 0 : 1; });
    reader.OpenFile(TestArchive(L"mixed.7z"));
    const std::wstring error = ErrorOf([&] { reader.ExtractTo(folder.Path()); });
    EXPECT_EQ(error, L"Cannot unpack \"" + TestArchive(L"mixed.7z") + L"\": " + SystemErrorText(E_ABORT));
}

TEST(SevenZipReader, ExceptionInTheCallbackComesBackOutOfExtract) {
    TempFolder folder;
    T7zInArchive reader(SevenZipLibrary(), CLSID_Format7z);
    // The exception is thrown while the library is calling back, and must come out of ExtractTo
    // with its own text, not wrapped in a "Cannot unpack" message.
    reader.SetProgressCallback(
        nullptr, [&](void*, bool, uint64_t) -> HRESULT { throw TestFailure(L"from callback"); });
    reader.OpenFile(TestArchive(L"mixed.7z"));
    EXPECT_EQ(ErrorOf([&] { reader.ExtractTo(folder.Path()); }), L"from callback");
}

TEST(SevenZipReader, ReleaseUnloadsTheLibrary) {
    TempFolder folder;
    // A private copy, because the usual library may be loaded elsewhere in the process and would
    // then stay loaded after Release. The copy's full path identifies just this one.
    const std::wstring copy = folder / L"7z.dll";
    ASSERT_TRUE(CopyFileW(SevenZipLibrary().c_str(), copy.c_str(), FALSE));
    {
        T7zInArchive reader(copy, CLSID_Format7z);
        reader.OpenFile(TestArchive(L"mixed.7z"));
        EXPECT_NE(GetModuleHandleW(copy.c_str()), nullptr);
        reader.Release();
        // GetModuleHandleW adds no reference, so the check before Release does not itself keep the
        // library loaded.
        EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr);
        // After Release the reader can still be asked and reports no items, though its library is
        // gone.
        EXPECT_EQ(reader.NumberOfItems(), 0u);
    }
}

TEST(SevenZipReader, ItemPathsThatLeaveTheFolderAreUnsafe) {
    // Two dots count only as a whole path part, so "..a\b.." passes. "a/../b" is refused although
    // it would end up inside the folder, and so is ".\a". A colon is refused both as a drive, even
    // in the relative form "C:x", and as the mark of an alternate stream.
    const struct {
        const wchar_t* path;
        bool safe;
    } cases[] = {
        {L"a.txt", true},      {L"dir\\a.txt", true},    {L"..a\\b..", true},      {L"", false},
        {L"..\\a.txt", false}, {L"a\\..\\..\\b", false}, {L"\\abs.txt", false},    {L"C:\\x", false},
        {L"C:x", false},       {L"a/../b", false},       {L"a.txt:stream", false}, {L".\\a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeItemPath(c.path), c.safe) << ToUtf8(c.path);
}
