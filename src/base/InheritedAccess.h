#pragma once
// The access a new file in a folder gets by inheritance, computed once from the folder's DACL,
// for files moved into the folder: a move keeps a file's old descriptor (here the private work
// directory's), where a new file would take its folder's inheritable entries.
#include <windows.h>

#include <string>
#include <vector>

class InheritedFileAccess {
public:
    // For files in the folder at `folder`. When its DACL cannot be read or holds entries this
    // cannot carry over itself, the system computes the access for each file instead.
    explicit InheritedFileAccess(const std::wstring& folder);
    // From the folder's descriptor `folderDescriptor` (with its DACL).
    explicit InheritedFileAccess(PSECURITY_DESCRIPTOR folderDescriptor);
    InheritedFileAccess(const InheritedFileAccess&) = delete;
    InheritedFileAccess& operator=(const InheritedFileAccess&) = delete;

    // Gives `file` (open with WRITE_DAC) the access; false with the system's error.
    bool ApplyTo(HANDLE file) const;
    // The DACL set by ApplyTo in the text form of descriptors ("D:AI(A;ID;...)..."), or empty
    // when the system computes it for each file.
    std::wstring Text() const;

private:
    void Compute(PSECURITY_DESCRIPTOR folderDescriptor);

    std::vector<BYTE> acl_; // empty: the system computes it
    SECURITY_DESCRIPTOR descriptor_{};
};
