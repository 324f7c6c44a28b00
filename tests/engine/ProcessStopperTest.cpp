/*
 * Checks how StopProductProcesses ends a fixed set of programs, first through fake process
 * functions and then through a library DLL given by path. The fake logs each query, kill and pause
 * as text in one list, so a test can count single entries or compare the whole sequence. The last
 * two tests start live sample programs instead and look at whether they still run afterwards.
 */
#include <gtest/gtest.h>

#include <map>

#include "EngineTestSupport.h"
#include "processes/ProcessStopper.h"

namespace {

// A stand-in for the process library that can keep a process "running" through any number
// of kills, which no real process does once TerminateProcess has reached it.
struct FakeProcesses {
    // Each kill of a listed name lowers its number, and zero or less reads as not running.
    std::map<std::string, int> killsToEnd; // absent: not running; a huge count: never ends
    std::vector<std::string> calls;

    // The callbacks capture this, so the fake must outlive the ProcessControl it hands out.
    ProcessControl Control() {
        return ProcessControl{
            [this](const char* name) {
                calls.push_back(std::string("running? ") + name);
                auto it = killsToEnd.find(name);
                return it != killsToEnd.end() && it->second > 0;
            },
            [this](const char* name) {
                calls.push_back(std::string("kill ") + name);
                auto it = killsToEnd.find(name);
                if (it != killsToEnd.end())
                    --it->second;
            },
            [this](DWORD ms) { calls.push_back("pause " + std::to_string(ms)); },
        };
    }
    // Compares whole entries, so counting "kill Sub.exe" does not pick up "kill Sub2.exe".
    size_t Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

} // namespace

TEST(ProcessStopping, MainExecutableKillLoopIsBounded) {
    const struct {
        const char* name;
        int killsToEnd;
        // Nine kills are the limit, and no pause follows the ninth, hence 8 pauses. A process that
        // ends earlier still gets the pause after its last kill: three kills give three pauses.
        size_t kills;
        size_t pauses;
    } cases[] = {
        {"keeps running", 1000, 9, 8},
        {"goes at the first kill", 1, 1, 1}, // the pause comes before
                                             // asking again
        {"goes at the third kill", 3, 3, 3},
        {"goes at the ninth kill", 9, 9, 8},
        {"not running", 0, 0, 0},
    };
    for (const auto& c : cases) {
        FakeProcesses fake;
        fake.killsToEnd["Tonvia.exe"] = c.killsToEnd;
        StopProductProcesses(fake.Control());
        EXPECT_EQ(fake.Count("kill Tonvia.exe"), c.kills) << c.name;
        EXPECT_EQ(fake.Count("pause 200"), c.pauses) << c.name;
    }
}

TEST(ProcessStopping, OrderAndSingleKillsOfTheOthers) {
    FakeProcesses fake;
    // Tonvia.exe is left out, so it is asked about once and not killed. The others outlast their
    // kill, so a retry or a second query would show up as an extra entry.
    fake.killsToEnd = {{"notice.exe", 1000}, {"Sub.exe", 1000}, {"Sub2.exe", 1000}};
    StopProductProcesses(fake.Control());
    const std::vector<std::string> expected = {
        "running? notice.exe", "kill notice.exe",   "running? Tonvia.exe", "running? Sub.exe",
        "kill Sub.exe",        "running? Sub2.exe", "kill Sub2.exe",
    };
    EXPECT_EQ(fake.calls, expected);
}

TEST(ProcessStopping, RealLibraryEndsTheRunningProducts) {
    TempFolder folder;
    SampleRecord record(folder);
    RunningProgram tonvia(SampleProgram(L"Tonvia.exe"));
    RunningProgram notice(SampleProgram(L"notice.exe"));
    RunningProgram sub2(SampleProgram(L"Sub2.exe"));
    ASSERT_TRUE(tonvia.Running() && notice.Running() && sub2.Running());

    StopProductProcesses(SampleProgram(L"ISTask.DLL"));
    EXPECT_FALSE(tonvia.Running());
    EXPECT_FALSE(notice.Running());
    EXPECT_FALSE(sub2.Running());
    // The main executable was gone after one kill; Sub.exe did not run and was not killed.
    EXPECT_EQ(record.Count(L"ISTask.DLL\tKillTask Tonvia.exe"), 1u);
    EXPECT_EQ(record.Count(L"ISTask.DLL\tKillTask notice.exe"), 1u);
    EXPECT_EQ(record.Count(L"ISTask.DLL\tKillTask Sub2.exe"), 1u);
    EXPECT_EQ(record.Count(L"ISTask.DLL\tKillTask Sub.exe"), 0u);
}

TEST(ProcessStopping, MissingOrIncompleteLibraryStopsNothing) {
    TempFolder folder;
    SampleRecord record(folder);
    RunningProgram tonvia(SampleProgram(L"Tonvia.exe"));
    ASSERT_TRUE(tonvia.Running());
    // Both calls must return normally, since an exception would fail the test before the final
    // check.
    StopProductProcesses(folder / L"ISTask.DLL");
    StopProductProcesses(BinaryPath(L"tests\\engine\\HalfLibrary.dll"));
    EXPECT_TRUE(tonvia.Running());
}
