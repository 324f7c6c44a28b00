#pragma once
// Our declarations of the COM-style interfaces that 7z.dll speaks. They follow the library's
// binary interface: every method is __stdcall on top of the Windows IUnknown, the methods stand
// in the library's order, and no interface has a virtual destructor (it would shift the table).
#include <windows.h>

#include <propidl.h>

#include <cstdint>

namespace sevenzip {

// {23170F69-40C1-278A-0000-00GG00II0000}: the library's interface ids, by group and id.
constexpr GUID InterfaceId(uint8_t group, uint8_t id) {
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

constexpr GUID IID_ISequentialInStream = InterfaceId(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = InterfaceId(0x03, 0x02);
constexpr GUID IID_IInStream = InterfaceId(0x03, 0x03);
constexpr GUID IID_IProgress = InterfaceId(0x00, 0x05);
constexpr GUID IID_IArchiveOpenCallback = InterfaceId(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = InterfaceId(0x06, 0x20);
constexpr GUID IID_IInArchive = InterfaceId(0x06, 0x60);
constexpr GUID IID_ISetProperties = InterfaceId(0x06, 0x03);

// The 7z format handler's class id.
constexpr GUID CLSID_Format7z = {
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Item properties.
constexpr PROPID kpidPath = 3;    // VT_BSTR, backslash separators
constexpr PROPID kpidIsDir = 6;   // VT_BOOL
constexpr PROPID kpidSize = 7;    // VT_UI8 (smaller unsigned types for small items), the unpacked size
constexpr PROPID kpidCRC = 19;    // VT_UI4, the CRC-32 of the unpacked data; empty when not stored
constexpr PROPID kpidMethod = 22; // VT_BSTR, the item's coder chain, such as "LZMA2:24 BCJ"
constexpr PROPID kpidBlock = 27;  // VT_UI4, the item's solid block; empty for an item without data

// Ask modes of the extract callback.
constexpr int32_t kExtract = 0;
// Results given to SetOperationResult; every other value is a failure of that item.
constexpr int32_t kOperationOK = 0;
constexpr int32_t kUnsupportedMethod = 1;

struct ISequentialInStream : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) = 0;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) = 0;
};

struct IInStream : ISequentialInStream {
    // origin is FILE_BEGIN, FILE_CURRENT or FILE_END.
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* newPosition) = 0;
};

struct IProgress : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completed) = 0;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** stream,
                                                INT32 askMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 askMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) = 0;
};

struct IInArchive : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64* maxCheckStartPosition,
                                           IArchiveOpenCallback* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID property, PROPVARIANT* value) = 0;
    // indices null and count (UInt32)-1 extract every item.
    virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 count, INT32 testMode,
                                              IArchiveExtractCallback* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID property, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32 index, BSTR* name, PROPID* property,
                                                      VARTYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32 index, BSTR* name, PROPID* property,
                                                             VARTYPE* type) = 0;
};

// Settings of a format handler by name, given before the archive is opened. The 7z handler
// reads "mt" (VT_UI4: decoder threads) and "memuse" (VT_UI8: bytes the decoder may hold; a
// smaller limit makes it use fewer threads) for unpacking too.
struct ISetProperties : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                                    UINT32 count) = 0;
};

// Exports of the library.
using CreateObjectFn = HRESULT(WINAPI*)(const GUID* classId, const GUID* interfaceId, void** object);
using GetHandlerPropertyFn = HRESULT(WINAPI*)(PROPID property, PROPVARIANT* value);

} // namespace sevenzip
