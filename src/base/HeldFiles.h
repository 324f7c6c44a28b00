#pragma once
// Folders and files that this run creates and then holds open, so that no other process can
// rename, delete, replace or write them while the run uses them by their paths. The setup runs
// elevated: anything an unelevated process could swap between our write and our use (load,
// run, copy) would be run or installed with administrator rights.
//
// A folder is held without FILE_SHARE_DELETE, so neither it nor anything on the path below it
// can be renamed; a file is held shared for reading only, which still lets the loader map it
// and CopyFileW read it, but refuses every write, move and deletion by anyone else.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/Sha256.h"
#include "base/SlimLock.h"
#include "base/Unique.h"

// The work directory's access: a protected DACL with full access for SYSTEM and the
// Administrators group only, inherited by every file and folder below.
inline constexpr const wchar_t* kPrivateFolderAccess = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The access of a folder under Program Files: SYSTEM and Administrators full control, Users
// read and execute (0x1200a9), protected from what its parent would pass on, inherited below.
inline constexpr const wchar_t* kProgramFolderAccess =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// A security descriptor made from its text form (kPrivateFolderAccess unless told).
class ProtectedDescriptor {
public:
    explicit ProtectedDescriptor(const wchar_t* access = kPrivateFolderAccess);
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

// Creates a new file for reading and writing, or with `access` (never an existing one, never
// through a link), shared for reading only. Nothing on failure, with the system's error.
UniqueFile CreateNewFileForWriting(const std::wstring& path,
                                   ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE);

// Opens the file just written (whose writer is closed) with `access`, shared for reading only,
// and checks that it is that file and not a link. Raises SetupError otherwise.
UniqueFile HoldWrittenFile(const std::wstring& path, const FileIdentity& written,
                           ACCESS_MASK access = GENERIC_READ);

// Holds the file that `writer` (its last handle) wrote, in its place, with no moment in between
// at which another process could rename or replace it; a change in place in between shows in
// its size or write time. Raises SetupError.
UniqueFile HoldInsteadOfWriter(const std::wstring& path, UniqueFile writer,
                               ACCESS_MASK access = GENERIC_READ);

// How the files of a tree are held. The writer itself stays open as the hold (nobody else can
// open the file but to read it); one beyond the tree's limit, or one to be loaded, which the
// loader refuses to map while anyone may write it, is opened again with kStagedFileAccess and
// checked. Either can move the file and give it its new folder's access itself, so placing it
// needs no second open.
constexpr ACCESS_MASK kStagedWriterAccess = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL;
constexpr ACCESS_MASK kStagedFileAccess = GENERIC_READ | DELETE | WRITE_DAC | READ_CONTROL;

// At most this many files of a tree are held at once. Under Wine every open file is a
// descriptor of the prefix's server, whose hard limit is shared by all its processes (20,000 on
// some hosts); Windows takes millions of handles. 8,192 stays under half of that limit and keeps
// payloads of several thousand files wholly held (measured on 20,000 files of 4 KiB: 10 % faster
// than 4,096); a file beyond it is checked when it is taken.
constexpr size_t kMaxHeldFiles = 8192;

// The access `handle` was opened with (0 when it cannot be queried).
ACCESS_MASK GrantedAccess(HANDLE handle);

// Moves the open `file` (opened with DELETE) to the full path `target`, replacing a file there,
// through the handle: no other open of it is needed. False with the system's error (a handle
// without DELETE is refused, as Windows does; Wine would move the file).
bool MoveOpenFile(HANDLE file, const std::wstring& target);
// As above, with the access the handle was opened with (GrantedAccess) already known.
bool MoveOpenFile(HANDLE file, const std::wstring& target, ACCESS_MASK granted);

// Writes `size` bytes to a new file at `path` and returns it held; its content is read back
// through the held handle and compared, so a change between the write and the hold is caught.
// Raises SetupError on any failure.
UniqueFile WriteHeldFile(const std::wstring& path, const void* bytes, size_t size);

// The folders and files of one tree that this run made and holds, by path (case ignored).
// NewFile and HoldFile may be called from several threads at once, each thread writing files of
// its own (one path is made by one thread at a time), and so may Take, each thread taking files
// of its own; EnsureFolder and WillLoad from one thread while no file is made. Only the tree's
// records are taken under its lock: the files are made, checked and read back by their writers'
// threads, and checked again by their takers' threads, in parallel.
class HeldTree {
public:
    // Holds `root` (HoldFolder); every folder below it is made or held on demand. At most
    // `maxHeldFiles` files are held at once.
    explicit HeldTree(const std::wstring& root, size_t maxHeldFiles = kMaxHeldFiles);
    // The file at `path`, once made, is to be loaded from here: it is always held, and held the
    // way the loader can map it beside (HoldForLoading), from before its writer closes.
    void WillLoad(const std::wstring& path) { loaded_.insert(Key(path)); }
    HeldTree(const HeldTree&) = delete;
    HeldTree& operator=(const HeldTree&) = delete;

