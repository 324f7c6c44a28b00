#pragma once
// The small COM objects we hand to 7z.dll: a reference-counted base and the two file streams.
// Each object owns what it opened and closes it when the library releases the last reference
// (the output stream borrows its file).
// No exception leaves a method: the library only ever sees HRESULTs.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/Sha256.h"
#include "base/Unique.h"
#include "engine/SevenZipInterfaces.h"

namespace sevenzip {

// Reference counting and QueryInterface for one interface (and its bases) of the library.
// Objects are made with new and delete themselves on their last Release.
template <typename Interface> class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || Supports(iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        // Optional interfaces the library asks for (stream size, password, callback extensions).
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // True for the ids of Interface and of its bases other than IUnknown.
    virtual bool Supports(REFIID iid) const = 0;

private:
    std::atomic<ULONG> references_{1};
};

// An archive file opened for reading, shared with other readers and writers.
class InFileStream final : public ComObject<IInStream> {
public:
    // Raises SetupError when the file cannot be opened.
    explicit InFileStream(const std::wstring& path);

    HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override;
    HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* newPosition) override;

private:
    bool Supports(REFIID iid) const override;
    UniqueFile file_;
};

// An archive in memory that belongs to the program's mapped image: read in place, never copied.
// Pages that a forward read has passed over are released as it goes (ReleaseImagePages), so the
// archive never becomes resident as a whole; a seek back simply reads them in again.
class InImageStream final : public ComObject<IInStream> {
public:
    InImageStream(const BYTE* data, size_t size) : data_(data), size_(size) {}

    HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override;
    HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* newPosition) override;

private:
    bool Supports(REFIID iid) const override;
    const BYTE* data_;
    size_t size_;
    size_t position_ = 0;
    size_t lastReadEnd_ = static_cast<size_t>(-1);
};

// The file of one extracted item, written through a handle that the stream borrows (the staging
// tree's writer, which stays open after the stream is done). The bytes are hashed as they are
// written, on the decoder's thread. Once detached the stream writes nothing more, however long
// the library keeps it; `written` (if given) then holds the file's size and SHA-256, unless the
// hash could not be taken.
class OutFileStream final : public ComObject<ISequentialOutStream> {
public:
    explicit OutFileStream(HANDLE file, std::shared_ptr<std::optional<FileDigest>> written = {});

    HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) override;
    // From here on every write fails; the handle is the lender's again, and the digest of what
    // was written is given.
    void Detach();

private:
    bool Supports(REFIID iid) const override;
    HANDLE file_;
    std::shared_ptr<std::optional<FileDigest>> written_;
    std::optional<Sha256> hash_;
    uint64_t size_ = 0;
};

} // namespace sevenzip
