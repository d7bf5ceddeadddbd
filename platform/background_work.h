#pragma once
// A few worker threads for slow work the user-interface thread must not wait
// for, such as decoding a large picture for drawing. Layer internals.

#include <functional>

namespace wl {

// Runs `job` on one of the workers, in the order given. Jobs never run on the
// user-interface thread; one still waiting when the program ends is dropped.
void RunInBackground(std::function<void()> job);

// Runs `task` on the user-interface thread soon after, from its event loop;
// callable from any thread. Dropped when there is no application.
void RunOnInterfaceThread(std::function<void()> task);

// Waits until no background job is waiting or running (for tests and
// benchmarks), then runs the tasks handed to the user-interface thread.
// Call from the user-interface thread.
void _FinishBackgroundWork();

} // namespace wl
