// Speech latencies, heard on a null sink's monitor: Speak to the first samples
// handed to the sound system (espeak-ng) and to the first sound on the sink
// (both engines); a single blank to silence; twenty quick presses.
// Run through bench/speech_bench.sh, which provides the private sound server
// and speech daemon.

#include "platform/speech/speech_service.h"
#include "support/speech_doubles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace wl::speech;
using wltest::BufferOut;
using wltest::SoundRecorder;

namespace {

// Used where speech must still be under way when it is cut off: after the 1700 ms wait in
// Measure's second loop, and 500 ms before the twenty presses.
const char* const kLongText =
    "This long text goes on and on about the weather, the garden, the birds in the trees and the "
    "clouds in the sky, so that it lasts for many seconds when it is said in full.";

// Notes when the first samples after a mark reach the sound system.
class TimedOut : public AudioOut {
public:
    // Wraps another output and hands every call on to it; only Write adds anything, which is the
    // timing mark.
    explicit TimedOut(std::unique_ptr<AudioOut> inner) : m_inner(std::move(inner)) {}
    bool Open(int rate) override { return m_inner->Open(rate); }
    // Takes the clock at the first Write since the last Reset, before passing the samples on;
    // later Writes leave the mark as it is.
    bool Write(const int16_t* samples, size_t count) override
    {
        {
            // The mutex lets Write, Reset and First run on different threads without a torn read
            // of m_first.
            std::lock_guard lock(m_mutex);
            if (!m_first)
                m_first = Clock::now();
        }
        return m_inner->Write(samples, count);
    }
    void Flush() override { m_inner->Flush(); }
    void Close() override { m_inner->Close(); }
    // Clears the mark so that the next Write sets it afresh; Measure calls this before each timed
    // Speak.
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_first.reset();
    }
    // Returns a copy of the mark, which is empty when nothing has been written since the last
    // Reset.
    std::optional<Clock::time_point> First()
    {
        std::lock_guard lock(m_mutex);
        return m_first;
    }

private:
    std::unique_ptr<AudioOut> m_inner;
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_first;
};

// Turns a clock duration into fractional milliseconds; for example, 1500 µs becomes 1.5.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy of the values. The median is the element at size/2, the upper middle for an
// even count: for 3, 5, 8, 9 it prints 8, with a max of 9.
void Report(const char* what, std::vector<double> values)
{
    // A round that caught nothing still prints a line instead of indexing an empty vector.
    if (values.empty()) {
        std::printf("%-58s no figures\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-58s median %6.1f ms  max %6.1f ms  (n=%zu)\n", what, values[values.size() / 2], values.back(),
                values.size());
}

// `timed` is null when there is no sample hook, and the handed-over figures are then neither
// gathered nor printed.
void Measure(const char* engine, SpeechService& service, SoundRecorder& recorder, TimedOut* timed)
{
    std::vector<double> handed, heard, silenced;
    // Each of the ten rounds speaks a short phrase and waits 700 ms, then notes the handover and
    // the first sound after start; a blank and an 800 ms pause follow, so the next round starts
    // from silence.
    for (int i = 0; i < 10; ++i) {
        if (timed)
            timed->Reset();
        const auto start = Clock::now();
        service.Speak("Add Text Here", true);
        std::this_thread::sleep_for(700ms);
        // A round whose first Write came after the wait, or never came, adds no figure.
        if (timed && timed->First())
            handed.push_back(Ms(*timed->First() - start));
        if (auto first = recorder.FirstSoundAfter(start))
            heard.push_back(Ms(*first - start));
        service.Speak(" ", true);
        std::this_thread::sleep_for(800ms);
    }
    // Each of the five rounds lets the long text play for 1700 ms, takes `stop` just before the
    // blank is spoken, waits a second, and then measures how long after `stop` the last sound
    // came.
    for (int i = 0; i < 5; ++i) {
        service.Speak(kLongText, true);
        std::this_thread::sleep_for(1700ms);
        const auto stop = Clock::now();
        service.Speak(" ", true);
        std::this_thread::sleep_for(1000ms);
        if (auto last = recorder.LastSoundBefore(Clock::now()))
            silenced.push_back(Ms(*last - stop));
    }
    std::printf("-- %s\n", engine);
    if (timed)
        Report("Speak -> first samples handed to the sound system", handed);
    Report("Speak -> first sound on the sink (monitor, 10 ms chunks)", heard);
    Report("Speak(\" \") during a long text -> silence on the sink", silenced);

    // Twenty quick presses: only the last is said.
    service.Speak(kLongText, true);
    std::this_thread::sleep_for(500ms);
    // `pressed` and `posted` bracket only the twenty calls, so the first figure is how long Speak
    // takes to return, not how long the speech lasts.
    const auto pressed = Clock::now();
    for (int i = 1; i <= 20; ++i)
        service.Speak("Press number " + std::to_string(i), true);
    const auto posted = Clock::now();
    std::this_thread::sleep_for(4000ms);
    const auto last = recorder.LastSoundBefore(Clock::now());
    // The sound's end is measured from `posted` and shown in seconds; 0 is printed when no sound
    // was found.
    std::printf("%-58s %.3f ms for all twenty; sound ended %.2f s after them\n", "twenty quick presses:",
                Ms(posted - pressed), last ? Ms(*last - posted) / 1000 : 0.0);
}

} // namespace

int main()
{
    // Listens to the null sink's monitor at 22050 Hz; without it nothing can be heard, so the run
    // ends with status 1.
    SoundRecorder recorder("wl_null.monitor", 22050);
    if (!recorder.Recording()) {
        std::printf("no null sink to listen to: run bench/speech_bench.sh\n");
        return 1;
    }
    {
        // The raw pointer is taken before `out` is moved into the voice, and it is used only
        // inside this block.
        auto out = std::make_unique<TimedOut>(MakeSoundServerOut());
        auto* timed = out.get();
        // No daemon: espeak-ng in-process.
        SpeechService local(nullptr, MakeEspeakVoice(std::move(out)));
        std::this_thread::sleep_for(500ms);
        Measure("espeak-ng in-process", local, recorder, timed);
    }
    {
        SpeechService daemon([] { return MakeSpeechDispatcherClient(false); },
                             MakeEspeakVoice(MakeSoundServerOut()));
        // Tries up to 100 times, speaking and waiting for idle plus 100 ms each time, until
        // LastRoute reports the dispatcher; the count puts a limit on the wait when the daemon
        // never answers.
        for (int i = 0; i < 100 && daemon.LastRoute() != SpeechService::Route::Dispatcher; ++i) {
            daemon.Speak("Ready.", true);
            daemon.WaitUntilIdle();
            std::this_thread::sleep_for(100ms);
        }
        // A blank and a one-second pause end the last "Ready." before timing begins.
        daemon.Speak(" ", true);
        std::this_thread::sleep_for(1000ms);
        // Measures only when the dispatcher was reached, and with no TimedOut, so only heard and
        // silenced figures appear.
        if (daemon.LastRoute() == SpeechService::Route::Dispatcher)
            Measure("speech-dispatcher (running)", daemon, recorder, nullptr);
        else
            std::printf("-- speech-dispatcher: not reached\n");
    }
    return 0;
}
