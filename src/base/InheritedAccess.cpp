/*
 * Works out the access list a file takes from its folder by inheritance, then writes it to open
 * files through their handles. Both constructors pass a folder's security descriptor to Compute,
 * which turns the entries files inherit into a ready list in acl_ and points descriptor_ at it. A
 * non-empty acl_ is the sign that this worked. While it is empty, ApplyTo leaves the inheritance
 * to the system and Text returns nothing, so Compute may give up at any step as long as it has not
 * yet touched acl_.
 */
#include "base/InheritedAccess.h"

#include <aclapi.h>
#include <sddl.h>

#include "base/Unique.h"

namespace {

// The rights GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE and GENERIC_ALL stand for on a file.
GENERIC_MAPPING FileMapping() {
    return {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
}

// The SID the token gives new objects as `kind` (TokenOwner or TokenPrimaryGroup).
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const UniqueHandle owned(token);
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token, kind, info.data(), size, &size))
        return {};
    // TOKEN_OWNER and TOKEN_PRIMARY_GROUP both start with the SID pointer.
    const PSID sid = *reinterpret_cast<PSID*>(info.data());
    // The SID lies inside info, which dies with this function, so the caller gets its own copy of
    // the bytes.
    std::vector<BYTE> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

} // namespace

InheritedFileAccess::InheritedFileAccess(const std::wstring& folder) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, and READ_CONTROL is
    // enough to read its DACL.
    const UniqueFile handle(CreateFileW(folder.c_str(), READ_CONTROL,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    UniqueLocalMemory descriptor;
    if (handle &&
        GetSecurityInfo(handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                        nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put())) == ERROR_SUCCESS)
        Compute(descriptor.get());
}

InheritedFileAccess::InheritedFileAccess(PSECURITY_DESCRIPTOR folderDescriptor) {
    Compute(folderDescriptor);
}

void InheritedFileAccess::Compute(PSECURITY_DESCRIPTOR folderDescriptor) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // No DACL, or no entry a file inherits: a new file would get the token's default DACL.
    if (!GetSecurityDescriptorDacl(folderDescriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr)
        return;
    // Entries below keep bare pointers into these two buffers and into the folder's descriptor, so
    // all of them must stay alive until the list is built.
    const std::vector<BYTE> owner = TokenSid(TokenOwner);
    const std::vector<BYTE> group = TokenSid(TokenPrimaryGroup);
    struct Entry {
        BYTE Type;
        ACCESS_MASK Mask;
        PSID Sid;
    };
    std::vector<Entry> entries;
    // Grows to the exact byte size of the new list. For kPrivateFolderAccess: 8 for the header, 8
    // + 12 for SYSTEM and 8 + 16 for Administrators, 52 in all.
    DWORD size = sizeof(ACL);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            return;
        // An entry without this flag applies to the folder itself or to subfolders, not to files
        // in it.
        if ((header->AceFlags & OBJECT_INHERIT_ACE) == 0)
            continue;
        // Only plain allow and deny entries are carried over here; anything else the system does.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            return;
        // Both kinds share one layout: header, mask, SID.
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        // Inheritance replaces these placeholder SIDs with the new file's owner and group, taken
        // here from the process token. If the token could not be read, the whole list is given up
        // rather than written with an entry missing.
        if (IsWellKnown(sid, WinCreatorOwnerSid))
            sid = owner.empty() ? nullptr : const_cast<BYTE*>(owner.data());
        else if (IsWellKnown(sid, WinCreatorGroupSid))
            sid = group.empty() ? nullptr : const_cast<BYTE*>(group.data());
        if (sid == nullptr)
            return;
        // Generic bits mean nothing in an access check on a file, so they become file rights:
        // GENERIC_READ turns into FILE_GENERIC_READ, while a mask already made of file rights
        // passes unchanged.
        ACCESS_MASK mask = ace->Mask;
        GENERIC_MAPPING mapping = FileMapping();
        MapGenericMask(&mask, &mapping);
        entries.push_back({header->AceType, mask, sid});
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    }
    if (entries.empty())
        return;
    std::vector<BYTE> acl(size);
    auto* list = reinterpret_cast<ACL*>(acl.data());
    if (!InitializeAcl(list, size, ACL_REVISION))
        return;
    // Each call appends, which keeps the folder's order. The order matters because Windows reads
    // entries from first to last, and a deny must come before the allow it limits.
    for (const Entry& entry : entries) {
        const BOOL added =
            entry.Type == ACCESS_ALLOWED_ACE_TYPE
                ? AddAccessAllowedAceEx(list, ACL_REVISION, INHERITED_ACE, entry.Mask, entry.Sid)
                : AddAccessDeniedAceEx(list, ACL_REVISION, INHERITED_ACE, entry.Mask, entry.Sid);
        if (!added)
            return;
    }
    // Moved only once complete. The descriptor stores a pointer into acl_, not a copy, so acl_
    // must have its final buffer first and must not be resized afterwards.
    acl_ = std::move(acl);
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_.data()), FALSE);
    SetSecurityDescriptorControl(&descriptor_, SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED);
}

bool InheritedFileAccess::ApplyTo(HANDLE file) const {
    // Writes the list as it stands, with no inheritance worked out per file. The handle needs
    // WRITE_DAC.
    if (!acl_.empty())
        return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION,
                                       const_cast<SECURITY_DESCRIPTOR*>(&descriptor_)) != FALSE;
    // An empty DACL that is not protected: the system puts the folder's inheritable entries in.
    ACL empty;
    if (!InitializeAcl(&empty, sizeof(empty), ACL_REVISION))
        return false;
    const DWORD result = SetSecurityInfo(file, SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, &empty, nullptr);
    // SetSecurityInfo returns its error instead of setting it, so it is stored for callers to read
    // with GetLastError, as after the branch above.
    SetLastError(result);
    return result == ERROR_SUCCESS;
}

// For a folder with kPrivateFolderAccess this gives D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA): the same
// rights, marked as inherited and no longer passed on.
std::wstring InheritedFileAccess::Text() const {
    if (acl_.empty())
        return {};
    UniqueLocalMemory text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(const_cast<SECURITY_DESCRIPTOR*>(&descriptor_),
                                                              SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              reinterpret_cast<LPWSTR*>(text.put()), nullptr))
        return {};
    return std::wstring(static_cast<const wchar_t*>(text.get()));
}
