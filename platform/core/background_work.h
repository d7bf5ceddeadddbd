#pragma once
// The program's one pool of worker threads, for slow work the user-interface
// thread must not wait for (decoding a large picture for drawing, encoding a
// chosen photo, loading the spelling dictionary, reading a board of photos),
// and the one way results come back to the user-interface thread. The
// runtime's shutdown stops the pool before the toolkit goes, so no worker
// outlives the application.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace wl {

// Runs `job` on one of the workers, in the order given. Jobs never run on the
// user-interface thread. A job still waiting when the pool stops is dropped
// unrun, and one given after that is dropped at once.
void RunInBackground(std::function<void()> job);

// Runs `task` on the user-interface thread soon after, from its event loop;
// callable from any thread. Dropped when there is no application, or once the
// pool has stopped or the application is going.
void RunOnInterfaceThread(std::function<void()> task);

// Runs `task` on the user-interface thread `delay` from now, from its event
// loop; callable from any thread. Dropped as RunOnInterfaceThread's tasks are,
// also when the pool stops while it waits.
void RunOnInterfaceThreadAfter(std::chrono::milliseconds delay, std::function<void()> task);

// A handler the program sets, which any thread can have run on the
// user-interface thread from its event loop: the layer telling the program
// of what a worker found. Make one with MakeInterfaceNotice: it is never
// destroyed, so that a run already posted finds it at exit too.
class InterfaceNotice {
public:
    // Null removes it.
    void Set(std::function<void()> handler);
    // Runs the handler as it stands then, from the event loop.
    void Post();

private:
    std::mutex m_mutex;
    std::function<void()> m_handler;
};
InterfaceNotice& MakeInterfaceNotice();

// Stops the pool: drops the waiting jobs and the tasks not yet handed to the
// user-interface thread, tells the running jobs to stop (a long one asks
// BackgroundWorkStopping between its steps) and waits for them. Call from the
// user-interface thread while the application still exists; the toolkit's
// application also calls it when it goes. A job must therefore never wait for
// the user-interface thread.
void StopBackgroundWork();

// True from the start of StopBackgroundWork until the pool restarts.
bool BackgroundWorkStopping();

// Calls `work` on the calling thread and at once on up to `helpers` workers of
// the pool, returning when every call has returned. `work` shares its parts
// out among the calls, each taking parts until none is left. A helper that
// no worker took up by the time the caller's own call returns is dropped, so
// this never waits on a job in the queue and can be called from a job.
void RunSpread(const std::function<void()>& work, int helpers);

// The workers the pool runs at most.
int BackgroundWorkerCount();

// Waits until no background job is waiting or running (for tests and
// benchmarks), then runs the tasks handed to the user-interface thread.
// Call from the user-interface thread.
void FinishBackgroundWorkForTesting();

// Lets a stopped pool take jobs again, for the next test.
void RestartBackgroundWorkForTesting();

} // namespace wl
