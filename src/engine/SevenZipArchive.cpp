#include "engine/SevenZipArchive.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/Module.h"
#include "base/Paths.h"
#include "base/SlimLock.h"
#include "base/WideString.h"
#include "engine/SevenZipStreams.h"

using namespace sevenzip;

namespace {

// A PROPVARIANT that is cleared however the scope ends.
struct ScopedPropVariant {
    PROPVARIANT value;
    ScopedPropVariant() { PropVariantInit(&value); }
    ScopedPropVariant(const ScopedPropVariant&) = delete;
    ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
    ~ScopedPropVariant() { PropVariantClear(&value); }
};

std::wstring ReadItemPath(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidPath, &property.value), FailureBuiltIn::errItemList);
    if (property.value.vt == VT_BSTR && property.value.bstrVal != nullptr)
        return std::wstring(property.value.bstrVal, SysStringLen(property.value.bstrVal));
    return {};
}

bool ReadItemIsFolder(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidIsDir, &property.value), FailureBuiltIn::errItemList);
    return property.value.vt == VT_BOOL && property.value.boolVal != VARIANT_FALSE;
}

uint64_t ReadItemSize(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidSize, &property.value), FailureBuiltIn::errItemList);
    switch (property.value.vt) {
    case VT_UI8:
        return property.value.uhVal.QuadPart;
    case VT_UI4:
        return property.value.ulVal;
    case VT_UI2:
        return property.value.uiVal;
    case VT_UI1:
        return property.value.bVal;
    default:
        return 0;
    }
}

std::optional<uint32_t> ReadItemCrc(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidCRC, &property.value), FailureBuiltIn::errItemList);
    if (property.value.vt == VT_UI4)
        return property.value.ulVal;
    return std::nullopt;
}

std::optional<uint32_t> ReadItemBlock(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    if (FAILED(archive->GetProperty(index, kpidBlock, &property.value)) || property.value.vt != VT_UI4)
        return std::nullopt;
    return property.value.ulVal;
}

std::wstring ReadItemMethod(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    if (FAILED(archive->GetProperty(index, kpidMethod, &property.value)) || property.value.vt != VT_BSTR ||
        property.value.bstrVal == nullptr)
        return {};
    return std::wstring(property.value.bstrVal, SysStringLen(property.value.bstrVal));
}

class OpenCallback final : public ComObject<IArchiveOpenCallback> {
public:
    HRESULT STDMETHODCALLTYPE SetTotal(const UINT64*, const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*, const UINT64*) override { return S_OK; }

private:
    bool Supports(REFIID iid) const override { return IsEqualGUID(iid, IID_IArchiveOpenCallback); }
};

// Writes each file item below a folder and keeps what went wrong: the library reports a
// damaged item only through SetOperationResult, and an exception must never reach it.
class ExtractCallback final : public ComObject<IArchiveExtractCallback> {
public:
    // `report` takes (total flag, value) and returns non-zero to stop.
    using Reporter = std::function<HRESULT(bool total, uint64_t value)>;
    ExtractCallback(IInArchive* archive, std::wstring folder, HeldTree& tree, Reporter report)
        : archive_(archive), folder_(std::move(folder)), tree_(tree), report_(std::move(report)) {}
    ~ExtractCallback() override { LetGoOfStream(); }

    HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) override { return Report(true, total); }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completed) override {
        return completed == nullptr ? S_OK : Report(false, *completed);
    }

    HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream, INT32 askMode) override {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        LetGoOfStream();
        try {
            if (askMode != kExtract || ReadItemIsFolder(archive_, index))
                return S_OK;
            currentItem_ = ReadItemPath(archive_, index);
            if (!IsSafeItemPath(currentItem_)) {
                unsafeItem_ = true;
                return E_ABORT;
            }
            const std::wstring target = folder_ + currentItem_;
            writtenDigest_ = std::make_shared<std::optional<FileDigest>>();
            stream_ = ComPtr<OutFileStream>(new OutFileStream(tree_.NewFile(target), writtenDigest_));
            stream_->AddRef(); // the library's reference
            *stream = stream_.get();
            written_ = target;
            writtenCrc_ = ReadItemCrc(archive_, index);
            return S_OK;
        } catch (...) {
            failure_ = std::current_exception();
            return E_ABORT;
        }
    }

    HRESULT STDMETHODCALLTYPE PrepareOperation(INT32) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) override {
        if (!written_.empty()) {
            LetGoOfStream();
            try {
                // A damaged item's CRC is not its content's; the run fails on it anyway.
                const bool whole = result == kOperationOK;
                tree_.HoldFile(written_, whole ? writtenCrc_ : std::nullopt,
                               whole ? *writtenDigest_ : std::nullopt);
            } catch (...) {
                failure_ = std::current_exception();
                return E_ABORT;
            }
            written_.clear();
        }
        if (result != kOperationOK) {
            if (badItems_ == 0) {
                firstBadItem_ = currentItem_;
                firstBadResult_ = result;
            }
            ++badItems_;
        }
        return S_OK;
    }

    // True when the extraction failed by itself, not stopped from outside (an abort asked for
    // by the progress report).
    bool FailedOnItsOwn(HRESULT extractResult) const {
        return failure_ || unsafeItem_ || badItems_ > 0 ||
               (extractResult != S_OK && extractResult != E_ABORT);
    }

    // Raises what the extraction ran into, given the library's own result.
    void ThrowOnFailure(HRESULT extractResult, const std::wstring& archivePath) const {
        if (failure_)
            std::rethrow_exception(failure_);
        if (unsafeItem_)
            throw SetupError(FailureBuiltIn::errUnsafeItem, {archivePath, currentItem_});
        if (extractResult != S_OK)
            ThrowHResult(FAILED(extractResult) ? extractResult : E_FAIL, FailureBuiltIn::errUnpack,
                         {archivePath});
        if (badItems_ > 0) {
            const DWORD code = firstBadResult_ == kUnsupportedMethod ? ERROR_NOT_SUPPORTED : ERROR_CRC;
            ThrowSystemError(code, FailureBuiltIn::errDamagedItems,
                             {archivePath, std::to_wstring(badItems_), firstBadItem_});
        }
    }

private:
    bool Supports(REFIID iid) const override {
        return IsEqualGUID(iid, IID_IArchiveExtractCallback) || IsEqualGUID(iid, IID_IProgress);
    }

    // The writer is the tree's: the item's stream, which the library may keep longer, lets go.
    void LetGoOfStream() {
        if (stream_)
            stream_->Detach();
        stream_.reset();
    }

    HRESULT Report(bool total, uint64_t value) {
        if (!report_)
            return S_OK;
        try {
            return report_(total, value) == 0 ? S_OK : E_ABORT;
        } catch (...) {
            failure_ = std::current_exception();
            return E_ABORT;
        }
    }

    IInArchive* archive_;
    std::wstring folder_;
    HeldTree& tree_;
    std::wstring written_;         // the item whose stream was handed out and is not held yet
    ComPtr<OutFileStream> stream_; // its stream, writing through the tree's writer
    std::optional<uint32_t> writtenCrc_;
    // Filled when the item's stream is detached (without a hash, the tree reads the file back).
    std::shared_ptr<std::optional<FileDigest>> writtenDigest_;
    Reporter report_;
    std::wstring currentItem_;
    std::exception_ptr failure_;
    bool unsafeItem_ = false;
    uint32_t badItems_ = 0;
    std::wstring firstBadItem_;
    int32_t firstBadResult_ = kOperationOK;
};

// The dictionary size a method text names ("LZMA2:24", "LZMA:768k", "LZMA2:3m BCJ"): the
// number alone is a power of two; nothing when the text names none.
std::optional<uint64_t> DictionaryOf(const std::wstring& method) {
    for (const wchar_t* name : {L"LZMA2:", L"LZMA:", L"PPMD:"}) {
        const size_t at = method.find(name);
        if (at == std::wstring::npos)
            continue;
        size_t position = at + wcslen(name);
        uint64_t number = 0;
        bool digits = false;
        for (; position < method.size() && iswdigit(method[position]); ++position, digits = true)
            number = number * 10 + (method[position] - L'0');
        if (!digits)
            return std::nullopt;
        const wchar_t unit = position < method.size() ? towlower(method[position]) : L' ';
        if (unit == L'k')
            return number << 10;
        if (unit == L'm')
            return number << 20;
        if (unit == L'g')
            return number << 30;
        if (unit == L'b')
            return number;
        return number < 40 ? uint64_t{1} << number : number;
    }
    return std::nullopt;
}

