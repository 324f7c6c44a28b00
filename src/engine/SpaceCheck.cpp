#include "engine/SpaceCheck.h"

#include "app/Common.h"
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

std::optional<DiskFreeSpace> QueryDiskFreeSpace(const std::wstring& folderText) {
    const std::wstring root = SpaceQueryRoot(folderText);
    DiskFreeSpace space;
    DWORD totalClusters = 0;
    if (root.empty() || !GetDiskFreeSpaceW(root.c_str(), &space.SectorsPerCluster, &space.BytesPerSector,
                                           &space.FreeClusters, &totalClusters))
        return std::nullopt;
    return space;
}

bool HasEnoughSpace(const std::wstring& folderText, const std::wstring& sizeText) {
    const auto space = QueryDiskFreeSpace(folderText);
    return space && IsEnoughSpace(NeededMegabytes(sizeText), *space);
}
