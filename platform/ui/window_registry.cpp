/*
 * Keeps the process-wide lists of windows and waiting opens. Each list is a function-local static,
 * built on first use. A retired window's last reference stays here until a zero-delay timer clears
 * the list on a later pass of the event loop. TakeLiveWindows empties both window lists at once,
 * for shut-down.
 */
#include "platform/ui/window_registry.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace wl {

namespace {

struct LiveWindow {
    std::string className;
    Ref<Window> window;
};

std::vector<LiveWindow>& LiveWindows()
{
    static std::vector<LiveWindow> windows;
    return windows;
}

std::vector<Ref<Window>>& RetiredWindows()
{
    static std::vector<Ref<Window>> windows;
    return windows;
}

bool g_applicationOpened = false;

std::vector<std::function<void()>>& DeferredOpens()
{
    static std::vector<std::function<void()>> opens;
    return opens;
}

} // namespace

void AddLiveWindow(const std::string& className, Ref<Window> window)
{
    LiveWindows().push_back({className, std::move(window)});
}

Ref<Window> LiveWindowOf(const std::string& className)
{
    for (const auto& live : LiveWindows())
        if (live.className == className)
            return live.window;
    return nullptr;
}

void RetireWindow(const Ref<Window>& window)
{
    auto& live = LiveWindows();
    // Windows are matched by the reference itself, not by class name, so an instance that is not
    // on the list is left alone.
    auto it = std::find_if(live.begin(), live.end(), [&](const LiveWindow& w) { return w.window == window; });
    if (it == live.end())
        return;
    RetiredWindows().push_back(std::move(it->window));
    live.erase(it);
    // Each retirement queues its own clear; a later one finds the list already empty, which does
    // no harm.
    QTimer::singleShot(0, [] { RetiredWindows().clear(); });
}

std::vector<Ref<Window>> TakeLiveWindows()
{
    std::vector<Ref<Window>> windows;
    for (auto& live : LiveWindows())
        windows.push_back(std::move(live.window));
    LiveWindows().clear();
    RetiredWindows().clear();
    return windows;
}

bool ApplicationHasOpened() { return g_applicationOpened; }

void MarkApplicationOpened(bool opened) { g_applicationOpened = opened; }

void DeferWindowOpen(std::function<void()> open) { DeferredOpens().push_back(std::move(open)); }

std::vector<std::function<void()>> TakeDeferredOpens()
{
    // A moved-from vector's contents are unspecified, so the clear makes sure new opens start on
    // an empty list.
    auto opens = std::move(DeferredOpens());
    DeferredOpens().clear();
    return opens;
}

} // namespace wl
