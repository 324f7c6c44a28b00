#pragma once
// Copies files (CopyFileW, replacing the target, result not looked at) on a few threads, in
// the order they are handed in, while the caller goes on with its next item. Wait() returns
// once every copy handed in has ended; the destructor waits too.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CopyQueue {
public:
    // With `threads` 0 every copy runs at once on the caller's thread.
    explicit CopyQueue(unsigned threads);
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    void Copy(std::wstring source, std::wstring target);
    void Wait();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::pair<std::wstring, std::wstring>> pending_;
    std::set<std::wstring> targets_; // lower-cased targets handed in since the last Wait
    unsigned busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
