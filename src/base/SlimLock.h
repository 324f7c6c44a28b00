#pragma once
// A lock between the threads of this process that waits in user mode. The runtime's std::mutex
// waits on an event when it is contended, and every wait and wake-up is a round trip to the
// prefix's server under Wine; a slim reader/writer lock waits on an address instead.
#include <windows.h>

// Meets the standard's Lockable requirements, so std::lock_guard takes it.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};
