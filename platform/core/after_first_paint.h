#pragma once
// Work that start-up needs soon but not before the user sees the board: it
// runs once the first window has painted, so it does not compete with the
// opening for the processor.

#include <functional>

namespace wl {

// Runs `work` on the user-interface thread once the event loop runs and a
// window has painted; at once (from the event loop) when one has painted
// already. Should nothing paint, it runs a moment after the event loop starts.
void AfterFirstPaint(std::function<void()> work);

} // namespace wl
