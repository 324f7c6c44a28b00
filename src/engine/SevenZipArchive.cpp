#include "engine/SevenZipArchive.h"

#include <exception>
#include <optional>

#include "base/Error.h"
#include "base/Module.h"
#include "base/Paths.h"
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
    CheckHResult(archive->GetProperty(index, kpidPath, &property.value),
                 L"Cannot read the archive's item list");
    if (property.value.vt == VT_BSTR && property.value.bstrVal != nullptr)
        return std::wstring(property.value.bstrVal, SysStringLen(property.value.bstrVal));
    return {};
}

bool ReadItemIsFolder(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidIsDir, &property.value),
                 L"Cannot read the archive's item list");
    return property.value.vt == VT_BOOL && property.value.boolVal != VARIANT_FALSE;
}

uint64_t ReadItemSize(IInArchive* archive, UINT32 index) {
    ScopedPropVariant property;
    CheckHResult(archive->GetProperty(index, kpidSize, &property.value),
                 L"Cannot read the archive's item list");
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
    CheckHResult(archive->GetProperty(index, kpidCRC, &property.value),
                 L"Cannot read the archive's item list");
    if (property.value.vt == VT_UI4)
        return property.value.ulVal;
    return std::nullopt;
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
    ExtractCallback(IInArchive* archive, std::wstring folder, HeldTree& tree, void* sender,
                    const T7zProgressCallback& progress)
        : archive_(archive), folder_(std::move(folder)), tree_(tree), sender_(sender), progress_(progress) {}

    HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) override { return Report(true, total); }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completed) override {
        return completed == nullptr ? S_OK : Report(false, *completed);
    }

    HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream, INT32 askMode) override {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        try {
            if (askMode != kExtract || ReadItemIsFolder(archive_, index))
                return S_OK;
            currentItem_ = ReadItemPath(archive_, index);
            if (!IsSafeItemPath(currentItem_)) {
                unsafeItem_ = true;
                return E_ABORT;
            }
            const std::wstring target = folder_ + currentItem_;
            *stream = new OutFileStream(tree_.NewFile(target));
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
            // The library has released the item's stream, so its writer is closed.
            try {
                // A damaged item's CRC is not its content's; the run fails on it anyway.
                tree_.HoldFile(written_, result == kOperationOK ? writtenCrc_ : std::nullopt);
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

    // Raises what the extraction ran into, given the library's own result.
    void ThrowOnFailure(HRESULT extractResult, const std::wstring& archivePath) const {
        if (failure_)
            std::rethrow_exception(failure_);
        if (unsafeItem_)
            throw SetupError(L"Cannot unpack \"" + archivePath + L"\": the item \"" + currentItem_ +
                             L"\" would be written outside the target folder");
        if (extractResult != S_OK)
            ThrowHResult(FAILED(extractResult) ? extractResult : E_FAIL,
                         L"Cannot unpack \"" + archivePath + L"\"");
        if (badItems_ > 0) {
            const DWORD code = firstBadResult_ == kUnsupportedMethod ? ERROR_NOT_SUPPORTED : ERROR_CRC;
            ThrowSystemError(code, L"Cannot unpack \"" + archivePath + L"\" (" + std::to_wstring(badItems_) +
                                       L" damaged item(s), first \"" + firstBadItem_ + L"\")");
        }
    }

private:
    bool Supports(REFIID iid) const override {
        return IsEqualGUID(iid, IID_IArchiveExtractCallback) || IsEqualGUID(iid, IID_IProgress);
    }

    HRESULT Report(bool total, uint64_t value) {
        if (!progress_)
            return S_OK;
        try {
            return progress_(sender_, total, value) == 0 ? S_OK : E_ABORT;
        } catch (...) {
            failure_ = std::current_exception();
            return E_ABORT;
        }
    }

    IInArchive* archive_;
    std::wstring folder_;
    HeldTree& tree_;
    std::wstring written_; // the item whose stream was handed out and is not held yet
    std::optional<uint32_t> writtenCrc_;
    void* sender_;
    const T7zProgressCallback& progress_;
    std::wstring currentItem_;
    std::exception_ptr failure_;
    bool unsafeItem_ = false;
    uint32_t badItems_ = 0;
    std::wstring firstBadItem_;
    int32_t firstBadResult_ = kOperationOK;
};

} // namespace

T7zInArchive::T7zInArchive(const std::wstring& libraryPath, const GUID& classId) : libraryPath_(libraryPath) {
    // By full path; the library's own dependencies come from its folder or the system folder.
    library_ = LoadLibraryFromPath(libraryPath);
    if (!library_)
        throw SetupError(FormatOne(L"Error loading library %s", libraryPath));
    const auto createObject = ProcAddress<CreateObjectFn>(library_.get(), "CreateObject");
    if (createObject == nullptr)
        throw SetupError(FormatOne(L"%s is not a 7z library", libraryPath));
    if (ProcAddress<GetHandlerPropertyFn>(library_.get(), "GetHandlerProperty") == nullptr)
        throw SetupError(FormatOne(L"%s is not a Format library", libraryPath));
    CheckHResult(createObject(&classId, &IID_IInArchive, archive_.put_void()),
                 L"Cannot create the archive reader of \"" + libraryPath + L"\"");
    if (!archive_)
        throw SetupError(FormatOne(L"%s is not a Format library", libraryPath));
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
        throw SetupError(L"The archive reader is released");
    ComPtr<ISetProperties> settings;
    if (FAILED(archive_->QueryInterface(IID_ISetProperties, settings.put_void())) || !settings)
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
        CheckHResult(settings->SetProperties(names, values, count),
                     L"Cannot set the decoder's limits of \"" + libraryPath_ + L"\"");
    return true;
}

void T7zInArchive::OpenFile(const std::wstring& path) {
    if (!archive_)
        throw SetupError(L"The archive reader is released");
    archivePath_ = path;
    Open(ComPtr<IInStream>(new InFileStream(path)), path);
}

void T7zInArchive::OpenImage(const BYTE* data, size_t size, const std::wstring& name) {
    if (!archive_)
        throw SetupError(L"The archive reader is released");
    archivePath_ = name;
    Open(ComPtr<IInStream>(new InImageStream(data, size)), name);
}

void T7zInArchive::Open(const ComPtr<IInStream>& stream, const std::wstring& path) {
    ComPtr<IArchiveOpenCallback> callback(new OpenCallback());
    const UINT64 maxCheckStart = 1 << 22;
    const HRESULT result = archive_->Open(stream.get(), &maxCheckStart, callback.get());
    // S_FALSE: the data is not an archive of this format.
    if (result == S_FALSE)
        ThrowSystemError(ERROR_INVALID_DATA, L"Cannot open archive \"" + path + L"\"");
    CheckHResult(result, L"Cannot open archive \"" + path + L"\"");
    opened_ = true;
}

void T7zInArchive::ExtractTo(const std::wstring& folder, size_t maxHeldFiles,
                             const std::vector<std::wstring>& loaded) {
    if (!opened_)
        throw SetupError(L"No archive is open");
    const std::wstring root = WithTrailingBackslash(folder);
    if (!extracted_)
        extracted_ = std::make_unique<HeldTree>(root, maxHeldFiles);
    for (const std::wstring& item : loaded)
        extracted_->WillLoad(root + item);
    ComPtr<ExtractCallback> callback(
        new ExtractCallback(archive_.get(), root, *extracted_, sender_, progress_));
    const HRESULT result = archive_->Extract(nullptr, static_cast<UINT32>(-1), 0, callback.get());
    callback->ThrowOnFailure(result, archivePath_);
}

HeldTree& T7zInArchive::Extracted() {
    if (!extracted_)
        throw SetupError(L"Nothing was extracted");
    return *extracted_;
}

uint32_t T7zInArchive::NumberOfItems() const {
    if (!opened_)
        return 0;
    UINT32 count = 0;
    CheckHResult(archive_->GetNumberOfItems(&count), L"Cannot read the archive's item list");
    return count;
}

std::wstring T7zInArchive::ItemPath(uint32_t index) const {
    if (!opened_)
        throw SetupError(L"No archive is open");
    return ReadItemPath(archive_.get(), index);
}

bool T7zInArchive::ItemIsFolder(uint32_t index) const {
    if (!opened_)
        throw SetupError(L"No archive is open");
    return ReadItemIsFolder(archive_.get(), index);
}

uint64_t T7zInArchive::ItemSize(uint32_t index) const {
    if (!opened_)
        throw SetupError(L"No archive is open");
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
