/*
 * Sends Speak to a test engine when one is set, and otherwise to a system speech service built on
 * first need. That service uses speech-dispatcher with autospawn, and espeak-ng through the sound
 * server. One mutex guards both engine pointers. PrepareSpeech or the first Speak builds the
 * service, and StopSpeech drops it, so a later Speak builds a fresh one.
 */
#include "platform/speech/speech.h"

#include "platform/speech/speech_service.h"

namespace wl {

namespace {

struct Engines {
    std::mutex mutex;
    std::shared_ptr<SpeechEngine> forTesting;
    std::shared_ptr<speech::SpeechService> system;
};

Engines& TheEngines()
{
    static Engines engines;
    return engines;
}

std::shared_ptr<speech::SpeechService> MakeSystemSpeech()
{
    return std::make_shared<speech::SpeechService>(
        [] { return speech::MakeSpeechDispatcherClient(true); },
        speech::MakeEspeakVoice(speech::MakeSoundServerOut()));
}

std::shared_ptr<SpeechEngine> CurrentEngine()
{
    auto& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    if (engines.forTesting)
        return engines.forTesting;
    if (!engines.system)
        engines.system = MakeSystemSpeech();
    return engines.system;
}

} // namespace

void Speak(const std::string& text, bool interrupt) { CurrentEngine()->Speak(text, interrupt); }

void SetSpeechEngineForTesting(std::shared_ptr<SpeechEngine> engine)
{
    auto& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    engines.forTesting = std::move(engine);
}

void PrepareSpeech()
{
    auto& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    if (!engines.forTesting && !engines.system)
        engines.system = MakeSystemSpeech();
}

void StopSpeech()
{
    std::shared_ptr<speech::SpeechService> system;
    {
        auto& engines = TheEngines();
        std::lock_guard lock(engines.mutex);
        // The service is taken out under the lock but destroyed outside it, because its destructor
        // joins its worker thread; a Speak on another thread is not held up meanwhile.
        system = std::move(engines.system);
    }
    system.reset();
}

} // namespace wl
