#pragma once
// Jobs run by a few threads of their own, taken in the order they were added. A job's failure
// (any exception) stops the queue: the jobs that wait are dropped, the running ones end, and
// Finish raises it. The caller adds at most `depth` jobs ahead of the threads, so that what it
// reports as it adds (a log line, the progress) stays close to what is done.
#include <windows.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

#include "base/Unique.h"

class WorkQueue {
public:
    // `threads` threads (fewer when the system refuses one; with none, Add runs each job itself).
    WorkQueue(unsigned threads, size_t depth);
    // Drops the jobs that wait and waits for the running ones.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`, waiting while `depth` jobs wait; nothing once a job has failed.
    void Add(std::function<void()> job);
    // True once a job has failed: the caller stops adding.
    bool Failed() const;
    // Waits until every job added has run and the threads have ended; raises the first
    // failure of a job.
    void Finish();

private:
    static DWORD WINAPI Thread(LPVOID queue);
    void Work();
    void Stop(bool dropWaiting);

    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE ready_ = CONDITION_VARIABLE_INIT; // a job waits, or the queue closes
    CONDITION_VARIABLE room_ = CONDITION_VARIABLE_INIT;  // a job was taken, or one failed
    size_t depth_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<UniqueHandle> threads_;
};
