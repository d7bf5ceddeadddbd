// The system's speech end to end, heard on a null sink's monitor: a long text
// cut off by a second one leaves its start and then the second text, and
// nothing after; a single blank silences. Run by speech_null_sink.sh inside
// its private sound server.
// Usage: speech_e2e local|dispatcher

#include "platform/speech/speech_service.h"
#include "support/speech_doubles.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace std::chrono_literals;
using namespace wl::speech;
using wltest::BufferOut;
using wltest::SoundRecorder;

namespace {

const char* const kLongText =
    "This is the first text, a long one. It goes on and on about the weather, the garden, the birds in the "
    "trees and the clouds in the sky, so that it lasts for many seconds when it is said in full.";
const char* const kSecondText = "Now the second words.";

int g_failures = 0;

void Check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++g_failures;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double SecondsToSay(const std::string& text)
{
    auto out = std::make_unique<BufferOut>();
    auto* buffer = out.get();
    auto voice = MakeEspeakVoice(std::move(out));
    voice->Say(text, [] { return false; });
    return buffer->sampleRate ? static_cast<double>(buffer->samples.size()) / buffer->sampleRate : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool viaDispatcher = argc > 1 && std::strcmp(argv[1], "dispatcher") == 0;
    const auto expected = viaDispatcher ? SpeechService::Route::Dispatcher : SpeechService::Route::Local;
    SoundRecorder recorder("wl_null.monitor", 22050);
    if (!recorder.Recording()) {
        std::printf("FAILED: cannot record the null sink's monitor\n");
        return 1;
    }
    const double secondLength = SecondsToSay(kSecondText);
    SpeechService service([] { return MakeSpeechDispatcherClient(false); }, MakeEspeakVoice(MakeSoundServerOut()));

    if (viaDispatcher) {
        for (int i = 0; i < 100 && service.LastRoute() != expected; ++i) {
            service.Speak("Ready.", true);
            service.WaitUntilIdle();
            std::this_thread::sleep_for(100ms);
        }
        service.Speak(" ", true);
    }
    std::this_thread::sleep_for(1500ms);

    // A long text, cut off by a second one.
    const auto first = Clock::now();
    service.Speak(kLongText, true);
    std::this_thread::sleep_for(1500ms);
    const auto second = Clock::now();
    service.Speak(kSecondText, true);
    std::this_thread::sleep_for(std::chrono::duration<double>(secondLength + 3.0));
    const auto end = Clock::now();
    Check(service.LastRoute() == expected, viaDispatcher ? "said by speech-dispatcher" : "said by espeak-ng in-process");

    const auto firstHeard = recorder.FirstSoundAfter(first);
    Check(firstHeard && *firstHeard < second - 800ms, "the start of the first text is heard");
    const auto secondHeard = recorder.FirstSoundAfter(second);
    Check(secondHeard && *secondHeard < second + 500ms, "the second text is heard at once");
    const auto lastHeard = recorder.LastSoundBefore(end);
    const auto secondEnds = second + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(secondLength * 1.5 + 0.5));
    Check(lastHeard && *lastHeard > second + 300ms && *lastHeard < secondEnds,
          "nothing is heard after the second text (the first would have gone on)");
    if (firstHeard && lastHeard)
        std::printf("first sound %.0f ms after Speak; the second text (%.2f s) ended %.2f s after its Speak\n",
                    Seconds(*firstHeard - first) * 1000, secondLength, Seconds(*lastHeard - second));

    // A single blank silences.
    const auto again = Clock::now();
    service.Speak(kLongText, true);
    std::this_thread::sleep_for(1500ms);
    const auto stop = Clock::now();
    service.Speak(" ", true);
    std::this_thread::sleep_for(2500ms);
    const auto quiet = recorder.LastSoundBefore(Clock::now());
    Check(recorder.FirstSoundAfter(again) < stop, "the long text is heard again");
    // The long text would go on for seconds; how soon it stops is measured
    // by speech_bench.
    Check(quiet && *quiet < stop + 1s, "a single blank silences it");
    if (quiet)
        std::printf("silent %.0f ms after the blank\n", Seconds(*quiet - stop) * 1000);

    std::printf("%d failed\n", g_failures);
    return g_failures ? 1 : 0;
}
