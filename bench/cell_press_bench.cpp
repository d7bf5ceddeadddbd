// What a press on a picture cell in user mode adds before speech starts: the
// time from the cell's press (as the mouse gives it) to the speech engine
// receiving the words, on the real main window. The speech engine's own time
// to its first samples is bench/speech_bench's figure.
//
//   build/bin/cell_press_bench [presses]

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/speech/speech.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TimingEngine : public wl::SpeechEngine {
public:
    void Speak(const std::string&, bool) override { heard = Clock::now(); }
    Clock::time_point heard;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir preferences;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    auto engine = std::make_shared<TimingEngine>();
    wl::SetSpeechEngineForTesting(engine);
    wl::RunStartup(wordlark::_Startup);
    auto main = wordlark::global::WindowMain();

    std::vector<double> micros;
    for (int i = 0; i < presses; ++i) {
        const auto pressed = Clock::now();
        main->CClassA[1 + i % 14]->press(10, 10);
        micros.push_back(std::chrono::duration<double, std::micro>(engine->heard - pressed).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("cell press to the speech engine, %d presses: median %.1f us, 99th percentile %.1f us, max %.1f us\n",
                presses, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back());
    std::fflush(stdout);
    _exit(0);
}
