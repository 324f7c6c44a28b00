#include "engine/CopyQueue.h"

#include <windows.h>

#include "base/WideString.h"

CopyQueue::CopyQueue(unsigned threads) {
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Run(); });
    } catch (...) {
        // Fewer threads, or none: copies then run on the caller's thread.
    }
}

CopyQueue::~CopyQueue() {
    Wait();
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void CopyQueue::Copy(std::wstring source, std::wstring target) {
    if (threads_.empty()) {
        CopyFileW(source.c_str(), target.c_str(), FALSE);
        return;
    }
    // A second item for the same target must land after the first one.
    if (!targets_.insert(ToLower(target)).second)
        Wait();
    {
        std::lock_guard guard(lock_);
        pending_.emplace_back(std::move(source), std::move(target));
    }
    work_.notify_one();
}

void CopyQueue::Wait() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return pending_.empty() && busy_ == 0; });
    targets_.clear();
}

void CopyQueue::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        work_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            return;
        auto [source, target] = std::move(pending_.front());
        pending_.pop_front();
        ++busy_;
        guard.unlock();
        CopyFileW(source.c_str(), target.c_str(), FALSE);
        guard.lock();
        --busy_;
        if (pending_.empty() && busy_ == 0)
            idle_.notify_all();
    }
}