bool ApplyDecoderLimits(IInArchive* archive, uint32_t threads, uint64_t memoryBytes,
                        const std::wstring& libraryPath);

// Besides its dictionary each decoder holds its buffers: about this much, measured with one
// decoder thread of 7z.dll.
constexpr uint64_t kDecoderOverhead = 4u << 20;

// The library's multithreaded LZMA2 decoding cuts the stream where the dictionary is reset and
// gives each thread room for one such unit, sized from the dictionary: four times it, at least
// 1 MiB, at most 256 MiB, in whole MiB. A unit that is larger is decoded by one thread, in the
// dictionary. A packer's small units (a small dictionary, chunks of at most four times it) are
// what lets several threads work on one block.
uint64_t ThreadUnit(uint64_t dictionary) {
    constexpr uint64_t kMebibyte = 1u << 20;
    uint64_t unit = std::clamp<uint64_t>(dictionary * 4, kMebibyte, 256 * kMebibyte);
    unit = std::max(unit, dictionary);
    return (unit + kMebibyte - 1) / kMebibyte * kMebibyte;
}

// What one such thread may hold: the unit, room for its packed bytes (a sixteenth more than
// that) and its input buffer (about 1 MiB).
uint64_t ThreadedDecoderCost(uint64_t dictionary) {
    const uint64_t unit = ThreadUnit(dictionary);
    return unit * 2 + unit / 16 + (1u << 20);
}

// An opened archive, closed however the scope ends.
struct OpenedArchive {
    ComPtr<IInArchive> Archive;
    OpenedArchive() = default;
    explicit OpenedArchive(ComPtr<IInArchive> archive) : Archive(std::move(archive)) {}
    OpenedArchive(OpenedArchive&&) = default;
    OpenedArchive& operator=(OpenedArchive&&) = default;
    ~OpenedArchive() {
        if (Archive)
            Archive->Close();
    }
};

// The decoders' progress as one: the byte total of every decoder's items, given once before
// they start, and the sum of what each has done. Any decoder's failure stops the others at
// their next report.
class SharedProgress {
public:
    SharedProgress(void* sender, const T7zProgressCallback& progress, size_t decoders)
        : sender_(sender), progress_(progress), done_(decoders) {}

    HRESULT Total(uint64_t total) {
        const std::lock_guard<SlimLock> guard(lock_);
        return progress_ ? progress_(sender_, true, total) : S_OK;
    }
    HRESULT Done(size_t decoder, uint64_t value) {
        if (stopped_)
            return E_ABORT;
        const std::lock_guard<SlimLock> guard(lock_);
        done_[decoder] = value;
        uint64_t sum = 0;
        for (const uint64_t part : done_)
            sum += part;
        const HRESULT result = progress_ ? progress_(sender_, false, sum) : S_OK;
        if (result != S_OK)
            stopped_ = true;
        return result;
    }
    void Stop() { stopped_ = true; }

private:
    SlimLock lock_;
    void* sender_;
    const T7zProgressCallback& progress_;
    std::vector<uint64_t> done_;
    std::atomic<bool> stopped_{false};
};

struct DecoderRun {
    IInArchive* Archive = nullptr;
    const std::vector<UINT32>* Items = nullptr;
    ComPtr<ExtractCallback> Callback;
    SharedProgress* Progress = nullptr;
    HRESULT Result = E_FAIL;
};

DWORD WINAPI RunDecoder(LPVOID parameter) {
    auto* run = static_cast<DecoderRun*>(parameter);
    run->Result = run->Archive->Extract(run->Items->data(), static_cast<UINT32>(run->Items->size()), 0,
                                        run->Callback.get());
    if (run->Callback->FailedOnItsOwn(run->Result))
        run->Progress->Stop();
    return 0;
}

} // namespace

