#pragma once
// Folders and files that this run creates and then holds open, so that no other process can
// rename, delete, replace or write them while the run uses them by their paths. The setup runs
// elevated: anything an unelevated process could swap between our write and our use (load,
// run, copy) would be run or installed with administrator rights.
//
// A folder is held without FILE_SHARE_DELETE, so neither it nor anything on the path below it
// can be renamed; a file is held for reading only and shared for reading only, which still lets
// the loader map it and CopyFileW read it, but refuses every write, move and deletion.
#include <windows.h>

#include <cstddef>
#include <map>
#include <string>

#include "base/Unique.h"

// The work directory's security descriptor: a protected DACL with full access for SYSTEM and
// the Administrators group only, inherited by every file and folder below.
class ProtectedDescriptor {
public:
    ProtectedDescriptor();
    PSECURITY_DESCRIPTOR get() const { return descriptor_.get(); }

private:
    UniqueLocalMemory descriptor_;
};

// Creates a new directory at the absolute `path` and returns it held; never an existing one
// (nothing, with ERROR_ALREADY_EXISTS, when the name is taken by anything, a link included).
// With a descriptor it is the directory's from the moment it exists.
UniqueFile CreateNewFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor = nullptr);

// Holds an existing directory, or creates it when missing, without following a link: a
// reparse point at the path is refused (nothing, ERROR_REPARSE_TAG_INVALID).
UniqueFile HoldFolder(const std::wstring& path);

// The identity of an open file: its volume and file index, and its size and last write time,
// which a change in place would alter.
struct FileIdentity {
    DWORD Volume = 0;
    DWORD IndexHigh = 0;
    DWORD IndexLow = 0;
    DWORD SizeHigh = 0;
    DWORD SizeLow = 0;
    FILETIME LastWrite{};
    bool operator==(const FileIdentity& other) const {
        return Volume == other.Volume && IndexHigh == other.IndexHigh && IndexLow == other.IndexLow &&
               SizeHigh == other.SizeHigh && SizeLow == other.SizeLow &&
               CompareFileTime(&LastWrite, &other.LastWrite) == 0;
    }
};
// False when the handle cannot be queried.
bool IdentityOf(HANDLE file, FileIdentity& identity);

// Creates a new file for writing (never an existing one, never through a link), shared for
// reading only. Nothing on failure, with the system's error.
UniqueFile CreateNewFileForWriting(const std::wstring& path);

// Opens the file just written (whose writer is closed) for reading only, shared for reading
// only, and checks that it is that file and not a link. Raises SetupError otherwise.
UniqueFile HoldWrittenFile(const std::wstring& path, const FileIdentity& written);

// Holds the file that `writer` (its last handle) wrote, in its place, with no moment in between
// at which another process could rename or replace it; a change in place in between shows in
// its size or write time. Raises SetupError.
UniqueFile HoldInsteadOfWriter(const std::wstring& path, UniqueFile writer);

// Writes `size` bytes to a new file at `path` and returns it held; its content is read back
// through the held handle and compared, so a change between the write and the hold is caught.
// Raises SetupError on any failure.
UniqueFile WriteHeldFile(const std::wstring& path, const void* bytes, size_t size);

// The folders and files of one tree that this run made and holds, by path (case ignored).
class HeldTree {
public:
    // Holds `root` (HoldFolder); every folder below it is made or held on demand.
    explicit HeldTree(const std::wstring& root);
    HeldTree(const HeldTree&) = delete;
    HeldTree& operator=(const HeldTree&) = delete;

    // Every folder from the root down to `folder` (below the root) held. Raises SetupError.
    void EnsureFolder(const std::wstring& folder);
    // A new file for writing at `path` below the root, its folders held first. A file already
    // there is deleted first (never written through). The tree keeps the writer; the caller
    // gets a second handle of it to write through and close. Raises SetupError.
    UniqueFile NewFile(const std::wstring& path);
    // Once the caller's handle is closed: closes the writer and holds the file, checked to be
    // the one written, unchanged. Raises SetupError.
    void HoldFile(const std::wstring& path);
    // Releases every hold.
    void Release() noexcept;

private:
    std::wstring root_;
    std::map<std::wstring, UniqueFile> folders_;
    std::map<std::wstring, UniqueFile> files_;
    std::map<std::wstring, UniqueFile> writers_;
};
