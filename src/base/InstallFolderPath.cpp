/*
 * Folder equality is SameText on the two stored texts, nothing else.
 */
#include "base/InstallFolderPath.h"

#include "base/WideString.h"

bool operator==(const InstallFolderPath& a, const InstallFolderPath& b) {
    return SameText(a.text_, b.text_);
}
