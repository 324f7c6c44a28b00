#pragma once
// Shared by the tests of the install record and of its writer.
#include "record/InstallRecord.h"

// The same folder and the same items in the same order, each with its path as written.
inline bool SameItems(const InstallRecord& a, const InstallRecord& b) {
    if (a.InstallDir != b.InstallDir || a.Items.size() != b.Items.size())
        return false;
    for (size_t i = 0; i < a.Items.size(); ++i)
        if (!a.Items[i].SameAs(b.Items[i]) || a.Items[i].Path != b.Items[i].Path)
            return false;
    return true;
}