T7zInArchive::T7zInArchive(const std::wstring& libraryPath, const GUID& classId) : libraryPath_(libraryPath) {
    // By full path; the library's own dependencies come from its folder or the system folder.
    library_ = LoadLibraryFromPath(libraryPath);
    if (!library_)
        throw SetupError(FailureBuiltIn::errLoadLibrary, {libraryPath});
    const auto createObject = ProcAddress<CreateObjectFn>(library_.get(), "CreateObject");
    if (createObject == nullptr)
        throw SetupError(FailureBuiltIn::errNot7zLibrary, {libraryPath});
    if (ProcAddress<GetHandlerPropertyFn>(library_.get(), "GetHandlerProperty") == nullptr)
        throw SetupError(FailureBuiltIn::errNotFormatLibrary, {libraryPath});
    createObject_ = createObject;
    classId_ = classId;
    CheckHResult(createObject(&classId, &IID_IInArchive, archive_.put_void()),
                 FailureBuiltIn::errCreateReader, {libraryPath});
    if (!archive_)
        throw SetupError(FailureBuiltIn::errNotFormatLibrary, {libraryPath});
}

T7zInArchive::~T7zInArchive() {
    Release();
}

void T7zInArchive::Release() noexcept {
    if (archive_ && opened_)
        archive_->Close();
    opened_ = false;
    archive_.reset();
    library_.reset();
    extracted_.reset();
}

void T7zInArchive::SetProgressCallback(void* sender, T7zProgressCallback callback) {
    sender_ = sender;
    progress_ = std::move(callback);
}

bool T7zInArchive::SetDecoderLimits(uint32_t threads, uint64_t memoryBytes) {
    if (!archive_)
        throw SetupError(FailureBuiltIn::errReaderReleased);
    decoderThreads_ = threads;
    decoderMemory_ = memoryBytes;
    return ApplyDecoderLimits(archive_.get(), threads, memoryBytes, libraryPath_);
}

void T7zInArchive::SetParallelDecoders(uint32_t decoders, uint64_t memoryBytes, uint32_t threads) {
    parallelDecoders_ = std::max<uint32_t>(decoders, 1);
    parallelMemory_ = memoryBytes;
    parallelThreads_ = threads;
}

namespace {

bool ApplyDecoderLimits(IInArchive* archive, uint32_t threads, uint64_t memoryBytes,
                        const std::wstring& libraryPath) {
    ComPtr<ISetProperties> settings;
    if (FAILED(archive->QueryInterface(IID_ISetProperties, settings.put_void())) || !settings)
        return false;
    const wchar_t* names[2];
    PROPVARIANT values[2] = {};
    UINT32 count = 0;
    if (threads != 0) {
        names[count] = L"mt";
        values[count].vt = VT_UI4;
        values[count].ulVal = threads;
        ++count;
    }
    if (memoryBytes != 0) {
        names[count] = L"memuse";
        values[count].vt = VT_UI8;
        values[count].uhVal.QuadPart = memoryBytes;
        ++count;
    }
    if (count != 0)
        CheckHResult(settings->SetProperties(names, values, count), FailureBuiltIn::errDecoderLimits,
                     {libraryPath});
    return true;
}

} // namespace

void T7zInArchive::OpenFile(const std::wstring& path) {
    if (!archive_)
        throw SetupError(FailureBuiltIn::errReaderReleased);
    archivePath_ = path;
    image_ = nullptr;
    Open(NewStream(), path);
}

void T7zInArchive::OpenImage(const BYTE* data, size_t size, const std::wstring& name) {
    if (!archive_)
        throw SetupError(FailureBuiltIn::errReaderReleased);
    archivePath_ = name;
    image_ = data;
    imageSize_ = size;
    Open(NewStream(), name);
}

ComPtr<IInStream> T7zInArchive::NewStream() const {
    if (image_ != nullptr)
        return ComPtr<IInStream>(new InImageStream(image_, imageSize_));
    return ComPtr<IInStream>(new InFileStream(archivePath_));
}

