// Speech: the recording seam, espeak-ng's samples, and the service's choice
// of engine when the speech daemon is missing, hangs or stops answering.

#include "platform/speech/speech.h"
#include "platform/speech/speech_service.h"
#include "support/seams.h"
#include "support/wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using wl::speech::LocalVoice;
using wl::speech::SpeechService;

// Something a fake holds until the test lets it go.
class Gate {
public:
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until the gate opens or `also` turns true; returns whether `also` did.
    bool Wait(const std::function<bool()>& also = [] { return false; })
    {
        std::unique_lock lock(m_mutex);
        while (!m_open) {
            if (also())
                return true;
            m_changed.wait_for(lock, 2ms);
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

struct LocalRecord {
    std::mutex mutex;
    std::vector<std::string> said;
    std::vector<std::string> stopped;
    int silenced = 0;
    // Off while the sound server is away: every text then fails.
    bool soundUp = true;
    bool longStarted = false;
    bool stopWasAskedBeforeRelease = false;
};

// A local voice that says texts at once; a text starting "Long" lasts until a
// newer request stops it, or, with `holdLongUntil`, until that gate opens.
class FakeLocalVoice : public LocalVoice {
public:
    FakeLocalVoice(std::shared_ptr<LocalRecord> record, bool works = true, std::shared_ptr<Gate> holdLongUntil = {})
        : m_record(std::move(record)), m_works(works), m_hold(std::move(holdLongUntil))
    {
    }
    bool Prepare() override { return m_works; }
    Result Say(const std::string& text, const wl::speech::StopRequested& stop) override
    {
        if (!m_works || !SoundUp())
            return Result::Failed;
        bool stopped = false;
        if (text.rfind("Long", 0) == 0) {
            {
                std::lock_guard lock(m_record->mutex);
                m_record->longStarted = true;
            }
            if (m_hold) {
                m_hold->Wait();
                std::lock_guard lock(m_record->mutex);
                m_record->stopWasAskedBeforeRelease = stop();
            } else {
                Gate never;
                stopped = never.Wait(stop);
            }
        }
        std::lock_guard lock(m_record->mutex);
        (stopped ? m_record->stopped : m_record->said).push_back(text);
        return stopped ? Result::Stopped : Result::Said;
    }
    void Silence() override
    {
        std::lock_guard lock(m_record->mutex);
        ++m_record->silenced;
    }
    void Idle() override {}

private:
    bool SoundUp()
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->soundUp;
    }

    std::shared_ptr<LocalRecord> m_record;
    bool m_works;
    std::shared_ptr<Gate> m_hold;
};

struct DispatcherRecord {
    std::mutex mutex;
    std::vector<std::string> said;
    int cancels = 0;
    int sayAttempts = 0;
    // When the service first asked to connect, and whether an answer came.
    std::optional<std::chrono::steady_clock::time_point> connectAsked;
    bool connectAnswered = false;
    // A daemon that answers can be stopped and started again; a connection
    // made to an earlier run of it fails as the socket of a killed daemon does.
    bool running = true;
    int run = 0;
    int connections = 0;
};

enum class Daemon { Unreachable, HangsOnConnect, Answers, HangsOnSay };

class FakeDispatcher : public wl::speech::DispatcherClient {
public:
    FakeDispatcher(Daemon daemon, std::shared_ptr<DispatcherRecord> record, std::shared_ptr<Gate> gate)
        : m_daemon(daemon), m_record(std::move(record)), m_gate(std::move(gate))
    {
    }
    bool Connect() override
    {
        {
            std::lock_guard lock(m_record->mutex);
            if (!m_record->connectAsked)
                m_record->connectAsked = std::chrono::steady_clock::now();
        }
        if (m_daemon == Daemon::HangsOnConnect)
            m_gate->Wait();
        std::lock_guard lock(m_record->mutex);
        m_record->connectAnswered = true;
        if (m_daemon == Daemon::Unreachable || !m_record->running)
            return false;
        m_run = m_record->run;
        ++m_record->connections;
        return true;
    }
    bool Say(const std::string& text) override
    {
        {
            std::lock_guard lock(m_record->mutex);
            ++m_record->sayAttempts;
            if (!Reached())
                return false;
        }
        if (m_daemon == Daemon::HangsOnSay)
            m_gate->Wait();
        std::lock_guard lock(m_record->mutex);
        m_record->said.push_back(text);
        return true;
    }
    bool Cancel() override
    {
        std::lock_guard lock(m_record->mutex);
        if (!Reached())
            return false;
        ++m_record->cancels;
        return true;
    }

private:
    // Under the record's lock.
    bool Reached() const { return m_record->running && m_record->run == m_run; }

    int m_run = 0;
    Daemon m_daemon;
    std::shared_ptr<DispatcherRecord> m_record;
    std::shared_ptr<Gate> m_gate;
};

class SpeechTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        wltest::RuntimeTest::SetUp();
        if (const char* address = std::getenv("SPEECHD_ADDRESS"))
            m_daemonAddress = address;
    }