    // Every folder from the root down to `folder` (below the root) held. Raises SetupError.
    void EnsureFolder(const std::wstring& folder);
    // A new file for writing at `path` below the root, its folders held first. A file already
    // there is deleted first (never written through). The tree keeps the writer
    // (kStagedWriterAccess; for a file to be loaded, reading and writing only) and lends it to
    // the caller to write through: the caller never closes it, and stops using it before
    // HoldFile. (A second handle for the caller would cost three round trips to the server per
    // file under Wine: its duplication, its descriptor and its close.) Raises SetupError.
    HANDLE NewFile(const std::wstring& path);
    // Once the caller has done with the writer. Its identity, CRC-32 (`crc`, the archive's, or
    // read back through the writer) and digest (`digest`, taken from the bytes as they were
    // written, or read back through the writer) are kept; while fewer files than the limit are
    // held, the
    // writer stays open as the file's hold, else it is closed. A file to be loaded is held in
    // the writer's place (HoldInsteadOfWriter, for reading). Raises SetupError.
    void HoldFile(const std::wstring& path, std::optional<uint32_t> crc = std::nullopt,
                  std::optional<FileDigest> digest = std::nullopt);
    // What the file at `path` held when it was written (size and SHA-256); nothing for a file
    // the tree does not hold.
    std::optional<FileDigest> WrittenDigest(const std::wstring& path) const;
    // The file at `path`, held: its hold, or the file opened again (no link followed) with
    // kStagedFileAccess, shared for reading only, and checked to be the very file written
    // (volume, index, size, write time) with the content written: its SHA-256 for a file that
    // was not held from its write (a writer who chooses bytes cannot match it), else its CRC-32.
    // The tree keeps the hold. Raises SetupError naming the system's reason or what changed.
    HANDLE Hold(const std::wstring& path);
    // As Hold, but never the writer: a hold the loader can map the file beside (for a file not
    // named to WillLoad, opened again and checked).
    HANDLE HoldForLoading(const std::wstring& path);
    // As Hold, and the caller takes the hold over from the tree (it holds one file fewer). With
    // `access`, the access the hold was granted (kStagedWriterAccess, kStagedFileAccess, or
    // GENERIC_READ for a file held for loading, generic rights spelled out), so that nobody
    // needs to ask the handle.
    UniqueFile Take(const std::wstring& path, ACCESS_MASK* access = nullptr);
    // True for a file the tree made and has not given up.
    bool Contains(const std::wstring& path) const;
    // How many of its files the tree holds now.
    size_t HeldFileCount() const;
    // Releases every hold.
    void Release() noexcept;
    // Releases every hold and removes each folder below the root that is empty by then (one
    // that still holds anything stays): once every file has been taken away, removing the
    // folders by the names the tree knows costs half of listing them first under Wine.
    void ReleaseAndRemoveEmptyFolders() noexcept;

private:
    static std::wstring Key(const std::wstring& path);
    struct StagedFile {
        UniqueFile Held;          // empty while not held
        ACCESS_MASK HeldWith = 0; // the access Held was granted
        bool HeldByWriter = false;
        FileIdentity Written;
        uint32_t Crc = 0;
        FileDigest Digest;            // what it held when written
        bool CheckedByDigest = false; // not held from its write: checked by Digest when taken
    };
    // The file at `path` opened again and checked to be `staged` (identity and content).
    UniqueFile Reopened(const std::wstring& path, const StagedFile& staged) const;
    HANDLE Reopen(const std::wstring& path, StagedFile& staged);

    mutable SlimLock lock_; // several decoders make files, several placers take them, at once
    std::wstring root_;
    DWORD volume_ = 0; // the root's volume serial, which every file below shares
    size_t maxHeldFiles_;
    size_t heldFiles_ = 0;
    std::map<std::wstring, UniqueFile> folders_;
    std::map<std::wstring, StagedFile> files_;
    std::map<std::wstring, UniqueFile> writers_;
    std::set<std::wstring> loaded_;
};