ComPtr<IInArchive> T7zInArchive::OpenAnother() const {
    ComPtr<IInArchive> archive;
    CheckHResult(createObject_(&classId_, &IID_IInArchive, archive.put_void()),
                 FailureBuiltIn::errCreateReader, {libraryPath_});
    if (!archive)
        throw SetupError(FailureBuiltIn::errNotFormatLibrary, {libraryPath_});
    ApplyDecoderLimits(archive.get(), decoderThreads_, decoderMemory_, libraryPath_);
    ComPtr<IArchiveOpenCallback> callback(new OpenCallback());
    const UINT64 maxCheckStart = 1 << 22;
    const ComPtr<IInStream> stream = NewStream();
    const HRESULT result = archive->Open(stream.get(), &maxCheckStart, callback.get());
    if (result != S_OK)
        ThrowHResult(FAILED(result) ? result : E_FAIL, FailureBuiltIn::errOpenArchive, {archivePath_});
    return archive;
}

T7zInArchive::DecoderPlan T7zInArchive::PlanDecoders() const {
    const uint32_t count = NumberOfItems();
    DecoderPlan single;
    single.Items.resize(1);
    for (UINT32 index = 0; index < count; ++index)
        single.Items[0].push_back(index);
    const uint32_t threadsInAll = parallelThreads_ == 0 ? parallelDecoders_ : parallelThreads_;
    if (parallelDecoders_ <= 1 && threadsInAll <= 1)
        return single;
    // Each block's unpacked size and dictionary; items without data go with the first decoder.
    struct Block {
        uint64_t Size = 0;
        std::optional<uint64_t> Dictionary;
        bool Lzma2 = false;
        std::vector<UINT32> Items;
    };
    std::map<uint32_t, Block> blocks;
    std::vector<UINT32> loose;
    std::set<std::wstring> paths;
    // An item given twice must be written in the archive's order, the later one last: one
    // decoder does that (its own threads keep the order).
    bool oneDecoder = false;
    for (UINT32 index = 0; index < count; ++index) {
        if (!paths.insert(ToLower(ReadItemPath(archive_.get(), index))).second)
            oneDecoder = true;
        const std::optional<uint32_t> block = ReadItemBlock(archive_.get(), index);
        if (!block) {
            loose.push_back(index);
            continue;
        }
        Block& entry = blocks[*block];
        if (entry.Items.empty()) {
            const std::wstring method = ReadItemMethod(archive_.get(), index);
            entry.Dictionary = DictionaryOf(method);
            entry.Lzma2 = method.find(L"LZMA2:") != std::wstring::npos;
        }
        entry.Size += ReadItemSize(archive_.get(), index);
        entry.Items.push_back(index);
    }
    if (blocks.empty())
        return single;
    // A decoder's window is its block's dictionary, or the block itself when it is smaller
    // (or names none); the largest decides what each decoder may take. Threads of one decoder
    // each take what the library gives a thread for the largest dictionary; only where every
    // block is LZMA2 with a known dictionary, and some block holds more than one unit.
    uint64_t perDecoder = 0;
    uint64_t perThread = 0;
    bool threaded = parallelThreads_ != 0;
    bool severalUnits = false;
    for (const auto& [number, block] : blocks) {
        perDecoder = std::max(perDecoder, std::min(block.Size, block.Dictionary.value_or(block.Size)));
        threaded = threaded && block.Lzma2 && block.Dictionary.has_value();
        if (threaded) {
            perThread = std::max(perThread, ThreadedDecoderCost(*block.Dictionary));
            severalUnits = severalUnits || block.Size > ThreadUnit(*block.Dictionary);
        }
    }
    threaded = threaded && severalUnits;
    perDecoder += kDecoderOverhead;
    // The largest blocks first, each to the decoder with the fewest bytes so far.
    std::vector<const Block*> order;
    for (const auto& [number, block] : blocks)
        order.push_back(&block);
    std::stable_sort(order.begin(), order.end(),
                     [](const Block* a, const Block* b) { return a->Size > b->Size; });
    const auto share = [&](uint32_t decoders, std::vector<std::vector<UINT32>>* items) {
        std::vector<uint64_t> load(decoders);
        for (const Block* block : order) {
            const size_t lightest = std::min_element(load.begin(), load.end()) - load.begin();
            load[lightest] += block->Size;
            if (items != nullptr)
                (*items)[lightest].insert((*items)[lightest].end(), block->Items.begin(), block->Items.end());
        }
        return *std::max_element(load.begin(), load.end());
    };
    const auto fits = [&](uint64_t decoders, uint64_t threads) {
        if (decoders * threads <= 1 || parallelMemory_ == 0)
            return true;
        return decoders * (threads == 1 ? perDecoder : threads * perThread) <= parallelMemory_;
    };
    // The split whose largest share per thread is least; one with more decoders is taken when
    // it is within an eighth of that: each decoder writes its own files, and a decoder's threads
    // start anew at each of its blocks (bench/RESULTS.md).
    uint32_t bestDecoders = 1;
    uint32_t bestThreads = 1;
    uint64_t bestLoad = share(1, nullptr);
    const uint32_t mostDecoders =
        oneDecoder
            ? 1
            : std::min<uint32_t>({parallelDecoders_, static_cast<uint32_t>(blocks.size()), threadsInAll});
    for (uint32_t decoders = 1; decoders <= mostDecoders; ++decoders) {
        const uint64_t load = share(decoders, nullptr);
        const uint32_t mostThreads = threaded ? threadsInAll / decoders : 1;
        for (uint32_t threads = 1; threads <= mostThreads; ++threads) {
            if (!fits(decoders, threads))
                break;
            const uint64_t left = load * bestThreads;
            const uint64_t right = bestLoad * threads;
            if (decoders > bestDecoders ? left * 8 <= right * 9 : left < right) {
                bestDecoders = decoders;
                bestThreads = threads;
                bestLoad = load;
            }
        }
    }
    DecoderPlan plan;
    plan.Threads = bestThreads;
    if (bestThreads > 1)
        plan.ThreadsMemory = bestThreads * perThread;
    if (bestDecoders == 1) {
        plan.Items = std::move(single.Items);
        return plan;
    }
    plan.Items.resize(bestDecoders);
    plan.Items[0] = loose;
    share(bestDecoders, &plan.Items);
    for (std::vector<UINT32>& items : plan.Items)
        std::sort(items.begin(), items.end());
    return plan;
}

