#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/WorkQueue.h"

// Every job added runs once, on the queue's own threads, and Finish returns when all have run.
TEST(WorkQueue, RunsEveryJobOnItsThreads) {
    constexpr int kJobs = 500;
    std::vector<std::atomic<int>> runs(kJobs);
    std::atomic<int> onCaller{0};
    const DWORD caller = GetCurrentThreadId();
    WorkQueue queue(4, 8);
    for (int k = 0; k < kJobs; ++k)
        queue.Add([&, k] {
            ++runs[k];
            if (GetCurrentThreadId() == caller)
                ++onCaller;
        });
    queue.Finish();
    for (int k = 0; k < kJobs; ++k)
        EXPECT_EQ(runs[k].load(), 1) << k;
    EXPECT_EQ(onCaller.load(), 0);
}

// A failing job stops the queue: what waits is dropped, what is added later is not run, and
// Finish raises the failure. Without Finish (the caller itself failed) the waiting jobs are
// dropped too, and the running one ends before the queue goes.
TEST(WorkQueue, AFailureDropsWhatWaitsAndIsRaisedByFinish) {
    {
        std::atomic<int> ran{0};
        const UniqueHandle added(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        WorkQueue queue(1, 100);
        queue.Add([&] {
            WaitForSingleObject(added.get(), INFINITE);
            throw TestFailure(L"the first job failed");
        });
        for (int k = 0; k < 10; ++k)
            queue.Add([&] { ++ran; });
        SetEvent(added.get());
        while (!queue.Failed())
            Sleep(1);
        queue.Add([&] { ++ran; });
        try {
            queue.Finish();
            ADD_FAILURE() << "the failure was not raised";
        } catch (const SetupError& error) {
            EXPECT_EQ(error.Message(), L"the first job failed");
        }
        EXPECT_EQ(ran.load(), 0);
    }
    {
        std::atomic<int> ran{0};
        std::atomic<bool> ended{false};
        const UniqueHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        {
            WorkQueue queue(1, 100);
            queue.Add([&] {
                SetEvent(started.get());
                Sleep(100);
                ended = true;
            });
            WaitForSingleObject(started.get(), INFINITE);
            for (int k = 0; k < 5; ++k)
                queue.Add([&] { ++ran; });
        }
        EXPECT_TRUE(ended.load()) << "the running job ended first";
        EXPECT_EQ(ran.load(), 0);
    }
}
