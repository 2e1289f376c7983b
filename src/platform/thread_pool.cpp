#include "platform/thread_pool.h"

#include <immintrin.h>

#include <algorithm>

namespace platform {

ThreadPool::ThreadPool(int32_t threads)
{
    const int32_t workers = std::max(threads, 1) - 1;
    m_workers.reserve(static_cast<size_t>(workers));
    for (int32_t i = 0; i < workers; ++i)
        m_workers.emplace_back([this, i] { workerLoop(i + 1); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

void ThreadPool::take(const Job& job, int32_t thread)
{
    uint64_t next = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if (static_cast<uint32_t>(next >> 32) != job.generation ||
            static_cast<int32_t>(static_cast<uint32_t>(next)) >= job.items)
            return;
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed))
            continue;
        job.work(job.context, static_cast<int32_t>(static_cast<uint32_t>(next)), thread);
        // The item's writes are ordered before the caller's return.
        if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == job.items) {
            // Under the mutex, so a caller between its test and its sleep
            // cannot miss it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_one();
        }
        next = m_next.load(std::memory_order_relaxed);
    }
}

void ThreadPool::run(int32_t items, Work work, void* context)
{
    if (items <= 0)
        return;
    if (m_workers.empty() || items == 1) {
        for (int32_t i = 0; i < items; ++i)
            work(context, i, 0);
        return;
    }
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job = {m_job.generation + 1, work, context, items};
        m_job = job;
        m_finished.store(0, std::memory_order_relaxed);
        m_next.store(static_cast<uint64_t>(job.generation) << 32, std::memory_order_relaxed);
    }
    m_start.notify_all();
    take(job, 0);
    // The others are mostly on their last item by now: wait for them awake
    // for a while, which saves a sleep and a wake-up, then asleep. Workers
    // still asleep are not waited for: the job is done without them.
    auto done = [&] { return m_finished.load(std::memory_order_acquire) == items; };
    for (int32_t spin = 0; spin < 4000 && !done(); ++spin)
        _mm_pause();
    if (!done()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, done);
    }
}

void ThreadPool::workerLoop(int32_t thread)
{
    uint32_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [&] { return m_stop || m_job.generation != seen; });
            if (m_stop)
                return;
            job = m_job;
            seen = job.generation;
        }
        take(job, thread);
    }
}

} // namespace platform
