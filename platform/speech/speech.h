#pragma once
// Speech: the one operation the program speaks through, behind a seam that
// tests replace with a recording engine.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wl {

// Says `text` in the voice, rate and volume the user chose for the system.
// Returns at once, whatever the speech service does. With `interrupt` set,
// whatever is being said is cut off first; a text of one blank (or no text)
// says nothing, so Speak(" ", true) silences. The text is said as it stands,
// line breaks and all.
void Speak(const std::string& text, bool interrupt);

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Called on the user-interface thread; must return at once.
    virtual void Speak(const std::string& text, bool interrupt) = 0;
};

// Replaces the engine behind Speak (null restores the system's speech).
void SetSpeechEngineForTesting(std::shared_ptr<SpeechEngine> engine);

// Starts the system's speech in the background, so the first Speak is heard
// at once; Speak starts it too when this was not called. Does nothing while a
// test engine is set.
void PrepareSpeech();

// Stops the system's speech and its threads, waiting for none that hangs.
void StopSpeech();

} // namespace wl
