/*
 * Implements the speech test doubles. RecordingSpeechEngine appends each Speak call to a list
 * under a mutex, so a test can copy the list out with Calls while another thread is still
 * speaking. BufferOut keeps the rate it was opened with and appends every written sample.
 * SoundRecorder opens a PulseAudio record stream on the given source in its constructor and, only
 * when that succeeds, starts a thread that reads one chunk at a time and stores the chunk's peak
 * amplitude with the time it arrived, until the destructor sets the quit flag. The two queries
 * scan a copy of those stored chunks.
 */
#include "support/speech_doubles.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

namespace wltest {

using Clock = wl::speech::Clock;

void RecordingSpeechEngine::Speak(const std::string& text, bool interrupt)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({text, interrupt});
}

std::vector<RecordingSpeechEngine::Call> RecordingSpeechEngine::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool BufferOut::Open(int rate)
{
    sampleRate = rate;
    return true;
}

bool BufferOut::Write(const int16_t* data, size_t count)
{
    samples.insert(samples.end(), data, data + count);
    return true;
}


struct SoundRecorder::Stream {
    pa_simple* handle = nullptr;
};

SoundRecorder::SoundRecorder(const std::string& source, int sampleRate) : m_stream(std::make_unique<Stream>())
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(sampleRate), 1};
    // One hundredth of the rate gives a 10 ms chunk: at 22050 Hz that is 220 samples, or 440 bytes
    // for fragsize.
    const size_t chunk = static_cast<size_t>(sampleRate / 100);
    pa_buffer_attr attr{};
    // (uint32_t)-1 lets the server choose its default maximum, while fragsize asks it to hand over
    // data a chunk at a time so reads return promptly.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(chunk * sizeof(int16_t));
    m_stream->handle = pa_simple_new(nullptr, "Wordlark test", PA_STREAM_RECORD, source.c_str(), "Monitor", &spec,
                                     nullptr, &attr, nullptr);
    // On failure no thread starts; Recording() reports false and the destructor has no thread to
    // join and no handle to free.
    m_ok = m_stream->handle != nullptr;
    if (!m_ok)
        return;
    m_thread = std::thread([this, chunk] {
        std::vector<int16_t> samples(chunk);
        while (!m_quit) {
            if (pa_simple_read(m_stream->handle, samples.data(), samples.size() * sizeof(int16_t), nullptr) < 0)
                return;
            int loudest = 0;
            for (int16_t s : samples)
                loudest = std::max(loudest, std::abs(static_cast<int>(s)));
            std::lock_guard lock(m_mutex);
            m_chunks.push_back({Clock::now(), loudest});
        }
    });
}

SoundRecorder::~SoundRecorder()
{
    // The thread only sees the flag after its blocking read returns, so destruction can wait up to
    // about one chunk.
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_stream->handle)
        pa_simple_free(m_stream->handle);
}

std::vector<SoundRecorder::Chunk> SoundRecorder::Chunks()
{
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

std::optional<SoundRecorder::Clock::time_point> SoundRecorder::FirstSoundAfter(Clock::time_point from, int threshold)
{
    for (const auto& chunk : Chunks())
        if (chunk.arrived > from && chunk.loudest > threshold)
            return chunk.arrived;
    return std::nullopt;
}

std::optional<SoundRecorder::Clock::time_point> SoundRecorder::LastSoundBefore(Clock::time_point until, int threshold)
{
    std::optional<Clock::time_point> last;
    // Scans every chunk and keeps the latest match, so an empty or quiet recording gives nullopt.
    for (const auto& chunk : Chunks())
        if (chunk.arrived < until && chunk.loudest > threshold)
            last = chunk.arrived;
    return last;
}

} // namespace wltest
