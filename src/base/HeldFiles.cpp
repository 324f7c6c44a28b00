#include "base/HeldFiles.h"

#include <sddl.h>
#include <winternl.h>

#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/Module.h"
#include "base/Paths.h"
#include "base/WideString.h"

namespace {

// A folder handle that lists, adds and traverses, and keeps others from deleting or renaming it.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                      FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// How long another process's open may keep us from holding a file: 100 times 10 ms.
constexpr int kHoldTries = 100;
constexpr DWORD kHoldRetryPauseMs = 10;

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

// NtCreateFile of a directory: the only call that makes a new directory and returns its handle
// in one step, so no other process can put something else under the name in between.
UniqueFile CreateDirectoryHandle(const std::wstring& path, ULONG disposition,
                                 PSECURITY_DESCRIPTOR descriptor) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto ntCreateFile = ProcAddress<NtCreateFileFn>(ntdll, "NtCreateFile");
    const auto toDosError = ProcAddress<RtlNtStatusToDosErrorFn>(ntdll, "RtlNtStatusToDosError");
    if (ntCreateFile == nullptr || toDosError == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return {};
    }
    const std::wstring folder = WithoutTrailingBackslash(path);
    if (folder.size() < 3 || folder[1] != L':' || folder[2] != L'\\') {
        SetLastError(ERROR_BAD_PATHNAME); // only full drive paths are ever made here
        return {};
    }
    std::wstring ntPath = L"\\??\\" + folder;
    UNICODE_STRING name;
    name.Buffer = ntPath.data();
    name.Length = static_cast<USHORT>(ntPath.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
    IO_STATUS_BLOCK status{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS result =
        ntCreateFile(&handle, kFolderAccess, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                     kFolderSharing, disposition,
                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | 0x00004000 /* backup intent */ |
                         0x00200000 /* FILE_OPEN_REPARSE_POINT */,
                     nullptr, 0);
    if (result < 0) {
        SetLastError(toDosError(result));
        return {};
    }
    return UniqueFile(handle);
}

bool IsLink(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return !GetFileInformationByHandle(handle, &info) ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The entry at `path` as its folder lists it: nothing, or its attributes. Wine opens a link's
// target even when asked not to follow it, but lists the link itself as a reparse point.
std::optional<DWORD> ListedAttributes(const std::wstring& path) {
    const std::wstring entry = WithoutTrailingBackslash(path);
    WIN32_FIND_DATAW data{};
    const UniqueFind find(FindFirstFileW(entry.c_str(), &data));
    if (!find)
        return std::nullopt;
    return data.dwFileAttributes;
}

bool ListedAsLink(const std::wstring& path) {
    const std::optional<DWORD> attributes = ListedAttributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring Key(const std::wstring& path) {
    return WithoutTrailingBackslash(ToLower(path));
}

} // namespace

ProtectedDescriptor::ProtectedDescriptor() {
    // P: protected (nothing inherited from above); OICI: inherited by files and folders below.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, descriptor_.put(), nullptr))
        ThrowLastError(L"Cannot build the work directory's security descriptor");
}

UniqueFile CreateNewFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    UniqueFile folder = CreateDirectoryHandle(path, FILE_CREATE, descriptor);
    if (!folder && GetLastError() == ERROR_FILE_EXISTS)
        SetLastError(ERROR_ALREADY_EXISTS);
    return folder;
}

UniqueFile HoldFolder(const std::wstring& path) {
    UniqueFile folder = CreateDirectoryHandle(path, FILE_OPEN_IF, nullptr);
    // Checked once held: a link cannot take the place of a held folder any more.
    if (folder && (IsLink(folder.get()) || ListedAsLink(path))) {
        folder.reset();
        SetLastError(ERROR_REPARSE_TAG_INVALID);
    }
    return folder;
}

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                            info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime};
    return true;
}

UniqueFile CreateNewFileForWriting(const std::wstring& path) {
    // CREATE_NEW fails for any existing name, a link included, so nothing is written through one.
    return UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

UniqueFile HoldWrittenFile(const std::wstring& path, const FileIdentity& written) {
    // Another process's open for writing or renaming refuses ours for as long as it lasts: such
    // opens are waited out for a while (whatever they changed, the checks below see).
    UniqueFile held;
    for (int attempt = 0; attempt < kHoldTries && !held; ++attempt) {
        if (attempt > 0)
            Sleep(kHoldRetryPauseMs);
        held.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!held && GetLastError() != ERROR_SHARING_VIOLATION)
            break;
    }
    if (!held)
        ThrowLastError(L"Cannot hold the file \"" + path + L"\"");
    FileIdentity identity;
    if (IsLink(held.get()) || ListedAsLink(path) || !IdentityOf(held.get(), identity) ||
        !(identity == written))
        throw SetupError(L"The file \"" + path + L"\" was replaced after it was written");
    return held;
}

