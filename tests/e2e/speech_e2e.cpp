// The system's speech end to end, heard on a null sink's monitor: a long text
// cut off by a second one leaves its start and then the second text, and
// nothing after; a single blank silences. Then the sound server (with espeak-ng
// in-process) or the speech daemon goes away and comes back: the first press
// once the sound server is back is heard at once, whether or not one was made
// while it was away; while the daemon is away espeak-ng says each press at
// once, and within a few seconds of its return presses go through it again.
// Run by speech_null_sink.sh inside its private sound server, which stops and
// starts the servers when asked on standard output ("@ sound off") and
// answers "done".
// Usage: speech_e2e local|dispatcher

#include "platform/speech/speech_service.h"
#include "support/speech_doubles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

Clock::duration SecondsAsDuration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Has the script stop or start a server ("sound off", "daemon on") and waits
// until it has.
bool Ask(const char* what)
{
    std::printf("@ %s\n", what);
    std::fflush(stdout);
    char answer[16];
    return std::fgets(answer, sizeof answer, stdin) && std::strncmp(answer, "done", 4) == 0;
}

// Returns once the sink's monitor delivers: a null sink just started renders
// one long block before it heeds a stream's latency, and what is played
// meanwhile waits for its end.
std::unique_ptr<SoundRecorder> RecordTheSink()
{
    auto recorder = std::make_unique<SoundRecorder>("wl_null.monitor", 22050);
    for (int i = 0; i < 500 && recorder->Recording() && recorder->Chunks().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    if (recorder->Chunks().empty())
        return nullptr;
    return recorder;
}

// Says `text` and returns when it was asked for.
Clock::time_point Press(SpeechService& service, const char* text)
{
    const auto pressed = Clock::now();
    service.Speak(text, true);
    service.WaitUntilIdle();
    return pressed;
}

// The sound server goes away while espeak-ng in-process speaks, and comes back.
void SoundServerReturns(SpeechService& service, std::unique_ptr<SoundRecorder>& recorder, double secondLength)
{
    for (const bool pressMeanwhile : {true, false}) {
        const std::string name = pressMeanwhile ? "with a press while it was away" : "with no press while it was away";
        // The sound stream is open when the server goes.
        Press(service, kSecondText);
        recorder.reset();
        if (!Ask("sound off"))
            return Check(false, "the sound server stopped");
        if (pressMeanwhile)
            Press(service, kSecondText);
        if (!Ask("sound on") || !(recorder = RecordTheSink()))
            return Check(false, "the sound server started again");
        const auto back = Press(service, kSecondText);
        std::this_thread::sleep_for(SecondsAsDuration(secondLength + 1.0));
        const auto heard = recorder->FirstSoundAfter(back);
        Check(heard && *heard < back + 1s, ("once the sound server is back, a press is heard at once, " + name).c_str());
        if (heard)
            std::printf("heard %.0f ms after the press\n", Seconds(*heard - back) * 1000);
    }
}

// The speech daemon goes away while its speech is heard, and comes back.
void DaemonReturns(SpeechService& service, SoundRecorder& recorder)
{
    if (!Ask("daemon off"))
        return Check(false, "the speech daemon stopped");
    const auto away = Press(service, kSecondText);
    Check(service.LastRoute() == SpeechService::Route::Local, "while the daemon is away, espeak-ng says a press");
    const auto heardAway = recorder.FirstSoundAfter(away);
    Check(heardAway && *heardAway < away + 500ms, "while the daemon is away, a press is heard at once");
    std::this_thread::sleep_for(1s);
    if (!Ask("daemon on"))
        return Check(false, "the speech daemon started again");

    const auto back = Clock::now();
    std::optional<Clock::time_point> through;
    std::vector<Clock::time_point> presses;
    while (!through && Clock::now() < back + 10s) {
        presses.push_back(Press(service, "Back."));
        if (service.LastRoute() == SpeechService::Route::Dispatcher)
            through = presses.back();
        std::this_thread::sleep_for(800ms);
    }
    Check(through && *through < back + 5s, "within a few seconds of the daemon's return, presses go through it again");
    if (through)
        std::printf("through the daemon again %.1f s after it started\n", Seconds(*through - back));
    bool allHeard = true;
    for (const auto pressed : presses) {
        const auto heard = recorder.FirstSoundAfter(pressed);
        allHeard = allHeard && heard && *heard < pressed + 500ms;
    }
    Check(allHeard, "every press meanwhile is heard at once");
}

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
    auto recorder = RecordTheSink();
    if (!recorder) {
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

    const auto firstHeard = recorder->FirstSoundAfter(first);
    Check(firstHeard && *firstHeard < second - 800ms, "the start of the first text is heard");
    const auto secondHeard = recorder->FirstSoundAfter(second);
    Check(secondHeard && *secondHeard < second + 500ms, "the second text is heard at once");
    const auto lastHeard = recorder->LastSoundBefore(end);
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
    const auto quiet = recorder->LastSoundBefore(Clock::now());
    Check(recorder->FirstSoundAfter(again) < stop, "the long text is heard again");
    // The long text would go on for seconds; how soon it stops is measured
    // by speech_bench.
    Check(quiet && *quiet < stop + 1s, "a single blank silences it");
    if (quiet)
        std::printf("silent %.0f ms after the blank\n", Seconds(*quiet - stop) * 1000);

    if (viaDispatcher)
        DaemonReturns(service, *recorder);
    else
        SoundServerReturns(service, recorder, secondLength);

    std::printf("%d failed\n", g_failures);
    return g_failures ? 1 : 0;
}
