#pragma once
// Stand-ins for the speech the program makes, for tests and benchmarks: an
// engine that records what it was asked to say, an output that keeps the
// synthesised samples, and a recorder that hears a sound server's source.

#include "platform/speech/speech.h"
#include "platform/speech/speech_service.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wltest {

// Records each call's text and flag; says nothing.
class RecordingSpeechEngine : public wl::SpeechEngine {
public:
    struct Call {
        std::string text;
        bool interrupt = false;
        bool operator==(const Call&) const = default;
    };

    void Speak(const std::string& text, bool interrupt) override;
    std::vector<Call> Calls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Keeps the samples in memory.
class BufferOut : public wl::speech::AudioOut {
public:
    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    void Flush() override {}
    void Close() override {}

    std::vector<int16_t> samples;
    int sampleRate = 0;
};

// Records a sound server's source (such as a null sink's monitor) in 10 ms
// chunks with the time each arrived: how tests and benchmarks hear what was
// played.
class SoundRecorder {
public:
    using Clock = wl::speech::Clock;
    struct Chunk {
        Clock::time_point arrived;
        int loudest = 0;
    };

    SoundRecorder(const std::string& source, int sampleRate);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    bool Recording() const { return m_ok; }
    std::vector<Chunk> Chunks();
    // When the first chunk louder than `threshold` arrived after `from`.
    std::optional<Clock::time_point> FirstSoundAfter(Clock::time_point from, int threshold = 300);
    // When the last chunk louder than `threshold` arrived before `until`.
    std::optional<Clock::time_point> LastSoundBefore(Clock::time_point until, int threshold = 300);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ok = false;
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::vector<Chunk> m_chunks;
    std::thread m_thread;
};

} // namespace wltest
