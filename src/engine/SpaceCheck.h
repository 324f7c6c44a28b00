#pragma once
// The install action's space check: is there room for the product on the target drive?
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// What GetDiskFreeSpaceW reports for a drive.
struct DiskFreeSpace {
    DWORD SectorsPerCluster = 0;
    DWORD BytesPerSector = 0;
    DWORD FreeClusters = 0;
};

// Free bytes as the unsigned 64-bit product of the three 32-bit counts.
uint64_t FreeBytesOf(const DiskFreeSpace& space);
// Whole free megabytes: the bytes divided by 1024, then by 1024.
int64_t FreeMegabytesOf(uint64_t freeBytes);
// Enough exactly when the megabytes needed are strictly below the free megabytes (signed 64-bit).
bool IsEnoughSpace(int64_t neededMegabytes, const DiskFreeSpace& space);

// The root that the space query is asked for: "C:" for a lettered drive, "\\server\share\" for a
// network path (the query takes a share only with its trailing backslash); empty otherwise.
std::wstring SpaceQueryRoot(const std::wstring& folderText);

// The whole check, asked of the volume that really holds the folder (DeepestExistingFolder): `sizeText` is
// the configuration's `Size` (a whole number of megabytes, or 200 when it is not one). A drive whose space
// cannot be read has no room we can rely on: not enough.
bool HasEnoughSpace(const std::wstring& folderText, const std::wstring& sizeText);
