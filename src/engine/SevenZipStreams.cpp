/*
 * Gives the 7-Zip library its input and takes its output: archive bytes come from a file or from
 * mapped memory, and unpacked bytes go to a file handle lent by the caller. Both input streams
 * keep a current position that Seek moves and Read advances. The output stream hashes and counts
 * what it writes, and Detach ends the writing and publishes the digest. Failures in Read, Seek and
 * Write come back as HRESULTs, while a failed open raises an error from the constructor.
 */
#include "engine/SevenZipStreams.h"

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "engine/ResourceStream.h"

namespace sevenzip {

namespace {
// Has to run right after the failed call, before another one changes the thread's last error.
// ERROR_SUCCESS would convert to S_OK, so it becomes E_FAIL.
HRESULT LastErrorResult() {
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(code);
}
} // namespace

InFileStream::InFileStream(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!file_)
        ThrowLastError(FailureBuiltIn::errOpenArchive, {path});
}

bool InFileStream::Supports(REFIID iid) const {
    return IsEqualGUID(iid, IID_IInStream) || IsEqualGUID(iid, IID_ISequentialInStream);
}

HRESULT InFileStream::Read(void* data, UINT32 size, UINT32* processed) {
    DWORD read = 0;
    const BOOL ok = ReadFile(file_.get(), data, size, &read, nullptr);
    if (processed != nullptr)
        *processed = read;
    // At the end of the file ReadFile succeeds with 0 bytes, so the caller sees S_OK and a count
    // of 0.
    return ok ? S_OK : LastErrorResult();
}

HRESULT InFileStream::Seek(INT64 offset, UINT32 origin, UINT64* newPosition) {
    if (origin > FILE_END)
        return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file_.get(), distance, &position, origin))
        return LastErrorResult();
    if (newPosition != nullptr)
        *newPosition = static_cast<UINT64>(position.QuadPart);
    return S_OK;
}

bool InImageStream::Supports(REFIID iid) const {
    return IsEqualGUID(iid, IID_IInStream) || IsEqualGUID(iid, IID_ISequentialInStream);
}

HRESULT InImageStream::Read(void* data, UINT32 size, UINT32* processed) {
    const size_t start = position_;
    // The position may lie past the end. With size_ 100, a read of 20 at 90 gives 10 bytes, and
    // one at 120 gives none.
    const size_t count = start >= size_ ? 0 : (size_ - start < size ? size_ - start : size);
    if (count > 0)
        memcpy(data, data_ + start, count);
    position_ = start + count;
    if (processed != nullptr)
        *processed = static_cast<UINT32>(count);
    if (count > 0) {
        // A read that goes on from the last one also completes the page that one ended in.
        const uintptr_t address = reinterpret_cast<uintptr_t>(data_ + start);
        // After a seek the bytes before start may be unread, so the range then begins at start
        // itself.
        const uintptr_t from = start == lastReadEnd_ ? (address & ~uintptr_t{4095}) : address;
        ReleaseImagePages(reinterpret_cast<const void*>(from), address + count - from);
        lastReadEnd_ = position_;
    }
    return S_OK;
}

HRESULT InImageStream::Seek(INT64 offset, UINT32 origin, UINT64* newPosition) {
    INT64 base = 0;
    switch (origin) {
    case FILE_BEGIN:
        break;
    case FILE_CURRENT:
        base = static_cast<INT64>(position_);
        break;
    case FILE_END:
        base = static_cast<INT64>(size_);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // With base 100, offset -100 lands on 0 and -101 is refused.
    if (offset < -base)
        return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
    position_ = static_cast<size_t>(base + offset);
    if (newPosition != nullptr)
        *newPosition = position_;
    return S_OK;
}

bool OutFileStream::Supports(REFIID iid) const {
    return IsEqualGUID(iid, IID_ISequentialOutStream);
}

OutFileStream::OutFileStream(HANDLE file, std::shared_ptr<std::optional<FileDigest>> written)
    : file_(file), written_(std::move(written)) {
    if (written_)
        hash_.emplace();
}

void OutFileStream::Detach() {
    // Cleared before the early return, so writes fail even when no digest is wanted.
    file_ = nullptr;
    if (!written_ || !hash_)
        return;
    *written_ = FileDigest{size_, hash_->Finish()};
    hash_.reset();
}

HRESULT OutFileStream::Write(const void* data, UINT32 size, UINT32* processed) {
    if (file_ == nullptr) {
        if (processed != nullptr)
            *processed = 0;
        return E_FAIL;
    }
    const auto* cursor = static_cast<const BYTE*>(data);
    UINT32 done = 0;
    while (done < size) {
        DWORD written = 0;
        // Zero bytes written counts as failure, otherwise the loop would never end.
        if (!WriteFile(file_, cursor + done, size - done, &written, nullptr) || written == 0) {
            const HRESULT result = LastErrorResult();
            if (processed != nullptr)
                *processed = done;
            return result;
        }
        if (hash_)
            hash_->Update(cursor + done, written);
        size_ += written;
        done += written;
    }
    if (processed != nullptr)
        *processed = done;
    return S_OK;
}

} // namespace sevenzip
