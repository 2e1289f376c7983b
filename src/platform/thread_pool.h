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
    struct Job {
        uint32_t generation = 0;
        Work work = nullptr;
        void* context = nullptr;
        int32_t items = 0;
    };
    void workerLoop(int32_t thread);
    void take(const Job& job, int32_t thread);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    bool m_stop = false; // guarded by m_mutex
    Job m_job;           // the current job, guarded by m_mutex
    // The job's generation (high half) and its next item to hand out (low
    // half): a worker that wakes late, when a newer job is on, takes nothing.
    std::atomic<uint64_t> m_next{0};
    std::atomic<int32_t> m_finished{0}; // items of the current job done
};

} // namespace platform
