#include "base/WorkQueue.h"

#include <utility>

namespace {

// The queue's lock for one scope.
class Locked {
public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace

WorkQueue::WorkQueue(unsigned threads, size_t depth) : depth_(depth == 0 ? 1 : depth) {
    for (unsigned k = 0; k < threads; ++k) {
        UniqueHandle thread(CreateThread(nullptr, 0, Thread, this, 0, nullptr));
        if (!thread)
            break;
        threads_.push_back(std::move(thread));
    }
}

WorkQueue::~WorkQueue() {
    Stop(true);
}

DWORD WINAPI WorkQueue::Thread(LPVOID queue) {
    static_cast<WorkQueue*>(queue)->Work();
    return 0;
}

void WorkQueue::Work() {
    Locked locked(lock_);
    for (;;) {
        while (jobs_.empty() && !closing_)
            SleepConditionVariableSRW(&ready_, &lock_, INFINITE, 0);
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        WakeConditionVariable(&room_);
        ReleaseSRWLockExclusive(&lock_);
        std::exception_ptr failed;
        try {
            job();
        } catch (...) {
            failed = std::current_exception();
        }
        job = nullptr; // what it holds goes before the next job
        AcquireSRWLockExclusive(&lock_);
        if (failed && !failure_) {
            failure_ = failed;
            jobs_.clear();
            WakeAllConditionVariable(&room_);
        }
    }
}

void WorkQueue::Add(std::function<void()> job) {
    if (threads_.empty()) {
        if (!Failed())
            job();
        return;
    }
    {
        Locked locked(lock_);
        while (jobs_.size() >= depth_ && !failure_)
            SleepConditionVariableSRW(&room_, &lock_, INFINITE, 0);
        if (failure_)
            return;
        jobs_.push_back(std::move(job));
    }
    WakeConditionVariable(&ready_);
}

bool WorkQueue::Failed() const {
    Locked locked(lock_);
    return static_cast<bool>(failure_);
}

void WorkQueue::Stop(bool dropWaiting) {
    {
        Locked locked(lock_);
        if (dropWaiting)
            jobs_.clear();
        closing_ = true;
    }
    WakeAllConditionVariable(&ready_);
    for (const UniqueHandle& thread : threads_)
        WaitForSingleObject(thread.get(), INFINITE);
    threads_.clear();
}

void WorkQueue::Finish() {
    Stop(false);
    Locked locked(lock_);
    if (failure_)
        std::rethrow_exception(failure_);
}
