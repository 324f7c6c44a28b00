#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "base/FileSystem.h"
#include "config/SetupConfig.h"
#include "engine/InstallSequence.h"
#include "engine/SpaceCheck.h"

namespace {

// A drive of one-byte clusters with exactly `bytes` free (below 4 GB).
DiskFreeSpace DriveWithBytes(uint32_t bytes) {
    return {1, 1, bytes};
}

struct SpaceCase {
    const char* name;
    const wchar_t* size;
    uint32_t freeBytes;
    bool enough;
};

TEST(SpaceCheck, NeededMustBeStrictlyBelowTheWholeFreeMegabytes) {
    const SpaceCase cases[] = {
        {"exactly 70 MB free fails", L"70", 73400320, false},
        {"71 MB free passes", L"70", 74448896, true},
        {"70 MB plus 1048575 bytes still counts as 70", L"70", 73400320 + 1048575, false},
        {"no Size needs 200: 200 MB fail", L"", 200u << 20, false},
        {"no Size needs 200: 201 MB pass", L"", 201u << 20, true},
        {"the shipped default is not a number: 200", L"95 MB", 200u << 20, false},
        {"0 needed, under a megabyte free", L"0", 1048575, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEnoughSpace(NeededMegabytes(c.size), DriveWithBytes(c.freeBytes)), c.enough) << c.name;
}

TEST(SpaceCheck, FreeBytesAreAnUnsigned64BitProductOfTheThreeCounts) {
    // 0xFFFFFFFF clusters of 8 sectors of 4096 bytes: far beyond 32 bits.
    const DiskFreeSpace huge{8, 4096, 0xFFFFFFFFu};
    EXPECT_EQ(FreeBytesOf(huge), 0xFFFFFFFFull * 4096 * 8);
    EXPECT_EQ(FreeMegabytesOf(FreeBytesOf(huge)), int64_t{0xFFFFFFFF} / 32);
    EXPECT_TRUE(IsEnoughSpace(int64_t{0xFFFFFFFF} / 32 - 1, huge));
    EXPECT_FALSE(IsEnoughSpace(int64_t{0xFFFFFFFF} / 32, huge));
    EXPECT_EQ(FreeMegabytesOf(2 * 1048576 - 1), 1);
}

TEST(SpaceCheck, QueryRootIsTheDrivePart) {
    EXPECT_EQ(SpaceQueryRoot(L"D:\\Apps\\Tonvia"), L"D:");
    EXPECT_EQ(SpaceQueryRoot(L"\\\\server\\share\\Apps"), L"\\\\server\\share\\");
    EXPECT_EQ(SpaceQueryRoot(L"Apps\\Tonvia"), L"");
}

// The volume asked is the one of the deepest folder that exists, so that a folder mounted from
// another volume counts as that volume.
TEST(SpaceCheck, TheDeepestExistingFolderIsAsked) {
    TempFolder temp;
    ForceDirectories(temp / L"Velmora");
    EXPECT_EQ(DeepestExistingFolder(temp / L"Velmora\\Tonvia\\deeper"), temp / L"Velmora\\");
    EXPECT_EQ(DeepestExistingFolder(temp / L"Velmora"), temp / L"Velmora\\");
    EXPECT_EQ(DeepestExistingFolder(L"Q:\\nowhere"), L"") << "a drive that does not exist";
    EXPECT_EQ(DeepestExistingFolder(L"Velmora\\Tonvia"), L"");
    EXPECT_TRUE(FreeBytes(temp / L"Velmora\\Tonvia").has_value());
    EXPECT_TRUE(HasEnoughSpace(temp / L"Velmora\\Tonvia", L"1"));
    EXPECT_FALSE(HasEnoughSpace(temp / L"Velmora\\Tonvia", L"2147483647"));
    // No drive at all (a relative folder text) cannot be relied on: not enough.
    EXPECT_FALSE(HasEnoughSpace(L"Velmora\\Tonvia", L"1"));
}

TEST(PlacementPercent, MapsItemsOntoTwentyToHundred) {
    struct Case {
        LPARAM item;
        int32_t divisor;
        int32_t percent;
    } const cases[] = {
        {0, 832, 20},         {831, 832, 99}, {416, 832, 60}, {1, 1, 100},
        {0, 1, 20},           {5, 0, 20}, // no divisor (never during placement): the start of placement
        {5, -3, 20},                      // nor a negative one
        {0x40000000, 1, 100},             // far beyond 32-bit products: capped, no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacementPercent(c.item, c.divisor), c.percent) << c.item << " of " << c.divisor;
}

} // namespace