void T7zInArchive::UseThreads(IInArchive* archive, const DecoderPlan& plan) const {
    // The library checks the limit against the same buffers again: a thread more than it
    // allows is never started.
    if (plan.Threads > 1)
        ApplyDecoderLimits(archive, plan.Threads, plan.ThreadsMemory, libraryPath_);
}

uint32_t T7zInArchive::PlannedDecoders() const {
    if (!opened_)
        return 0;
    return static_cast<uint32_t>(PlanDecoders().Items.size());
}

uint32_t T7zInArchive::PlannedThreadsPerDecoder() const {
    if (!opened_)
        return 0;
    return PlanDecoders().Threads;
}

void T7zInArchive::Open(const ComPtr<IInStream>& stream, const std::wstring& path) {
    ComPtr<IArchiveOpenCallback> callback(new OpenCallback());
    const UINT64 maxCheckStart = 1 << 22;
    const HRESULT result = archive_->Open(stream.get(), &maxCheckStart, callback.get());
    // S_FALSE: the data is not an archive of this format.
    if (result == S_FALSE)
        ThrowSystemError(ERROR_INVALID_DATA, FailureBuiltIn::errOpenArchive, {path});
    CheckHResult(result, FailureBuiltIn::errOpenArchive, {path});
    opened_ = true;
}

void T7zInArchive::ExtractTo(const std::wstring& folder, size_t maxHeldFiles,
                             const std::vector<std::wstring>& loaded) {
    if (!opened_)
        throw SetupError(FailureBuiltIn::errNoArchive);
    const std::wstring root = WithTrailingBackslash(folder);
    if (!extracted_)
        extracted_ = std::make_unique<HeldTree>(root, maxHeldFiles);
    for (const std::wstring& item : loaded)
        extracted_->WillLoad(root + item);
    const DecoderPlan plan = PlanDecoders();
    if (plan.Items.size() <= 1) {
        UseThreads(archive_.get(), plan);
        ComPtr<ExtractCallback> callback(new ExtractCallback(
            archive_.get(), root, *extracted_, [this](bool total, uint64_t value) -> HRESULT {
                return progress_ ? progress_(sender_, total, value) : S_OK;
            }));
        const HRESULT result = archive_->Extract(nullptr, static_cast<UINT32>(-1), 0, callback.get());
        callback->ThrowOnFailure(result, archivePath_);
        return;
    }
    ExtractInParallel(root, plan);
}

