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

std::wstring DeepestExistingFolder(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty()) {
        if (folder.size() >= 2 && DirectoryExists(folder))
            return WithTrailingBackslash(folder);
        while (!folder.empty() && folder.back() == L'\\')
            folder.pop_back();
        const size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return {};
        folder.erase(slash + 1);
    }
    return {};
}

std::optional<uint64_t> FreeBytesBelow(const std::wstring& path) {
    const std::wstring folder = DeepestExistingFolder(path);
    ULARGE_INTEGER available{};
    if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

bool HasEnoughSpace(const std::wstring& folderText, const std::wstring& sizeText) {
    // Only a path with a drive: a relative folder text has no volume we can rely on.
    if (SpaceQueryRoot(folderText).empty())
        return false;
    const auto freeBytes = FreeBytesBelow(folderText);
    return freeBytes && NeededMegabytes(sizeText) < FreeMegabytesOf(*freeBytes);
}
