// The worker pool: its stop leaves nothing running and nothing to run, posts
// to the user-interface thread end with it, and work spread over the pool
// never waits on workers that cannot come.

#include "platform/core/background_work.h"
#include "support/seams.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

class BackgroundWorkTest : public wltest::RuntimeTest {
protected:
    // Occupies every worker with a job that runs until the pool stops or
    // `release` is set; returns once all of them have started.
    void OccupyEveryWorker()
    {
        for (int i = 0; i < wl::BackgroundWorkerCount(); ++i)
            wl::RunInBackground([this] {
                ++started;
                while (!release && !wl::BackgroundWorkStopping())
                    std::this_thread::sleep_for(1ms);
                ++finished;
            });
        while (started < wl::BackgroundWorkerCount())
            std::this_thread::sleep_for(1ms);
    }

    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
};

TEST_F(BackgroundWorkTest, StopWaitsForRunningJobsAndDropsTheRest)
{
    OccupyEveryWorker();
    auto waitingRan = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 20; ++i)
        wl::RunInBackground([waitingRan] { ++*waitingRan; });

    wl::StopBackgroundWork();
    EXPECT_EQ(finished, wl::BackgroundWorkerCount()) << "a running job outlived the stop";
    EXPECT_EQ(*waitingRan, 0) << "a waiting job ran during the stop";

    // Given after the stop: dropped, and not run once the pool takes jobs again.
    wl::RunInBackground([waitingRan] { ++*waitingRan; });
    wl::RestartBackgroundWorkForTesting();
    wl::FinishBackgroundWorkForTesting();
    EXPECT_EQ(*waitingRan, 0);

    // The restarted pool runs what it is given.
    wl::RunInBackground([waitingRan] { ++*waitingRan; });
    wl::FinishBackgroundWorkForTesting();
    EXPECT_EQ(*waitingRan, 1);
}

TEST_F(BackgroundWorkTest, TasksForTheInterfaceEndWithThePool)
{
    auto ran = std::make_shared<int>(0);
    // One posted before the stop and not yet run, one posted from a job
    // while the stop waits for it, one posted after.
    wl::RunOnInterfaceThread([ran] { ++*ran; });
    wl::RunInBackground([ran] {
        while (!wl::BackgroundWorkStopping())
            std::this_thread::sleep_for(1ms);
        wl::RunOnInterfaceThread([ran] { ++*ran; });
    });
    wl::StopBackgroundWork();
    wl::RunOnInterfaceThread([ran] { ++*ran; });
    wl::RestartBackgroundWorkForTesting();
    wltest::ProcessEvents();
    wl::FinishBackgroundWorkForTesting();
    EXPECT_EQ(*ran, 0);

    wl::RunInBackground([ran] { wl::RunOnInterfaceThread([ran] { ++*ran; }); });
    wl::FinishBackgroundWorkForTesting();
    EXPECT_EQ(*ran, 1);
}

// Each worker spreads work over the pool while every other worker is busy
// doing the same: helpers that no worker can take must not be waited for.
TEST_F(BackgroundWorkTest, WorkSpreadFromEveryWorkerAtOnceFinishes)
{
    struct Cases {
        const char* name;
        bool poolStopped;
    };
    for (const Cases& c : {Cases{"running pool", false}, Cases{"stopped pool", true}}) {
        SCOPED_TRACE(c.name);
        auto partsDone = std::make_shared<std::atomic<int>>(0);
        auto spreadsDone = std::make_shared<std::atomic<int>>(0);
        const int spreads = wl::BackgroundWorkerCount() * 2;
        auto spread = [partsDone, spreadsDone] {
            auto next = std::make_shared<std::atomic<int>>(0);
            wl::RunSpread(
                [&] {
                    while ((*next)++ < 50) {
                        std::this_thread::sleep_for(100us);
                        ++*partsDone;
                    }
                },
                8);
            ++*spreadsDone;
        };
        if (c.poolStopped) {
            wl::StopBackgroundWork();
            spread();
            EXPECT_EQ(*partsDone, 50);
            wl::RestartBackgroundWorkForTesting();
            continue;
        }
        for (int i = 0; i < spreads; ++i)
            wl::RunInBackground(spread);
        wl::FinishBackgroundWorkForTesting();
        EXPECT_EQ(*spreadsDone, spreads);
        EXPECT_EQ(*partsDone, spreads * 50);
    }
}

} // namespace
