#include "engine/SevenZipStreams.h"

#include "base/Error.h"

namespace sevenzip {

namespace {
HRESULT LastErrorResult() {
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(code);
}
} // namespace

InFileStream::InFileStream(const std::wstring& path)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!file_)
        ThrowLastError(L"Cannot open archive \"" + path + L"\"");
}

bool InFileStream::Supports(REFIID iid) const {
    return IsEqualGUID(iid, IID_IInStream) || IsEqualGUID(iid, IID_ISequentialInStream);
}

HRESULT InFileStream::Read(void* data, UINT32 size, UINT32* processed) {
    DWORD read = 0;
    const BOOL ok = ReadFile(file_.get(), data, size, &read, nullptr);
    if (processed != nullptr)
        *processed = read;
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

bool OutFileStream::Supports(REFIID iid) const {
    return IsEqualGUID(iid, IID_ISequentialOutStream);
}

HRESULT OutFileStream::Write(const void* data, UINT32 size, UINT32* processed) {
    const auto* cursor = static_cast<const BYTE*>(data);
    UINT32 done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!WriteFile(file_.get(), cursor + done, size - done, &written, nullptr) || written == 0) {
            const HRESULT result = LastErrorResult();
            if (processed != nullptr)
                *processed = done;
            return result;
        }
        done += written;
    }
    if (processed != nullptr)
        *processed = done;
    return S_OK;
}

} // namespace sevenzip
