#include "engine/ResourceStream.h"

#include <windows.h>

#include <vector>

#include "app/Common.h"
#include "base/Error.h"
#include "base/Unique.h"

long long FileOffsetOfImageRange(const void* base, unsigned long rva, unsigned long size) {
    const auto* bytes = static_cast<const BYTE*>(base);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return -1;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return -1;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const unsigned long start = section->VirtualAddress;
        if (rva < start || rva - start > section->SizeOfRawData ||
            size > section->SizeOfRawData - (rva - start))
            continue;
        return static_cast<long long>(section->PointerToRawData) + (rva - start);
    }
    return -1;
}

void WriteResourceToFileStreamed(const std::wstring& name, const std::wstring& type,
                                 const std::wstring& path) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name.c_str(), type.c_str());
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr; // an address only; not read here
    if (bytes == nullptr)
        throw SetupError(L"Resource " + name + L" not found");
    const DWORD size = SizeofResource(module, info);
    const auto rva =
        static_cast<unsigned long>(static_cast<const BYTE*>(bytes) - reinterpret_cast<const BYTE*>(module));
    const long long offset = FileOffsetOfImageRange(module, rva, size);
    UniqueFile source(offset < 0 ? INVALID_HANDLE_VALUE
                                 : CreateFileW(ExeName().c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!source || !SetFilePointerEx(source.get(), position, nullptr, FILE_BEGIN)) {
        WriteResourceToFile(name, type, path);
        return;
    }

    UniqueFile target(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target)
        ThrowLastError(L"Cannot create file \"" + path + L"\"");
    std::vector<BYTE> buffer(1 << 20);
    DWORD left = size;
    while (left > 0) {
        const DWORD chunk = left < buffer.size() ? left : static_cast<DWORD>(buffer.size());
        DWORD read = 0;
        if (!ReadFile(source.get(), buffer.data(), chunk, &read, nullptr) || read != chunk)
            ThrowLastError(L"Cannot read resource " + name);
        DWORD written = 0;
        if (!WriteFile(target.get(), buffer.data(), chunk, &written, nullptr) || written != chunk)
            ThrowLastError(L"Cannot write file \"" + path + L"\"");
        left -= chunk;
    }
}
