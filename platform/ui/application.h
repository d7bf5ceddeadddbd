#pragma once
// The application object and the process around it: start-up, the event loop,
// quitting with an exit code, shut-down.

#include "platform/ui/menu.h"
#include "platform/core/runtime.h"
#include "platform/ui/window_registry.h"

#include <functional>
#include <map>
#include <string>

namespace wl {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Raised once, after the start-up routine, before any window opens.
    virtual void Event_Open() {}
    // Raised whenever the menus are about to show their state.
    virtual void Event_EnableMenuItems() {}

    Ref<wl::MenuBar> MenuBar() const { return m_menuBar; }
    void MenuBar(Ref<wl::MenuBar> bar) { m_menuBar = std::move(bar); }

    // Binds the command of every menu item named `itemName` to `handler`.
    void _AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    bool HasMenuHandler(const std::string& itemName) const;

    // Runs the command of the named item: the program's handler when one is
    // bound, otherwise the layer's own text editing for the standard editing
    // items. Returns the handler's result (false when there is none).
    bool DoMenuCommand(const std::string& itemName);

    // The menu state as the menus are about to show: every item with
    // AutoEnable is enabled when it has a command (a bound handler, or text
    // editing that applies to the focused control), then Event_EnableMenuItems.
    void EnableMenuItems();

    // Ends the event loop; `exitCode` becomes the process's exit status.
    void Quit(int exitCode = 0);

private:
    Ref<wl::MenuBar> m_menuBar;
    std::map<std::string, std::function<bool()>> m_menuHandlers;
};

// The running application, registered by the start-up routine.
void SetRunningApplication(Ref<Application> app);
Ref<Application> RunningApplication();

// ---- the process --------------------------------------------------------------

// Starts the toolkit (or takes the one already running, as in tests).
void InitialiseRuntime(int& argc, char** argv);

// The layer's initialisation: runs the program's start-up routine, then raises
// the running application's Open event, then opens the windows that start-up
// built, so the application's open handler has finished before any window's.
void RunStartup(const std::function<int()>& startup);

// Runs the event loop until the application quits; returns the exit code.
int RunEventLoop();

// Releases the layer's window lists and shuts the runtime down; returns the
// process's exit status.
int ShutdownRuntime();

// ApplicationHasOpened and DeferWindowOpen (window_registry.h) tell whether
// RunStartup has raised the application's Open event, and keep the window
// opens that wait for it.

// Resets the process state between tests.
void ResetRuntimeForTesting();

} // namespace wl
