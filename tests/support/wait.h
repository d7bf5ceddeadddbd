#pragma once
// Waiting on a state rather than for a fixed time.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace wltest {

// Asks `condition` every millisecond until it holds or `timeout` has passed;
// returns whether it held. The deadline only guards against a hang: a test
// passes as soon as the state is reached, so make it generous. Runs no events:
// a condition that needs the event loop runs it itself.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Keeps every worker of the pool busy until `release` is set or the pool
// stops; returns once all of them have started. After `longest` the workers
// let go by themselves and set `release`, so that code that waits for the
// pool's queue shows as a failure rather than a hang.
void OccupyEveryWorker(const std::shared_ptr<std::atomic<bool>>& release,
                       std::chrono::milliseconds longest = std::chrono::minutes(10));

} // namespace wltest
