#include "base/HeldFiles.h"

#include <sddl.h>
#include <winternl.h>

#include <optional>
#include <vector>

#include "base/Crc32.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/Module.h"
#include "base/Paths.h"
#include "base/Sha256.h"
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
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using NtQueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
using NtQueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileBasicInformation = 4;
constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileRenameInformation = 10;

// The layouts NtQueryInformationFile fills for the three classes above.
struct FileBasicInformation {
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    ULONG FileAttributes;
};
struct FileStandardInformation {
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};
struct FileInternalInformation {
    LARGE_INTEGER IndexNumber;
};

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

// What a file handle opened with `requested` is granted: its generic rights spelled out.
ACCESS_MASK FileAccessGranted(ACCESS_MASK requested) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&requested, &mapping);
    return requested;
}

// True for a link, or a handle that cannot be asked. Its attributes alone are asked:
// GetFileInformationByHandle asks the volume for its serial too, which under Wine is a round
// trip through the prefix's server to its mount manager, for each folder of a tree.
bool IsLink(HANDLE handle) {
    static const auto query =
        ProcAddress<NtQueryInformationFileFn>(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    DWORD attributes = 0;
    if (query != nullptr) {
        FileBasicInformation basic{};
        IO_STATUS_BLOCK status{};
        if (query(handle, &status, &basic, sizeof(basic), kFileBasicInformation) < 0)
            return true;
        attributes = basic.FileAttributes;
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info))
            return true;
        attributes = info.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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

// Opens an existing file with `access`, shared for reading only, never through a link. Another
// process's open for writing or renaming refuses ours for as long as it lasts: such opens are
// waited out for a while (whatever they changed, the caller's checks see).
UniqueFile OpenSharedForReading(const std::wstring& path, ACCESS_MASK access) {
    UniqueFile file;
    for (int attempt = 0; attempt < kHoldTries && !file; ++attempt) {
        if (attempt > 0)
            Sleep(kHoldRetryPauseMs);
        file.reset(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file && GetLastError() != ERROR_SHARING_VIOLATION)
            break;
    }
    return file;
}

// The CRC-32 of what `file` holds from its start; false (with the system's error) on a failed
// read. The file is left positioned at its start.
bool ContentCrc(HANDLE file, uint32_t& crc) {
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::vector<BYTE> buffer(1u << 16);
    crc = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return false;
        if (read == 0)
            break;
        crc = UpdateCrc32(crc, buffer.data(), read);
    }
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != FALSE;
}

} // namespace

ProtectedDescriptor::ProtectedDescriptor(const wchar_t* access) {
    // P: protected (nothing inherited from above); OICI: inherited by files and folders below.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access, SDDL_REVISION_1, descriptor_.put(),
                                                              nullptr))
        ThrowLastError(SharedFailureBuiltIn::errSecurityDescriptor);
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

namespace {

// The identity of a file below a held folder on the volume `volume`, with its attributes: the
// index, size and write time asked of the file alone. GetFileInformationByHandle asks the
// volume for its serial as well, which under Wine is a round trip to the prefix's server of
// about 0.3 ms per file, ten times the rest.
bool IdentityBelow(HANDLE file, DWORD volume, FileIdentity& identity, DWORD& attributes) {
    static const auto query =
        ProcAddress<NtQueryInformationFileFn>(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    if (query == nullptr) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file, &info))
            return false;
        identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                                info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime};
        attributes = info.dwFileAttributes;
        return true;
    }
    FileBasicInformation basic{};
    FileStandardInformation standard{};
    FileInternalInformation internal{};
    IO_STATUS_BLOCK status{};
    const NTSTATUS results[] = {
        query(file, &status, &basic, sizeof(basic), kFileBasicInformation),
        query(file, &status, &standard, sizeof(standard), kFileStandardInformation),
        query(file, &status, &internal, sizeof(internal), kFileInternalInformation),
    };
    for (const NTSTATUS result : results) {
        if (result < 0) {
            const auto toDosError =
                ProcAddress<RtlNtStatusToDosErrorFn>(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError");
            SetLastError(toDosError != nullptr ? toDosError(result) : ERROR_INVALID_HANDLE);
            return false;
        }
    }
    const auto low = [](const LARGE_INTEGER& value) { return static_cast<DWORD>(value.QuadPart); };
    const auto high = [](const LARGE_INTEGER& value) { return static_cast<DWORD>(value.QuadPart >> 32); };
    identity = FileIdentity{volume,
                            high(internal.IndexNumber),
                            low(internal.IndexNumber),
                            high(standard.EndOfFile),
                            low(standard.EndOfFile),
                            FILETIME{low(basic.LastWriteTime), high(basic.LastWriteTime)}};
    attributes = basic.FileAttributes;
    return true;
}

} // namespace

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                            info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime};
    return true;
}

