#pragma once
// The live windows of the process and the window opens that wait for the
// application's Open event. Windows register here and the start-up routine
// releases the waiting opens here, so neither has to know the other.

#include "platform/core/runtime.h"

#include <functional>
#include <string>
#include <vector>

namespace wl {

class Window;

// Live windows, in the order they were built.
void AddLiveWindow(const std::string& className, Ref<Window> window);
// The live window of that class, or nil.
Ref<Window> LiveWindowOf(const std::string& className);
// Takes the window off the live list; it is released once the current event
// has finished, since a window is often closed from one of its own handlers.
void RetireWindow(const Ref<Window>& window);
// Takes every live window off the list, and releases the retired ones now.
std::vector<Ref<Window>> TakeLiveWindows();

// Whether the application's Open event has been raised; until then a new
// window's Open waits.
bool ApplicationHasOpened();
void MarkApplicationOpened(bool opened);
// A window open that waits for the application's Open event.
void DeferWindowOpen(std::function<void()> open);
// The waiting opens, in the order they were deferred, taken off the list.
std::vector<std::function<void()>> TakeDeferredOpens();

} // namespace wl
