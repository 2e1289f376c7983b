#include "platform/thread_pool.h"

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

void ThreadPool::take(int32_t thread)
{
    for (;;) {
        const int32_t item = m_next.fetch_add(1, std::memory_order_relaxed);
        if (item >= m_items)
            return;
        m_work(m_context, item, thread);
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = work;
        m_context = context;
        m_items = items;
        m_next.store(0, std::memory_order_relaxed);
        m_busy = static_cast<int32_t>(m_workers.size());
        ++m_generation;
    }
    m_start.notify_all();
    take(0);
    // The mutex orders every worker's writes before the caller goes on.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
}

void ThreadPool::workerLoop(int32_t thread)
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
        }
        take(thread);
        bool last;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            last = --m_busy == 0;
        }
        if (last)
            m_done.notify_one();
    }
}

} // namespace platform
