/*
 * Finds resources in the running program's image and copies them out to files. WriteResourceToFile
 * looks the resource up before it opens the target, so a missing resource leaves an existing file
 * untouched.
 */
#include "base/Resources.h"

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/Unique.h"

ImageResource FindImageResource(const wchar_t* name, const wchar_t* type) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name, type);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr; // an address only; not read here
    // A failure at any of the three steps arrives here as null.
    if (bytes == nullptr)
        throw SetupError(SharedFailureBuiltIn::errResourceNotFound, {name});
    // The pointer refers to the mapped image itself, so nobody frees it.
    return ImageResource{static_cast<const BYTE*>(bytes), SizeofResource(module, info)};
}

void WriteResourceToFile(const std::wstring& name, const std::wstring& type, const std::wstring& path) {
    const ImageResource resource = FindImageResource(name.c_str(), type.c_str());
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        ThrowLastError(SharedFailureBuiltIn::errCreateFile, {path});
    const BYTE* cursor = resource.Data;
    DWORD left = resource.Size;
    // A write may take fewer bytes than asked, so the loop continues from where it stopped; an
    // empty resource leaves an empty file.
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file.get(), cursor, left, &written, nullptr))
            ThrowLastError(SharedFailureBuiltIn::errWriteFile, {path});
        // A successful write of nothing would repeat forever and sets no error of its own, so one
        // is supplied.
        if (written == 0)
            ThrowSystemError(ERROR_WRITE_FAULT, SharedFailureBuiltIn::errWriteFile, {path});
        cursor += written;
        left -= written;
    }
}