void T7zInArchive::ExtractInParallel(const std::wstring& root, const DecoderPlan& plan) {
    const std::vector<std::vector<UINT32>>& items = plan.Items;
    // The first decoder is this reader's own opening; every other one opens the archive anew.
    std::vector<OpenedArchive> others;
    for (size_t k = 1; k < items.size(); ++k)
        others.emplace_back(OpenAnother());
    SharedProgress progress(sender_, progress_, items.size());
    uint64_t total = 0;
    for (const std::vector<UINT32>& list : items)
        for (const UINT32 index : list)
            total += ReadItemSize(archive_.get(), index);
    if (progress.Total(total) != S_OK)
        ThrowHResult(E_ABORT, FailureBuiltIn::errUnpack, {archivePath_});
    std::vector<DecoderRun> runs(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        DecoderRun& run = runs[k];
        run.Archive = k == 0 ? archive_.get() : others[k - 1].Archive.get();
        UseThreads(run.Archive, plan);
        run.Items = &items[k];
        run.Progress = &progress;
        run.Callback = ComPtr<ExtractCallback>(new ExtractCallback(
            run.Archive, root, *extracted_, [&progress, k](bool total, uint64_t value) -> HRESULT {
                return total ? S_OK : progress.Done(k, value);
            }));
    }
    std::vector<UniqueHandle> threads;
    for (size_t k = 1; k < runs.size(); ++k) {
        UniqueHandle thread(CreateThread(nullptr, 0, RunDecoder, &runs[k], 0, nullptr));
        if (!thread) {
            const DWORD error = GetLastError();
            progress.Stop();
            for (const UniqueHandle& started : threads)
                WaitForSingleObject(started.get(), INFINITE);
            ThrowSystemError(error, FailureBuiltIn::errStartDecoder, {archivePath_});
        }
        threads.push_back(std::move(thread));
    }
    RunDecoder(&runs[0]);
    for (const UniqueHandle& thread : threads)
        WaitForSingleObject(thread.get(), INFINITE);
    // What failed by itself is raised before the aborts it caused in the other decoders.
    for (const DecoderRun& run : runs)
        if (run.Callback->FailedOnItsOwn(run.Result))
            run.Callback->ThrowOnFailure(run.Result, archivePath_);
    for (const DecoderRun& run : runs)
        run.Callback->ThrowOnFailure(run.Result, archivePath_);
}

HeldTree& T7zInArchive::Extracted() {
    if (!extracted_)
        throw SetupError(FailureBuiltIn::errNothingExtracted);
    return *extracted_;
}

uint32_t T7zInArchive::NumberOfItems() const {
    if (!opened_)
        return 0;
    UINT32 count = 0;
    CheckHResult(archive_->GetNumberOfItems(&count), FailureBuiltIn::errItemList);
    return count;
}

std::wstring T7zInArchive::ItemPath(uint32_t index) const {
    if (!opened_)
        throw SetupError(FailureBuiltIn::errNoArchive);
    return ReadItemPath(archive_.get(), index);
}

bool T7zInArchive::ItemIsFolder(uint32_t index) const {
    if (!opened_)
        throw SetupError(FailureBuiltIn::errNoArchive);
    return ReadItemIsFolder(archive_.get(), index);
}

uint64_t T7zInArchive::ItemSize(uint32_t index) const {
    if (!opened_)
        throw SetupError(FailureBuiltIn::errNoArchive);
    return ReadItemSize(archive_.get(), index);
}

bool IsSafeItemPath(std::wstring_view path) {
    if (path.empty() || path.front() == L'\\' || path.front() == L'/' ||
        path.find(L':') != std::wstring_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring_view::npos)
            end = path.size();
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"." || part == L"..")
            return false;
        start = end + 1;
    }
    return true;
}
