/*
 * Implements the polling waits: WaitUntil checks its condition, then the deadline, then sleeps a
 * millisecond; OccupyEveryWorker queues one spinning job per background worker and uses WaitUntil
 * to return only once all of them have begun.
 */
#include "support/wait.h"

#include "platform/core/background_work.h"

#include <thread>

namespace wltest {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is asked before the deadline, so one already true passes even with a zero
        // timeout.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void OccupyEveryWorker(const std::shared_ptr<std::atomic<bool>>& release, std::chrono::milliseconds longest)
{
    // Shared by pointer so the jobs can still count after this function returns.
    auto started = std::make_shared<std::atomic<int>>(0);
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (int i = 0; i < wl::BackgroundWorkerCount(); ++i)
        wl::RunInBackground([started, release, deadline] {
            ++*started;
            while (!*release && !wl::BackgroundWorkStopping()) {
                if (std::chrono::steady_clock::now() >= deadline)
                    *release = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    WaitUntil([&] { return *started == wl::BackgroundWorkerCount(); });
}

} // namespace wltest
