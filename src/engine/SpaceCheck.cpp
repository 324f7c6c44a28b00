#include "engine/SpaceCheck.h"

#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/WideString.h"
#include "config/SetupConfig.h"

uint64_t FreeBytesOf(const DiskFreeSpace& space) {
    return uint64_t{space.FreeClusters} * space.BytesPerSector * space.SectorsPerCluster;
}

int64_t FreeMegabytesOf(uint64_t freeBytes) {
    // A 64-bit byte count divided by 2^20 is below 2^44, so the signed value always fits.
    return static_cast<int64_t>(freeBytes / 1024 / 1024);
}

bool IsEnoughSpace(int64_t neededMegabytes, const DiskFreeSpace& space) {
    return neededMegabytes < FreeMegabytesOf(FreeBytesOf(space));
}

std::wstring SpaceQueryRoot(const std::wstring& folderText) {
    const std::wstring drive = ExtractFileDrive(folderText);
    if (drive.size() > 2 && drive[0] == L'\\')
        return WithTrailingBackslash(drive);
    return drive;
}

bool HasEnoughSpace(const std::wstring& folderText, const std::wstring& sizeText) {
    // Only a path with a drive: a relative folder text has no volume we can rely on.
    if (SpaceQueryRoot(folderText).empty())
        return false;
    const auto freeBytes = FreeBytes(folderText);
    return freeBytes && NeededMegabytes(sizeText) < FreeMegabytesOf(*freeBytes);
}
