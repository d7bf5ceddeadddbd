// What spell checking costs: turning it on for a text area (paid while the
// window opens), loading the dictionary (on a worker thread, off that path),
// and marking a paragraph again after a change (paid at every keystroke).
// Usage: spell_check_bench

#include "platform/ui/application.h"
#include "platform/spelling/spell_check.h"
#include "platform/ui/text_controls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    wl::InitialiseRuntime(argc, argv);
    {
        auto area = std::make_shared<wl::TextArea>();
        const auto start = Clock::now();
        area->AutomaticallyCheckSpelling(true);
        const auto attached = Clock::now();
        const bool found = wl::WaitForSpellingDictionary();
        const auto loaded = Clock::now();
        std::printf("turning checking on %.2f ms; dictionary %s after %.1f ms on a worker thread\n",
                    Ms(start, attached), found ? "loaded" : "NOT found", Ms(start, loaded));

    }
    {
        // An area that starts checking once the dictionary is ready marks at once.
        auto area = std::make_shared<wl::TextArea>();
        area->AutomaticallyCheckSpelling(true);
        // A paragraph of 96 words, a few misspelt, marked anew at every change.
        std::string paragraph;
        for (int i = 0; i < 6; ++i)
            paragraph += "I would like a drnk of water and then I want to go outsde to play in the garden. ";
        constexpr int rounds = 200;
        const auto before = Clock::now();
        for (int i = 0; i < rounds; ++i)
            area->Text(paragraph + std::to_string(i % 2));
        const auto after = Clock::now();
        std::printf("marking a 96-word paragraph after a change: %.3f ms\n", Ms(before, after) / rounds);
    }
    return wl::ShutdownRuntime();
}