UniqueFile CreateNewFileForWriting(const std::wstring& path, ACCESS_MASK access) {
    // CREATE_NEW fails for any existing name, a link included, so nothing is written through one.
    return UniqueFile(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

UniqueFile HoldWrittenFile(const std::wstring& path, const FileIdentity& written, ACCESS_MASK access) {
    UniqueFile held = OpenSharedForReading(path, access);
    if (!held)
        ThrowLastError(FailureBuiltIn::errHoldFile, {path});
    FileIdentity identity;
    if (IsLink(held.get()) || ListedAsLink(path) || !IdentityOf(held.get(), identity) ||
        !(identity == written))
        throw SetupError(FailureBuiltIn::errFileReplaced, {path});
    return held;
}

UniqueFile HoldInsteadOfWriter(const std::wstring& path, UniqueFile writer, ACCESS_MASK access) {
    FileIdentity written;
    if (!IdentityOf(writer.get(), written))
        ThrowLastError(SharedFailureBuiltIn::errReadBackFile, {path});
    // A reader that keeps the name from being renamed, replaced or deleted from before the
    // writer closes until the hold is open (the hold's own sharing cannot admit the writer).
    UniqueFile bridge(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!bridge)
        ThrowLastError(FailureBuiltIn::errHoldFile, {path});
    FileIdentity bridged;
    if (!IdentityOf(bridge.get(), bridged) || bridged.IndexLow != written.IndexLow ||
        bridged.IndexHigh != written.IndexHigh || bridged.Volume != written.Volume)
        throw SetupError(FailureBuiltIn::errFileReplaced, {path});
    writer.reset();
    return HoldWrittenFile(path, written, access);
}

ACCESS_MASK GrantedAccess(HANDLE handle) {
    const auto queryObject = ProcAddress<NtQueryObjectFn>(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject");
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    if (queryObject == nullptr ||
        queryObject(handle, ObjectBasicInformation, &info, sizeof(info), nullptr) < 0)
        return 0;
    return info.GrantedAccess;
}

bool MoveOpenFile(HANDLE file, const std::wstring& target) {
    return MoveOpenFile(file, target, GrantedAccess(file));
}

bool MoveOpenFile(HANDLE file, const std::wstring& target, ACCESS_MASK granted) {
    if ((granted & DELETE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto setInformation = ProcAddress<NtSetInformationFileFn>(ntdll, "NtSetInformationFile");
    const auto toDosError = ProcAddress<RtlNtStatusToDosErrorFn>(ntdll, "RtlNtStatusToDosError");
    if (setInformation == nullptr || toDosError == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    if (target.size() < 3 || target[1] != L':' || target[2] != L'\\') {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    // The system's own name form, which both the kernel and Wine take without translation.
    const std::wstring ntPath = L"\\??\\" + target;
    const size_t nameBytes = ntPath.size() * sizeof(wchar_t);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    memcpy(rename->FileName, ntPath.data(), nameBytes);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        setInformation(file, &status, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    if (result < 0) {
        SetLastError(toDosError(result));
        return false;
    }
    return true;
}

UniqueFile WriteHeldFile(const std::wstring& path, const void* bytes, size_t size) {
    UniqueFile held;
    {
        UniqueFile writer = CreateNewFileForWriting(path);
        if (!writer)
            ThrowLastError(SharedFailureBuiltIn::errCreateFile, {path});
        const auto* cursor = static_cast<const BYTE*>(bytes);
        size_t left = size;
        while (left > 0) {
            const DWORD chunk = left < (1u << 20) ? static_cast<DWORD>(left) : (1u << 20);
            DWORD done = 0;
            if (!WriteFile(writer.get(), cursor, chunk, &done, nullptr) || done != chunk)
                ThrowLastError(SharedFailureBuiltIn::errWriteFile, {path});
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
            ThrowLastError(SharedFailureBuiltIn::errReadBackFile, {path});
        if (read == 0)
            break;
        if (offset + read > size || memcmp(buffer.data(), expected + offset, read) != 0)
            throw SetupError(SharedFailureBuiltIn::errFileChanged, {path});
        offset += read;
    }
    if (offset != size)
        throw SetupError(SharedFailureBuiltIn::errFileChanged, {path});
    return held;
}

std::wstring HeldTree::Key(const std::wstring& path) {
    return WithoutTrailingBackslash(ToLower(path));
}

HeldTree::HeldTree(const std::wstring& root, size_t maxHeldFiles)
    : root_(WithTrailingBackslash(root)), maxHeldFiles_(maxHeldFiles) {
    UniqueFile folder = HoldFolder(root_);
    if (!folder)
        ThrowLastError(FailureBuiltIn::errCreateFolder, {root_});
    // Every folder below is held and none is a link, so every file made below lies on this
    // volume: its serial is asked once, here.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info))
        ThrowLastError(FailureBuiltIn::errReadFolder, {root_});
    volume_ = info.dwVolumeSerialNumber;
    folders_[Key(root_)] = std::move(folder);
}

void HeldTree::EnsureFolder(const std::wstring& folder) {
    const std::wstring target = WithTrailingBackslash(folder);
    if (!IsAtOrBelow(target, root_))
        throw SetupError(FailureBuiltIn::errFolderOutside, {target, root_});
    // From the root down, so that each folder is held before anything below it is made.
    for (size_t slash = target.find(L'\\', root_.size()); slash != std::wstring::npos;
         slash = target.find(L'\\', slash + 1)) {
        const std::wstring path = target.substr(0, slash);
        UniqueFile& held = folders_[Key(path)];
        if (held)
            continue;
        held = HoldFolder(path);
        if (!held)
            ThrowLastError(FailureBuiltIn::errCreateFolder, {path});
    }
}

HANDLE HeldTree::NewFile(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        throw SetupError(FailureBuiltIn::errNotFullPath, {path});
    const std::wstring key = Key(path);
    {
        const std::lock_guard<SlimLock> guard(lock_);
        EnsureFolder(path.substr(0, slash + 1));
        const auto earlier = files_.find(key); // an item given twice: our own earlier copy goes
        if (earlier != files_.end()) {
            if (earlier->second.Held)
                --heldFiles_;
            files_.erase(earlier);
        }
        writers_.erase(key);
    }
    // CREATE_NEW never opens what is there, a link included, and once made the writer keeps
    // the name from being renamed or deleted: nothing can be put under it any more. Whatever
    // stood there (a file, or a link, which a new file would otherwise be written through) is
    // removed, never opened, and the file made again. Its folder stays held meanwhile.
    const ACCESS_MASK access = loaded_.count(key) != 0 ? GENERIC_READ | GENERIC_WRITE : kStagedWriterAccess;
    UniqueFile writer = CreateNewFileForWriting(path, access);
    if (!writer && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) &&
        ListedAttributes(path)) {
        DeleteFileW(path.c_str());
        writer = CreateNewFileForWriting(path, access);
    }
    if (!writer)
        ThrowLastError(SharedFailureBuiltIn::errCreateFile, {path});
    const HANDLE lent = writer.get();
    const std::lock_guard<SlimLock> guard(lock_);
    writers_[key] = std::move(writer);
    return lent;
}

void HeldTree::HoldFile(const std::wstring& path, std::optional<uint32_t> crc,
                        std::optional<FileDigest> digest) {
    const std::wstring key = Key(path);
    const bool loaded = loaded_.count(key) != 0;
    UniqueFile last;
    bool keep = false; // held from its write: counted among the held files from here on
    {
        const std::lock_guard<SlimLock> guard(lock_);
        const auto writer = writers_.find(key);
        if (writer == writers_.end())
            throw SetupError(FailureBuiltIn::errFileNotMadeHere, {path});
        last = std::move(writer->second);
        writers_.erase(writer);
        keep = loaded || heldFiles_ < maxHeldFiles_;
        if (keep)
            ++heldFiles_;
    }
    StagedFile staged;
    try {
        // Nobody else can write while the writer is open: what it reads back is what was written.
        if (!crc) {
            uint32_t written = 0;
            if (!ContentCrc(last.get(), written))
                ThrowLastError(SharedFailureBuiltIn::errReadBackFile, {path});
            crc = written;
        }
        DWORD attributes = 0;
        if (!IdentityBelow(last.get(), volume_, staged.Written, attributes))
            ThrowLastError(SharedFailureBuiltIn::errReadBackFile, {path});
        staged.Crc = *crc;
        if (!digest) {
            digest = DigestOf(last.get());
            if (!digest)
                ThrowLastError(SharedFailureBuiltIn::errReadBackFile, {path});
        }
        staged.Digest = std::move(*digest);
        // A file that will not stay held can be written in place before its use. Four chosen
        // bytes match a CRC-32, so it is checked by its SHA-256 instead.
        staged.CheckedByDigest = !keep;
        if (loaded) {
            staged.Held = HoldInsteadOfWriter(path, std::move(last), GENERIC_READ);
            staged.HeldWith = FileAccessGranted(GENERIC_READ);
        } else if (keep) {
            staged.Held = std::move(last);
            staged.HeldWith = FileAccessGranted(kStagedWriterAccess);
            staged.HeldByWriter = true;
        }
    } catch (...) {
        if (keep) {
            const std::lock_guard<SlimLock> guard(lock_);
            --heldFiles_;
        }
        throw;
    }
    last.reset(); // beyond the limit: closed before the lock is taken again
    const std::lock_guard<SlimLock> guard(lock_);
    files_[key] = std::move(staged);
}

UniqueFile HeldTree::Reopened(const std::wstring& path, const StagedFile& staged) const {
    UniqueFile held = OpenSharedForReading(path, kStagedFileAccess);
    if (!held)
        ThrowLastError(FailureBuiltIn::errOpenUnpacked, {path});
    // The handle tells a link on Windows; Wine lists no file link as one, by handle or in its
    // folder, and opens its target, which the identity check then refuses (another file).
    FileIdentity identity;
    DWORD attributes = 0;
    if (!IdentityBelow(held.get(), volume_, identity, attributes))
        ThrowLastError(FailureBuiltIn::errReadUnpacked, {path});
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !(identity == staged.Written))
        throw SetupError(FailureBuiltIn::errFileReplaced, {path});
    if (staged.CheckedByDigest) {
        const std::optional<FileDigest> digest = DigestOf(held.get());
        if (!digest)
            ThrowLastError(FailureBuiltIn::errReadUnpacked, {path});
        if (!(*digest == staged.Digest))
            throw SetupError(SharedFailureBuiltIn::errFileChanged, {path});
    } else {
        uint32_t crc = 0;
        if (!ContentCrc(held.get(), crc))
            ThrowLastError(FailureBuiltIn::errReadUnpacked, {path});
        if (crc != staged.Crc)
            throw SetupError(SharedFailureBuiltIn::errFileChanged, {path});
    }
    return held;
}

HANDLE HeldTree::Reopen(const std::wstring& path, StagedFile& staged) {
    UniqueFile held = Reopened(path, staged);
    if (!staged.Held)
        ++heldFiles_;
    staged.Held = std::move(held);
    staged.HeldWith = FileAccessGranted(kStagedFileAccess);
    staged.HeldByWriter = false;
    return staged.Held.get();
}

HANDLE HeldTree::Hold(const std::wstring& path) {
    const std::lock_guard<SlimLock> guard(lock_);
    const auto found = files_.find(Key(path));
    if (found == files_.end())
        throw SetupError(FailureBuiltIn::errFileNotMadeHere, {path});
    StagedFile& staged = found->second;
    return staged.Held ? staged.Held.get() : Reopen(path, staged);
}

HANDLE HeldTree::HoldForLoading(const std::wstring& path) {
    const std::lock_guard<SlimLock> guard(lock_);
    const auto found = files_.find(Key(path));
    if (found == files_.end())
        throw SetupError(FailureBuiltIn::errFileNotMadeHere, {path});
    StagedFile& staged = found->second;
    if (staged.Held && !staged.HeldByWriter)
        return staged.Held.get();
    if (staged.Held) {
        staged.Held.reset();
        --heldFiles_;
    }
    return Reopen(path, staged);
}

std::optional<FileDigest> HeldTree::WrittenDigest(const std::wstring& path) const {
    const std::lock_guard<SlimLock> guard(lock_);
    const auto found = files_.find(Key(path));
    if (found == files_.end())
        return std::nullopt;
    return found->second.Digest;
}

UniqueFile HeldTree::Take(const std::wstring& path, ACCESS_MASK* access) {
    StagedFile staged;
    {
        const std::lock_guard<SlimLock> guard(lock_);
        const auto found = files_.find(Key(path));
        if (found == files_.end())
            throw SetupError(FailureBuiltIn::errFileNotMadeHere, {path});
        staged = std::move(found->second);
        files_.erase(found);
        if (staged.Held)
            --heldFiles_;
    }
    // Not held since its write: opened again and checked on the taker's own thread, so that
    // several takers check their files in parallel. The caller holds it from here on.
    if (!staged.Held) {
        staged.Held = Reopened(path, staged);
        staged.HeldWith = FileAccessGranted(kStagedFileAccess);
    }
    if (access != nullptr)
        *access = staged.HeldWith;
    return std::move(staged.Held);
}

bool HeldTree::Contains(const std::wstring& path) const {
    const std::lock_guard<SlimLock> guard(lock_);
    return files_.count(Key(path)) != 0;
}

size_t HeldTree::HeldFileCount() const {
    const std::lock_guard<SlimLock> guard(lock_);
    return heldFiles_;
}

void HeldTree::Release() noexcept {
    const std::lock_guard<SlimLock> guard(lock_);
    files_.clear();
    heldFiles_ = 0;
    writers_.clear();
    folders_.clear();
}

void HeldTree::ReleaseAndRemoveEmptyFolders() noexcept {
    {
        const std::lock_guard<SlimLock> guard(lock_);
        const std::wstring root = Key(root_);
        // A folder's key begins with its parent's, so it sorts after it: backwards, every folder
        // comes before the one it lies in. A folder that still holds a file (held or not) is not
        // empty and stays: a folder removal never touches what a folder holds.
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
            folder->second.reset();
            if (folder->first != root)
                RemoveDirectoryW(folder->first.c_str());
        }
    }
    Release();
}