UniqueFile HoldInsteadOfWriter(const std::wstring& path, UniqueFile writer) {
    FileIdentity written;
    if (!IdentityOf(writer.get(), written))
        ThrowLastError(L"Cannot read back file \"" + path + L"\"");
    // A reader that keeps the name from being renamed, replaced or deleted from before the
    // writer closes until the hold is open (the hold's own sharing cannot admit the writer).
    UniqueFile bridge(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FileIdentity bridged;
    if (!bridge || !IdentityOf(bridge.get(), bridged) || bridged.IndexLow != written.IndexLow ||
        bridged.IndexHigh != written.IndexHigh || bridged.Volume != written.Volume)
        throw SetupError(L"The file \"" + path + L"\" was replaced after it was written");
    writer.reset();
    return HoldWrittenFile(path, written);
}

UniqueFile WriteHeldFile(const std::wstring& path, const void* bytes, size_t size) {
    UniqueFile held;
    {
        UniqueFile writer = CreateNewFileForWriting(path);
        if (!writer)
            ThrowLastError(L"Cannot create file \"" + path + L"\"");
        const auto* cursor = static_cast<const BYTE*>(bytes);
        size_t left = size;
        while (left > 0) {
            const DWORD chunk = left < (1u << 20) ? static_cast<DWORD>(left) : (1u << 20);
            DWORD done = 0;
            if (!WriteFile(writer.get(), cursor, chunk, &done, nullptr) || done != chunk)
                ThrowLastError(L"Cannot write file \"" + path + L"\"");
            cursor += chunk;
            left -= chunk;
        }
        held = HoldInsteadOfWriter(path, std::move(writer));
    }
    // Between the writer's close and the hold the content could still change in place.
    std::vector<BYTE> buffer(1u << 16);
    const auto* expected = static_cast<const BYTE*>(bytes);
    size_t offset = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(held.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            ThrowLastError(L"Cannot read back file \"" + path + L"\"");
        if (read == 0)
            break;
        if (offset + read > size || memcmp(buffer.data(), expected + offset, read) != 0)
            throw SetupError(L"The file \"" + path + L"\" was changed after it was written");
        offset += read;
    }
    if (offset != size)
        throw SetupError(L"The file \"" + path + L"\" was changed after it was written");
    return held;
}

HeldTree::HeldTree(const std::wstring& root) : root_(WithTrailingBackslash(root)) {
    UniqueFile folder = HoldFolder(root_);
    if (!folder)
        ThrowLastError(L"Cannot create folder \"" + root_ + L"\"");
    folders_[Key(root_)] = std::move(folder);
}

void HeldTree::EnsureFolder(const std::wstring& folder) {
    const std::wstring target = WithTrailingBackslash(folder);
    if (ToLower(target).rfind(ToLower(root_), 0) != 0)
        throw SetupError(L"The folder \"" + target + L"\" is outside \"" + root_ + L"\"");
    // From the root down, so that each folder is held before anything below it is made.
    for (size_t slash = target.find(L'\\', root_.size()); slash != std::wstring::npos;
         slash = target.find(L'\\', slash + 1)) {
        const std::wstring path = target.substr(0, slash);
        UniqueFile& held = folders_[Key(path)];
        if (held)
            continue;
        held = HoldFolder(path);
        if (!held)
            ThrowLastError(L"Cannot create folder \"" + path + L"\"");
    }
}

UniqueFile HeldTree::NewFile(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        throw SetupError(L"Not a full path: \"" + path + L"\"");
    EnsureFolder(path.substr(0, slash + 1));
    const std::wstring key = Key(path);
    files_.erase(key); // an item given twice: our own earlier copy goes
    writers_.erase(key);
    // Whatever is there (a file, or a link, which a new file would otherwise be written
    // through) is removed, never opened.
    if (ListedAttributes(path))
        DeleteFileW(path.c_str());
    UniqueFile writer = CreateNewFileForWriting(path);
    if (!writer)
        ThrowLastError(L"Cannot create file \"" + path + L"\"");
    if (ListedAsLink(path))
        throw SetupError(L"The file \"" + path + L"\" was replaced by a link");
    HANDLE second = nullptr;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, writer.get(), self, &second, 0, FALSE, DUPLICATE_SAME_ACCESS))
        ThrowLastError(L"Cannot create file \"" + path + L"\"");
    writers_[key] = std::move(writer);
    return UniqueFile(second);
}

void HeldTree::HoldFile(const std::wstring& path) {
    const std::wstring key = Key(path);
    const auto writer = writers_.find(key);
    if (writer == writers_.end())
        throw SetupError(L"The file \"" + path + L"\" was not made here");
    UniqueFile last = std::move(writer->second); // the caller's second handle is closed
    writers_.erase(writer);
    files_[key] = HoldInsteadOfWriter(path, std::move(last));
}

void HeldTree::Release() noexcept {
    files_.clear();
    writers_.clear();
    folders_.clear();
}
