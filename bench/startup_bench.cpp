// Time from the process entry to the main window shown: the toolkit's start,
// class registration, the start-up routine and the application's open handler.
// Run it twice with the same XDG_CONFIG_HOME to see a first start (which makes
// the picture store) and a later one.
// Usage: startup_bench

#include "app/startup.h"
#include "platform/ui/application.h"
#include "platform/core/runtime.h"
#include "platform/ui/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto start = std::chrono::steady_clock::now();
    wl::InitialiseRuntime(argc, argv);
    const auto toolkit = std::chrono::steady_clock::now();
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    const auto shown = std::chrono::steady_clock::now();

    auto window = wl::Window::_GetImplicitWindow("WindowMain");
    const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    std::printf("toolkit start %.1f ms, start-up to main window shown %.1f ms, total %.1f ms (window %s)\n",
                ms(start, toolkit), ms(toolkit, shown), ms(start, shown),
                window && window->Visible() ? "visible" : "NOT visible");
    window.reset();
    wordlark::Finalise();
    return wl::ShutdownRuntime();
}
