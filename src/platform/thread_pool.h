// A fixed set of worker threads that run one job at a time: the job's work
// items are handed out one by one to whichever thread is free, the calling
// thread included, and run() returns when every item is done.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ThreadPool {
public:
    // threads counts the caller, so 1 starts no worker; below 1 counts as 1.
    explicit ThreadPool(int32_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int32_t threads() const { return static_cast<int32_t>(m_workers.size()) + 1; }

    // Calls work(context, item, thread) once for every item 0 .. items - 1;
    // thread is 0 for the caller and 1 .. threads() - 1 for the workers, so
    // each thread can keep its own scratch space. Everything the items wrote
    // is visible to the caller when run() returns.
    using Work = void (*)(void* context, int32_t item, int32_t thread);
    void run(int32_t items, Work work, void* context);

private:
    void workerLoop(int32_t thread);
    void take(int32_t thread);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    uint64_t m_generation = 0; // grows with every job; guarded by m_mutex
    bool m_stop = false;
    int32_t m_busy = 0; // workers still on the current job
    // The current job, published under m_mutex.
    Work m_work = nullptr;
    void* m_context = nullptr;
    int32_t m_items = 0;
    std::atomic<int32_t> m_next{0}; // the next item to hand out
};

} // namespace platform
