#pragma once
// T7zInArchive: a reader of one archive format over 7-Zip's library, loaded at run time by
// its full path. Failures are raised as SetupError:
//   "Error loading library %s"        the library does not load
//   "%s is not a 7z library"          it has no "CreateObject"
//   "%s is not a Format library"      it has no "GetHandlerProperty"
//   the system's text of the failure  opening or unpacking fails; a data or CRC error in any
//                                     item counts as an unpacking failure.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ComPtr.h"
#include "base/HeldFiles.h"
#include "base/Unique.h"
#include "engine/SevenZipInterfaces.h"

// Progress during extraction: (sender, total flag, value). With the total flag set, value is
// the byte total to unpack; otherwise the bytes done so far. A non-zero result stops the
// extraction (the library sees E_ABORT and ExtractTo raises).
using T7zProgressCallback = std::function<HRESULT(void* sender, bool total, uint64_t value)>;

class T7zInArchive {
public:
    // Loads the library and creates its handler for the format `classId`.
    T7zInArchive(const std::wstring& libraryPath, const GUID& classId);
    ~T7zInArchive();
    T7zInArchive(const T7zInArchive&) = delete;
    T7zInArchive& operator=(const T7zInArchive&) = delete;

    void SetProgressCallback(void* sender, T7zProgressCallback callback);
    // The decoder's thread count and memory limit in bytes (0: the library's default for
    // either); before OpenFile. False when the handler takes no settings and keeps its defaults.
    bool SetDecoderLimits(uint32_t threads, uint64_t memoryBytes);
    // Several decoders at once, each on its own opening of the archive, share its solid blocks
    // (the items of a block go to one of them): at most `decoders`, as many as the blocks and
    // `memoryBytes` allow, each taking its largest block's dictionary. 1, the default: one
    // decoder. With `threads` (0, the default: one thread per decoder), a decoder of LZMA2
    // blocks may also run the library's own multithreaded decoding, at most `threads` decoding
    // threads in all, each taking the buffers the library gives a thread for the dictionary:
    // the split of decoders and threads that finishes the largest share soonest is taken.
    // Before ExtractTo.
    void SetParallelDecoders(uint32_t decoders, uint64_t memoryBytes, uint32_t threads = 0);
    // How many decoders ExtractTo uses on the open archive (1 for one solid block), and how
    // many decoding threads each of them runs.
    uint32_t PlannedDecoders() const;
    uint32_t PlannedThreadsPerDecoder() const;
    // Opens the archive file for reading, shared with other readers and writers.
    void OpenFile(const std::wstring& path);
    // Opens an archive that lies in the program's mapped image, read in place; `name` stands
    // for it in error messages.
    void OpenImage(const BYTE* data, size_t size, const std::wstring& name);
    // Extracts every item below `folder`: parents are created, existing files replaced, folder
    // items produce nothing. No link is followed: a link at a folder's name stops the unpacking,
    // a file is always created new. The folders and files made stay held (HeldTree; files up to
    // its limit) until the reader is released or they are taken, so that what is placed, loaded
    // or run from there is what was unpacked.
    // At most `maxHeldFiles` files stay held (HeldTree), and always the items named in `loaded`
    // (paths below `folder`), held so that they can be loaded from there.
    void ExtractTo(const std::wstring& folder, size_t maxHeldFiles = kMaxHeldFiles,
                   const std::vector<std::wstring>& loaded = {});

    // The folders and files ExtractTo made: what is used or placed from there is taken from
    // here, held (HeldTree::Hold, HeldTree::Take). Raises SetupError before ExtractTo.
    HeldTree& Extracted();

    uint32_t NumberOfItems() const;
    std::wstring ItemPath(uint32_t index) const;
    bool ItemIsFolder(uint32_t index) const;
    // The unpacked size of item i in bytes (0 for a folder).
    uint64_t ItemSize(uint32_t index) const;

    // Closes the archive and unloads the library; the reader can do nothing afterwards.
    void Release() noexcept;

private:
    void Open(const ComPtr<sevenzip::IInStream>& stream, const std::wstring& path);
    ComPtr<sevenzip::IInStream> NewStream() const;
    ComPtr<sevenzip::IInArchive> OpenAnother() const;
    struct DecoderPlan {
        // The items each decoder extracts, in ascending order; one list of all for one decoder.
        std::vector<std::vector<UINT32>> Items;
        uint32_t Threads = 1;
        // The library's memory limit for each decoder's threads, when it has several.
        uint64_t ThreadsMemory = 0;
    };
    DecoderPlan PlanDecoders() const;
    // Sets an opening's decoder to the plan's threads, when it has several.
    void UseThreads(sevenzip::IInArchive* archive, const DecoderPlan& plan) const;
    void ExtractInParallel(const std::wstring& root, const DecoderPlan& plan);

    std::wstring libraryPath_;
    std::wstring archivePath_;
    UniqueModule library_;
    // Declared after the library: released before it is unloaded.
    ComPtr<sevenzip::IInArchive> archive_;
    bool opened_ = false;
    std::unique_ptr<HeldTree> extracted_;
    sevenzip::CreateObjectFn createObject_ = nullptr;
    GUID classId_{};
    uint32_t decoderThreads_ = 0;
    uint64_t decoderMemory_ = 0;
    uint32_t parallelDecoders_ = 1;
    uint64_t parallelMemory_ = 0;
    uint32_t parallelThreads_ = 0;
    const BYTE* image_ = nullptr;
    size_t imageSize_ = 0;
    void* sender_ = nullptr;
    T7zProgressCallback progress_;
};

// An item path that stays inside the folder it is extracted to: not empty, relative, no
// drive or stream colon, no "." or ".." component. Archives are outside input.
bool IsSafeItemPath(std::wstring_view path);
