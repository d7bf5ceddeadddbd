#include "background_work.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace wl {

namespace {

// Decoding a photo holds its whole pixels: a few workers keep several cells
// decoding at once without taking every core or much memory.
unsigned WorkerCount() { return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u); }

// Plain threads with the standard library's locks, whose hand-overs the thread
// sanitizer sees (the toolkit's own pool and locks it cannot).
class Workers {
public:
    ~Workers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_jobs.clear();
        }
        m_changed.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

    void Add(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_threads.size() < WorkerCount() && m_idle == 0)
                m_threads.emplace_back([this] { Run(); });
        }
        m_changed.notify_one();
    }

    void WaitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_jobs.empty() && m_running == 0; });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_stopping)
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_running;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            --m_running;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    unsigned m_idle = 0;
    unsigned m_running = 0;
    bool m_stopping = false;
};

Workers& TheWorkers()
{
    static Workers workers;
    return workers;
}

// Tasks for the user-interface thread wait here, under a lock the sanitizer
// sees; the toolkit's queued call that runs them carries no data.
std::mutex g_interfaceMutex;
std::vector<std::function<void()>> g_interfaceTasks;

void RunInterfaceTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(g_interfaceMutex);
        tasks.swap(g_interfaceTasks);
    }
    for (auto& task : tasks)
        task();
}

} // namespace

void RunInBackground(std::function<void()> job) { TheWorkers().Add(std::move(job)); }

void RunOnInterfaceThread(std::function<void()> task)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    bool first = false;
    {
        std::lock_guard lock(g_interfaceMutex);
        first = g_interfaceTasks.empty();
        g_interfaceTasks.push_back(std::move(task));
    }
    // One queued call runs every task waiting when it comes.
    if (first)
        QMetaObject::invokeMethod(app, [] { RunInterfaceTasks(); }, Qt::QueuedConnection);
}

void _FinishBackgroundWork()
{
    TheWorkers().WaitUntilIdle();
    RunInterfaceTasks();
}

} // namespace wl
