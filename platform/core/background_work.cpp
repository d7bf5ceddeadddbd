#include "platform/core/background_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

std::atomic<bool> g_stopping{false};

void StopWhenTheApplicationGoes();

// Plain threads with the standard library's locks, whose hand-overs the thread
// sanitizer sees (the toolkit's own pool and locks it cannot).
class Pool {
public:
    ~Pool() { Stop(); }

    void Add(std::function<void()> job, bool first)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                if (m_threads.empty())
                    StopWhenTheApplicationGoes();
                if (first)
                    m_jobs.push_front(std::move(job));
                else
                    m_jobs.push_back(std::move(job));
                if (m_threads.size() < WorkerCount() && m_jobs.size() > m_idle)
                    m_threads.emplace_back([this] { Run(); });
            }
        }
        // A dropped job's captures are released here, outside the lock.
        job = nullptr;
        m_changed.notify_one();
    }

    void Stop()
    {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            g_stopping = true;
            dropped.swap(m_jobs);
            threads.swap(m_threads);
        }
        m_changed.notify_all();
        dropped.clear();
        for (auto& thread : threads)
            thread.join();
    }

    void Restart()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        g_stopping = false;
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
    std::size_t m_idle = 0;
    unsigned m_running = 0;
    bool m_stopping = false;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// Tasks for the user-interface thread wait here, under a lock the sanitizer
// sees; the toolkit's queued call that runs them carries no data.
struct InterfaceTasks {
    std::mutex mutex;
    std::vector<std::function<void()>> waiting;
    // A queued call to RunInterfaceTasks is on its way.
    bool called = false;
    // The pool has stopped: the application may be going.
    bool closed = false;
};

InterfaceTasks& TheInterfaceTasks()
{
    // Never destroyed: a stop made as the process exits, after the statics
    // have gone, still finds it.
    static auto* tasks = new InterfaceTasks;
    return *tasks;
}

void RunInterfaceTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        auto& shared = TheInterfaceTasks();
        std::lock_guard lock(shared.mutex);
        tasks.swap(shared.waiting);
        shared.called = false;
    }
    for (auto& task : tasks)
        task();
}

// The toolkit calls its post routines first thing in the application's
// destructor: a pool that start-up did not stop is stopped there, while
// the application is still whole.
void StopWhenTheApplicationGoes()
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    qRemovePostRoutine(StopBackgroundWork);
    qAddPostRoutine(StopBackgroundWork);
}

} // namespace

void RunInBackground(std::function<void()> job) { ThePool().Add(std::move(job), false); }

void InterfaceNotice::Set(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_handler, handler);
}

void InterfaceNotice::Post()
{
    RunOnInterfaceThread([this] {
        std::function<void()> handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler)
            handler();
    });
}

InterfaceNotice& MakeInterfaceNotice() { return *new InterfaceNotice; }

void RunOnInterfaceThread(std::function<void()> task)
{
    auto& shared = TheInterfaceTasks();
    std::unique_lock lock(shared.mutex);
    // Read under the lock that the stop takes before the application goes.
    auto* app = shared.closed ? nullptr : QCoreApplication::instance();
    if (!app) {
        lock.unlock();
        task = nullptr;
        return;
    }
    shared.waiting.push_back(std::move(task));
    // One queued call runs every task waiting when it comes.
    if (!shared.called) {
        shared.called = true;
        QMetaObject::invokeMethod(app, [] { RunInterfaceTasks(); }, Qt::QueuedConnection);
    }
}

void RunOnInterfaceThreadAfter(std::chrono::milliseconds delay, std::function<void()> task)
{
    // The timer belongs to the application, so it goes with it; what it runs
    // is posted again, so a stop meanwhile drops it.
    RunOnInterfaceThread([delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(),
                           [task = std::move(task)]() mutable { RunOnInterfaceThread(std::move(task)); });
    });
}

void StopBackgroundWork()
{
    std::vector<std::function<void()>> dropped;
    {
        auto& shared = TheInterfaceTasks();
        std::lock_guard lock(shared.mutex);
        shared.closed = true;
        dropped.swap(shared.waiting);
    }
    dropped.clear();
    ThePool().Stop();
}

bool BackgroundWorkStopping() { return g_stopping; }

void RunSpread(const std::function<void()>& work, int helpers)
{
    struct Spread {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        bool closed = false;
    };
    auto spread = std::make_shared<Spread>();
    const std::function<void()>* shared = &work;
    helpers = std::min(helpers, BackgroundWorkerCount());
    // First in the queue: the caller is already under way, and holds its
    // memory until its helpers are done.
    for (int i = 0; i < helpers; ++i)
        ThePool().Add(
            [spread, shared] {
                {
                    std::lock_guard lock(spread->mutex);
                    if (spread->closed)
                        return;
                    ++spread->running;
                }
                (*shared)();
                std::lock_guard lock(spread->mutex);
                --spread->running;
                spread->changed.notify_all();
            },
            true);
    struct Close {
        Spread& spread;
        ~Close()
        {
            std::unique_lock lock(spread.mutex);
            spread.closed = true;
            spread.changed.wait(lock, [this] { return spread.running == 0; });
        }
    } close{*spread};
    work();
}

int BackgroundWorkerCount() { return static_cast<int>(WorkerCount()); }

void FinishBackgroundWorkForTesting()
{
    ThePool().WaitUntilIdle();
    RunInterfaceTasks();
}

void RestartBackgroundWorkForTesting()
{
    {
        auto& shared = TheInterfaceTasks();
        std::lock_guard lock(shared.mutex);
        shared.closed = false;
        // A call queued before the stop may have been lost with its application.
        shared.called = false;
    }
    ThePool().Restart();
}

} // namespace wl