    void TearDown() override
    {
        // Lets any thread a fake holds finish before the next test.
        gate->Open();
        service.reset();
        // Tests point the real client at daemons of their own.
        if (m_daemonAddress)
            setenv("SPEECHD_ADDRESS", m_daemonAddress->c_str(), 1);
        else
            unsetenv("SPEECHD_ADDRESS");
        wltest::RuntimeTest::TearDown();
    }

    void Start(Daemon daemon, bool localWorks = true, wl::speech::Timeouts timeouts = {},
               std::shared_ptr<Gate> holdLong = {})
    {
        service = std::make_unique<SpeechService>(
            // The connection's thread may outlive the fixture: it holds its own copies.
            [daemon, record = daemonRecord, held = gate] { return std::make_unique<FakeDispatcher>(daemon, record, held); },
            std::make_unique<FakeLocalVoice>(localRecord, localWorks, holdLong), timeouts);
    }

    std::vector<std::string> SaidLocally()
    {
        std::lock_guard lock(localRecord->mutex);
        return localRecord->said;
    }
    std::vector<std::string> SaidByDaemon()
    {
        std::lock_guard lock(daemonRecord->mutex);
        return daemonRecord->said;
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<LocalRecord> localRecord = std::make_shared<LocalRecord>();
    std::shared_ptr<DispatcherRecord> daemonRecord = std::make_shared<DispatcherRecord>();
    std::unique_ptr<SpeechService> service;

    // Waits until the worker is inside a long text, so what follows cuts it.
    void WaitForLongText()
    {
        ASSERT_TRUE(wltest::WaitUntil([&] {
            std::lock_guard lock(localRecord->mutex);
            return localRecord->longStarted;
        }));
    }

    int Cancels()
    {
        std::lock_guard lock(daemonRecord->mutex);
        return daemonRecord->cancels;
    }

    SpeechService::Route Press(const std::string& text)
    {
        service->Speak(text, true);
        service->WaitUntilIdle();
        return service->LastRoute();
    }

    void SetSound(bool up)
    {
        std::lock_guard lock(localRecord->mutex);
        localRecord->soundUp = up;
    }

    void SetDaemonRunning(bool running)
    {
        std::lock_guard lock(daemonRecord->mutex);
        daemonRecord->running = running;
        if (!running)
            ++daemonRecord->run;
    }

    int Connections()
    {
        std::lock_guard lock(daemonRecord->mutex);
        return daemonRecord->connections;
    }

    int SayAttempts()
    {
        std::lock_guard lock(daemonRecord->mutex);
        return daemonRecord->sayAttempts;
    }

    // Presses thirty times and returns what was pressed; with no retry
    // interval, every press is due to try the daemon again.
    std::vector<std::string> PressWithEveryRetryDue()
    {
        std::vector<std::string> presses;
        for (int press = 1; press <= 30; ++press) {
            presses.push_back("press " + std::to_string(press));
            service->Speak(presses.back(), true);
            service->WaitUntilIdle();
        }
        return presses;
    }

    // Waits until the daemon's connection is up. A blank that interrupts sends
    // the daemon a cancel only over a connection that is up, and says nothing,
    // so the first cancel the daemon sees shows it.
    void WaitForTheDaemon()
    {
        ASSERT_TRUE(wltest::WaitUntil([&] {
            service->Speak(" ", true);
            service->WaitUntilIdle();
            return Cancels() > 0;
        }));
    }

    // Waits until the connection to `daemon` has come to its end: answered,
    // refused, or past its deadline.
    void WaitForTheConnectionToSettle(Daemon daemon, std::chrono::milliseconds deadline)
    {
        if (daemon == Daemon::Answers || daemon == Daemon::HangsOnSay)
            return WaitForTheDaemon();
        ASSERT_TRUE(wltest::WaitUntil([&] {
            std::lock_guard lock(daemonRecord->mutex);
            if (daemon == Daemon::Unreachable)
                return daemonRecord->connectAnswered;
            return daemonRecord->connectAsked && std::chrono::steady_clock::now() >= *daemonRecord->connectAsked + deadline;
        }));
    }

private:
    std::optional<std::string> m_daemonAddress;
};

wl::speech::Timeouts Short()
{
    wl::speech::Timeouts timeouts;
    timeouts.connect = 50ms;
    timeouts.command = 50ms;
    return timeouts;
}

TEST_F(SpeechTest, RecordingEngineReceivesEachTextAndFlagExactly)
{
    const std::vector<wltest::RecordingSpeechEngine::Call> calls = {
        {"Add Text Here", true},
        {"I want\na drink\r\nof water ", true},
        {"", true},
        {" ", true},
        {"  two blanks  ", false},
    };
    for (const auto& call : calls)
        wl::Speak(call.text, call.interrupt);
    EXPECT_EQ(speech->Calls(), calls);
}

TEST_F(SpeechTest, EspeakRendersWordsIntoSamplesThatAreNotSilence)
{
    auto out = std::make_unique<wltest::BufferOut>();
    auto* buffer = out.get();
    auto voice = wl::speech::MakeEspeakVoice(std::move(out));
    ASSERT_EQ(voice->Say("Add Text Here", [] { return false; }), LocalVoice::Result::Said);

    ASSERT_GT(buffer->sampleRate, 0);
    const auto seconds = static_cast<double>(buffer->samples.size()) / buffer->sampleRate;
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 5.0);
    const auto loudest = std::max_element(buffer->samples.begin(), buffer->samples.end(),
                                          [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 2000);
}

TEST_F(SpeechTest, EspeakStopsWhenAskedAndKeepsLittleOfTheText)
{
    auto out = std::make_unique<wltest::BufferOut>();
    auto* buffer = out.get();
    auto voice = wl::speech::MakeEspeakVoice(std::move(out));
    const std::string text = "This sentence is long enough to take several seconds when it is said in full.";
    ASSERT_EQ(voice->Say(text, [] { return false; }), LocalVoice::Result::Said);
    const auto whole = buffer->samples.size();

    buffer->samples.clear();
    int chunks = 0;
    EXPECT_EQ(voice->Say(text, [&] { return ++chunks > 3; }), LocalVoice::Result::Stopped);
    EXPECT_LT(buffer->samples.size(), whole / 4);
}

TEST_F(SpeechTest, FirstPressIsSaidLocallyWhileTheDaemonStartsThenByTheDaemon)
{
    Start(Daemon::HangsOnConnect);
    service->Speak("Hello", true);
    service->WaitUntilIdle();
    EXPECT_EQ(SaidLocally(), std::vector<std::string>{"Hello"});
    EXPECT_EQ(service->LastRoute(), SpeechService::Route::Local);

    gate->Open();
    // The daemon's connection comes up on its own thread; wait for it.
    WaitForTheDaemon();
    service->Speak("Again", true);
    service->WaitUntilIdle();
    EXPECT_EQ(service->LastRoute(), SpeechService::Route::Dispatcher);
    EXPECT_EQ(SaidByDaemon(), std::vector<std::string>{"Again"});
    EXPECT_EQ(SaidLocally(), std::vector<std::string>{"Hello"});
}

TEST_F(SpeechTest, DaemonThatCannotBeReachedOrDoesNotAnswerLeavesSpeechToTheLocalVoice)
{
    const struct {
        const char* name;
        Daemon daemon;
        int sayAttempts;
    } cases[] = {
        {"unreachable", Daemon::Unreachable, 0},
        {"never answers the connection", Daemon::HangsOnConnect, 0},
        {"stops answering when asked to speak", Daemon::HangsOnSay, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate = std::make_shared<Gate>();
        localRecord = std::make_shared<LocalRecord>();
        daemonRecord = std::make_shared<DispatcherRecord>();
        Start(c.daemon, true, Short());
        // Each case meets its daemon: connected, refused, or given up on.
        WaitForTheConnectionToSettle(c.daemon, Short().connect);
        service->Speak("One", true);
        service->Speak("Two", false);
        service->WaitUntilIdle();

        EXPECT_EQ(SaidLocally(), (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(service->LastRoute(), SpeechService::Route::Local);
        // A daemon that hung once is not waited for again.
        std::lock_guard lock(daemonRecord->mutex);
        EXPECT_EQ(daemonRecord->sayAttempts, c.sayAttempts);
        gate->Open();
    }
}

TEST_F(SpeechTest, InterruptStopsTheVoiceAtOnceAndQuickPressesLeaveOnlyTheLast)
{
    auto hold = std::make_shared<Gate>();
    Start(Daemon::Unreachable, true, {}, hold);
    service->Speak("Long story", true);
    WaitForLongText();
    for (int press = 1; press <= 20; ++press)
        service->Speak("press " + std::to_string(press), true);
    hold->Open();
    service->WaitUntilIdle();

    EXPECT_EQ(SaidLocally(), (std::vector<std::string>{"Long story", "press 20"}));
    std::lock_guard lock(localRecord->mutex);
    EXPECT_TRUE(localRecord->stopWasAskedBeforeRelease);
}

TEST_F(SpeechTest, SingleBlankCutsOffWhatIsSaidAndSaysNothing)
{
    Start(Daemon::Unreachable);
    service->Speak("Long story", true);
    WaitForLongText();
    service->Speak(" ", true);
    service->WaitUntilIdle();

    std::lock_guard lock(localRecord->mutex);
    EXPECT_EQ(localRecord->stopped, std::vector<std::string>{"Long story"});
    EXPECT_TRUE(localRecord->said.empty());
    EXPECT_EQ(localRecord->silenced, 2);
}

TEST_F(SpeechTest, SingleBlankCancelsTheDaemonAndSaysNothing)
{
    Start(Daemon::Answers);
    WaitForTheDaemon();
    service->Speak("Hello", true);
    service->WaitUntilIdle();
    ASSERT_EQ(service->LastRoute(), SpeechService::Route::Dispatcher);
    ASSERT_EQ(SaidByDaemon(), std::vector<std::string>{"Hello"});
    const int cancelsBefore = Cancels();
    service->Speak(" ", true);
    service->WaitUntilIdle();

    EXPECT_EQ(SaidByDaemon(), std::vector<std::string>{"Hello"});
    EXPECT_EQ(Cancels(), cancelsBefore + 1);
}

TEST_F(SpeechTest, UserIsToldOnceWhenSpeechKeepsFailingAndSpeakStillReturns)
{
    auto timeouts = Short();
    timeouts.tellAfter = 200ms;
    Start(Daemon::Unreachable, false, timeouts);
    Press("Hello");
    wltest::ProcessEvents();
    // One failure may be a sound server that restarts: nobody is told yet.
    EXPECT_TRUE(messages->texts.empty());
    EXPECT_TRUE(wltest::WaitUntil([&] {
        Press("Hello again");
        wltest::ProcessEvents();
        return !messages->texts.empty();
    }));
    Press("And again");
    wltest::ProcessEvents();

    EXPECT_EQ(messages->texts, std::vector<std::string>{wl::speech::NoSpeechMessage()});
    EXPECT_EQ(service->LastRoute(), SpeechService::Route::Unavailable);
}

TEST_F(SpeechTest, PressWhileTheSoundServerIsAwayFailsAloneAndTellsNobody)
{
    Start(Daemon::Unreachable);
    EXPECT_EQ(Press("Before"), SpeechService::Route::Local);
    SetSound(false);
    EXPECT_EQ(Press("Meanwhile"), SpeechService::Route::Unavailable);
    SetSound(true);
    EXPECT_EQ(Press("After"), SpeechService::Route::Local);
    wltest::ProcessEvents();

    EXPECT_EQ(SaidLocally(), (std::vector<std::string>{"Before", "After"}));
    // A message would stand over the board, and every later press go under it.
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(SpeechTest, DaemonStartedAgainSpeaksAgainAndNoPressIsLostOrDelayedMeanwhile)
{
    Start(Daemon::Answers);
    WaitForTheDaemon();
    EXPECT_EQ(Press("Before"), SpeechService::Route::Dispatcher);
    SetDaemonRunning(false);
    EXPECT_EQ(Press("Meanwhile"), SpeechService::Route::Local);
    const int connections = Connections();
    SetDaemonRunning(true);
    // Found again in the quiet between presses, so no press after it is back
    // goes to the local voice.
    ASSERT_TRUE(wltest::WaitUntil([&] { return Connections() > connections; }));
    EXPECT_EQ(Press("After"), SpeechService::Route::Dispatcher);

    EXPECT_EQ(SaidByDaemon(), (std::vector<std::string>{"Before", "After"}));
    EXPECT_EQ(SaidLocally(), std::vector<std::string>{"Meanwhile"});
}

// A speech daemon that takes every connection on its socket and never
// answers: the client library then waits for a greeting that does not come.
// Its connections close when it goes, which ends that wait.
class SilentDaemon {
public:
    explicit SilentDaemon(const std::string& path)
    {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        unlink(path.c_str());
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 4);
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { TakeConnections(); });
    }
    ~SilentDaemon()
    {
        const uint64_t stop = 1;
        if (write(m_stop, &stop, sizeof(stop)) != sizeof(stop))
            ADD_FAILURE() << "the silent daemon could not be stopped";
        m_thread.join();
        for (int connection : m_taken)
            close(connection);
        close(m_stop);
        close(m_listener);
    }
    SilentDaemon(const SilentDaemon&) = delete;
    SilentDaemon& operator=(const SilentDaemon&) = delete;

    // How many clients have connected.
    int Connections() const { return m_connections.load(); }

private:
    void TakeConnections()
    {
        pollfd waits[] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (poll(waits, 2, -1) < 0 && errno != EINTR)
                return;
            if (waits[1].revents & POLLIN)
                return;
            if (waits[0].revents & POLLIN) {
                const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    m_taken.push_back(connection);
                    ++m_connections;
                }
            }
        }
    }

    int m_listener = -1;
    int m_stop = -1;
    std::vector<int> m_taken;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

TEST_F(SpeechTest, RealDaemonClientFallsBackWhenTheSocketIsMissingOrSilent)
{
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const struct {
        const char* name;
        bool listening;
    } cases[] = {{"nothing listens", false}, {"listens and never answers", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = runtime + "/speechd-test.sock";
        unlink(path.c_str());
        std::unique_ptr<SilentDaemon> silent;
        if (c.listening)
            silent = std::make_unique<SilentDaemon>(path);
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
        localRecord = std::make_shared<LocalRecord>();
        service = std::make_unique<SpeechService>([] { return wl::speech::MakeSpeechDispatcherClient(false); },
                                                  std::make_unique<FakeLocalVoice>(localRecord), Short());
        // The client has reached a socket that listens; where nothing listens,
        // its connection fails at once.
        if (silent) {
            ASSERT_TRUE(wltest::WaitUntil([&] { return silent->Connections() > 0; }));
        }
        service->Speak("Hello", true);
        service->WaitUntilIdle();
        EXPECT_EQ(SaidLocally(), std::vector<std::string>{"Hello"});
        service.reset();
    }
}

// Timeouts under which every press tries a daemon that hangs once more.
wl::speech::Timeouts RetryAtOnce(std::chrono::milliseconds connect)
{
    wl::speech::Timeouts timeouts = Short();
    timeouts.connect = connect;
    timeouts.retry = 0ms;
    return timeouts;
}

bool NoConnectionThreads() { return wl::speech::ConnectionThreadsForTesting() == 0; }

TEST_F(SpeechTest, DaemonThatAcceptsAndNeverAnswersCostsOneThreadHoweverOftenItIsRetried)
{
    // A thread an earlier test left to the quit's grace ends once its fake lets go.
    ASSERT_TRUE(wltest::WaitUntil(NoConnectionThreads));
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/speechd-silent.sock";
    auto daemon = std::make_unique<SilentDaemon>(path);
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
    // No time to connect: each attempt is past its deadline at the next press.
    service = std::make_unique<SpeechService>([] { return wl::speech::MakeSpeechDispatcherClient(false); },
                                              std::make_unique<FakeLocalVoice>(localRecord), RetryAtOnce(0ms));
    ASSERT_TRUE(wltest::WaitUntil([&] { return daemon->Connections() == 1; }));

    const auto presses = PressWithEveryRetryDue();
    EXPECT_EQ(SaidLocally(), presses);
    EXPECT_EQ(wl::speech::ConnectionThreadsForTesting(), 1);
    EXPECT_EQ(daemon->Connections(), 1);

    // The quit leaves the one inside the client library to its grace...
    service.reset();
    EXPECT_EQ(wl::speech::ConnectionThreadsForTesting(), 1);
    // ...and it ends when the daemon lets go of its connection.
    daemon.reset();
    EXPECT_TRUE(wltest::WaitUntil(NoConnectionThreads));
}

TEST_F(SpeechTest, DaemonThatStopsAnsweringWhenAskedToSpeakCostsOneThreadHoweverOftenItIsRetried)
{
    ASSERT_TRUE(wltest::WaitUntil(NoConnectionThreads));
    Start(Daemon::HangsOnSay, true, RetryAtOnce(Short().connect));
    // Presses until one reaches the daemon, which hangs on it.
    ASSERT_TRUE(wltest::WaitUntil([&] {
        service->Speak("Hello", true);
        service->WaitUntilIdle();
        return SayAttempts() > 0;
    }));
    {
        std::lock_guard lock(localRecord->mutex);
        localRecord->said.clear();
    }

    const auto presses = PressWithEveryRetryDue();
    EXPECT_EQ(SaidLocally(), presses);
    EXPECT_EQ(wl::speech::ConnectionThreadsForTesting(), 1);
    EXPECT_EQ(SayAttempts(), 1);

    service.reset();
    EXPECT_EQ(wl::speech::ConnectionThreadsForTesting(), 1);
    gate->Open();
    EXPECT_TRUE(wltest::WaitUntil(NoConnectionThreads));
}

} // namespace
