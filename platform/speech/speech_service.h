#pragma once
// Inside the layer's speech: the engines behind wl::Speak and the worker
// thread that drives them. Program code never includes this; the layer's own
// tests and benchmarks do.

#include "platform/speech/speech.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace wl::speech {

using Clock = std::chrono::steady_clock;
// Asked often while a text is being said: true once a newer request wants the
// voice.
using StopRequested = std::function<bool()>;

// Where synthesised samples go (16-bit mono). Used by one thread at a time.
class AudioOut {
public:
    virtual ~AudioOut() = default;
    virtual bool Open(int sampleRate) = 0;
    // Blocks while the device's buffer is full, so synthesis keeps pace with
    // playback and a cut-off has little queued to throw away.
    virtual bool Write(const int16_t* samples, size_t count) = 0;
    // Throws away what was written and not yet heard.
    virtual void Flush() = 0;
    // Lets the sound system sleep; the next Open connects again.
    virtual void Close() = 0;
};

// Plays through the system's sound server (PulseAudio or PipeWire's).
std::unique_ptr<AudioOut> MakeSoundServerOut();

// The in-process synthesiser, used only on one thread at a time.
class LocalVoice {
public:
    enum class Result { Said, Stopped, Failed };
    virtual ~LocalVoice() = default;
    // Loads what the first Say would, so that one is prompt.
    virtual bool Prepare() = 0;
    // Says `text`, returning once its last samples are handed to the sound
    // system, or soon after `stop` turns true.
    virtual Result Say(const std::string& text, const StopRequested& stop) = 0;
    // Silences what was handed over and not yet heard.
    virtual void Silence() = 0;
    // Called when nothing has been said for a while.
    virtual void Idle() = 0;
};

// espeak-ng in-process, with the user's default espeak-ng voice, into `out`.
std::unique_ptr<LocalVoice> MakeEspeakVoice(std::unique_ptr<AudioOut> out);

// One connection to the speech service; any call may block or never return.
class DispatcherClient {
public:
    virtual ~DispatcherClient() = default;
    virtual bool Connect() = 0;
    virtual bool Say(const std::string& text) = 0;
    virtual bool Cancel() = 0;
};
using DispatcherFactory = std::function<std::unique_ptr<DispatcherClient>()>;

// speech-dispatcher through libspeechd, at the address SPEECHD_ADDRESS names
// (or its default); `autospawn` starts the daemon when it is not running.
std::unique_ptr<DispatcherClient> MakeSpeechDispatcherClient(bool autospawn);

struct Timeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds command{1000};
    // A failed or abandoned connection is tried again after this long, at a
    // press or in the quiet between presses, so a daemon that restarts speaks
    // again, in the user's voice, a few seconds after it is back.
    std::chrono::milliseconds retry{2000};
    // The sound stream is closed after this long without speech.
    std::chrono::milliseconds idle{3000};
    // The user is told that nothing can be heard only once every text has
    // failed for this long: a sound server or daemon that restarts is back
    // sooner, and the message would stand over the board meanwhile.
    std::chrono::milliseconds tellAfter{10000};
};

// Runs one DispatcherClient on a thread of its own, so a call that hangs
// only costs the caller its timeout: the connection is then abandoned and
// its thread left to end whenever the call returns. No other connection is
// tried until it has: a daemon that hangs holds one thread, however often
// speech retries it.
class GuardedDispatcher {
public:
    enum class State { None, Connecting, Ready, Failed };

    GuardedDispatcher(DispatcherFactory factory, Timeouts timeouts);
    ~GuardedDispatcher();
    GuardedDispatcher(const GuardedDispatcher&) = delete;
    GuardedDispatcher& operator=(const GuardedDispatcher&) = delete;

    // Starts connecting unless connected, connecting, or a retry is not due.
    void StartConnecting();
    State CurrentState();
    bool Say(const std::string& text);
    bool Cancel();

private:
    struct Link;
    bool Run(std::function<bool(DispatcherClient&)> call);
    void Abandon();
    // Joins the last connection's thread if it has ended; false while it runs.
    bool ThreadEnded();

    DispatcherFactory m_factory;
    Timeouts m_timeouts;
    std::shared_ptr<Link> m_link;
    // The last connection's thread, current or abandoned, and its link, until
    // the thread has ended.
    std::shared_ptr<Link> m_threadLink;
    std::thread m_thread;
    Clock::time_point m_connectDeadline{};
    Clock::time_point m_lastFailure{};
    bool m_failedOnce = false;
};

// For tests: the connection threads of every GuardedDispatcher that have not
// ended, those the quit left inside a call that hangs included.
int ConnectionThreadsForTesting();

// The system's speech: the user-interface thread posts requests, one worker
// thread says them. An interrupting request drops every request still
// waiting, so quick presses leave nothing queued behind the last one.
class SpeechService : public SpeechEngine {
public:
    SpeechService(DispatcherFactory dispatcher, std::unique_ptr<LocalVoice> local, Timeouts timeouts = {});
    ~SpeechService() override;

    void Speak(const std::string& text, bool interrupt) override;

    // For tests and benchmarks: waits until every posted request is handled.
    void WaitUntilIdle();
    enum class Route { None, Dispatcher, Local, Unavailable };
    // How the last request that had words was said.
    Route LastRoute();

private:
    struct Request {
        std::string text;
        bool interrupt = false;
        uint64_t generation = 0;
    };

    void Run();
    void Handle(const Request& request);
    bool SayLocally(const Request& request);
    void ReportUnavailable();

    std::unique_ptr<GuardedDispatcher> m_dispatcher;
    std::unique_ptr<LocalVoice> m_local;
    Timeouts m_timeouts;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Request> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    Route m_lastRoute = Route::None;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_reported{false};
    // Since when every text has failed; the worker's own.
    std::optional<Clock::time_point> m_failingSince;
    std::thread m_worker;
};

// True for a text that says nothing (empty, or blanks and line breaks only).
bool IsSilence(const std::string& text);

// The words the user reads when no speech at all is possible.
std::string NoSpeechMessage();

} // namespace wl::speech

