#include "engine/InheritedAccess.h"

#include <aclapi.h>

#include <cstring>

#include "app/Common.h"
#include "base/Unique.h"

namespace {

bool IsCreatorSid(PSID sid) {
    // S-1-3-0 and S-1-3-1 stand for whoever creates an object; the system puts the creator in
    // their place, and a placed file already has its owner.
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    return std::memcmp(GetSidIdentifierAuthority(sid), &creator, sizeof(creator)) == 0;
}

} // namespace

std::vector<BYTE> InheritedFileAccessList(const ACL* folderList) {
    struct Entry {
        bool Allow;
        ACCESS_MASK Mask;
        PSID Sid;
    };
    std::vector<Entry> entries;
    DWORD size = sizeof(ACL);
    GENERIC_MAPPING fileRights{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; folderList != nullptr && i < folderList->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(const_cast<ACL*>(folderList), i, &ace))
            break;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if ((header->AceFlags & OBJECT_INHERIT_ACE) == 0 ||
            (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE))
            continue;
        auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace); // a denied entry has the same layout
        PSID sid = &entry->SidStart;
        if (IsCreatorSid(sid))
            continue;
        ACCESS_MASK mask = entry->Mask;
        MapGenericMask(&mask, &fileRights);
        entries.push_back({header->AceType == ACCESS_ALLOWED_ACE_TYPE, mask, sid});
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    }
    std::vector<BYTE> bytes(size);
    auto* list = reinterpret_cast<ACL*>(bytes.data());
    InitializeAcl(list, size, ACL_REVISION);
    for (const Entry& entry : entries) {
        if (entry.Allow)
            AddAccessAllowedAceEx(list, ACL_REVISION, INHERITED_ACE, entry.Mask, entry.Sid);
        else
            AddAccessDeniedAceEx(list, ACL_REVISION, INHERITED_ACE, entry.Mask, entry.Sid);
    }
    return bytes;
}

bool ResetToInheritedAccess(const std::wstring& path) {
    std::wstring folder = ExtractFilePath(path);
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    PACL folderList = nullptr;
    UniqueLocalMemory descriptor;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &folderList, nullptr,
                              reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put())) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> list = InheritedFileAccessList(folderList);
    // Written as it stands (SetNamedSecurityInfoW would work out inheritance again, at three
    // times the cost per file under Wine); not protected and marked as inheriting, so that
    // later changes of the folder still reach the file.
    SECURITY_DESCRIPTOR file;
    return InitializeSecurityDescriptor(&file, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&file, TRUE, reinterpret_cast<ACL*>(list.data()), FALSE) &&
           SetSecurityDescriptorControl(&file, SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED) &&
           SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, &file);
}
