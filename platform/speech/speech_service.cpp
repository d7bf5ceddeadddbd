/*
 * Speaks on one worker thread. Speak queues requests under a mutex, and the worker tries
 * speech-dispatcher, then the local voice, then waits for a daemon still connecting. When nothing
 * has spoken for long enough, the user is told once. GuardedDispatcher keeps each libspeechd
 * client on its own thread and waits on each call only up to a timeout, abandoning the link on a
 * timeout or failure. An interrupt bumps a generation counter, which drops queued texts and stops
 * local synthesis at its next check.
 */
#include "platform/speech/speech_service.h"

#include "platform/core/background_work.h"
#include "platform/core/runtime.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace wl::speech {

bool IsSilence(const std::string& text)
{
    // Holds for an empty text or one of only blanks, tabs, CRs and LFs; such a text is said by no
    // route but still interrupts.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string NoSpeechMessage()
{
    return "Wordlark cannot speak on this computer: no speech service or sound output could be "
           "found. The board goes on working, but nothing will be heard until sound is set up.";
}

// ---- the guarded connection ---------------------------------------------------

namespace {

// Counts live connection threads, detached ones included: it goes up before each thread starts and
// down as it ends.
std::atomic<int> g_connectionThreads{0};

} // namespace

int ConnectionThreadsForTesting() { return g_connectionThreads.load(); }

// Shared through shared_ptr by the dispatcher and its connection thread, so a detached thread can
// still use it after the dispatcher is gone. Every field is read and written under mutex. The
// fields call, callDone and callResult form a one-slot handoff for one request at a time.
struct GuardedDispatcher::Link {
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Connecting;
    // Never cleared once set: a retry makes a new Link rather than reviving this one.
    bool abandoned = false;
    std::function<bool(DispatcherClient&)> call;
    bool callDone = false;
    bool callResult = false;
    // Set as the connection's thread ends, its client closed.
    bool finished = false;
};

GuardedDispatcher::GuardedDispatcher(DispatcherFactory factory, Timeouts timeouts)
    : m_factory(std::move(factory)), m_timeouts(timeouts)
{
}

GuardedDispatcher::~GuardedDispatcher()
{
    Abandon();
    if (!m_thread.joinable())
        return;
    // An abandoned connection's thread ends once libspeechd returns; one still
    // inside a call that hangs cannot be made to return, and the program does
    // not wait on it to quit.
    const auto grace = std::min<Clock::duration>(m_timeouts.command, std::chrono::milliseconds(250));
    // Abandon has just reset m_link; m_threadLink still points at the running thread's Link.
    Link& link = *m_threadLink;
    std::unique_lock lock(link.mutex);
    const bool ended = link.changed.wait_for(lock, grace, [&link] { return link.finished; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

// Joins the last connection thread only once it has set finished, and only then forgets its Link;
// false means that thread is still running.
bool GuardedDispatcher::ThreadEnded()
{
    if (!m_thread.joinable())
        return true;
    {
        std::lock_guard lock(m_threadLink->mutex);
        if (!m_threadLink->finished)
            return false;
    }
    m_thread.join();
    m_threadLink.reset();
    return true;
}

void GuardedDispatcher::StartConnecting()
{
    if (!m_factory)
        return;
    const State state = CurrentState();
    if (state == State::Connecting || state == State::Ready)
        return;
    // After a failure, the next attempt waits until the retry pause has passed since the last one.
    if (m_failedOnce && Clock::now() - m_lastFailure < m_timeouts.retry)
        return;
    Abandon();
    // A daemon that hangs keeps the last connection's thread inside its
    // library; trying again beside it would cost a thread for every retry.
    if (!ThreadEnded())
        return;

    // Each attempt gets a fresh Link, so an abandoned thread can only write to its own.
    auto link = std::make_shared<Link>();
    m_link = link;
    m_connectDeadline = Clock::now() + m_timeouts.connect;
    ++g_connectionThreads;
    // The thread captures the Link and a copy of the factory, not this, so it may outlive the
    // dispatcher once detached.
    m_thread = std::thread([link, factory = m_factory] {
        // libspeechd writes to its socket without MSG_NOSIGNAL: a daemon that
        // went away must cost an error code, not the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        // Creating and connecting the client both happen here, so a connect that hangs holds only
        // this thread.
        std::unique_ptr<DispatcherClient> client = factory();
        const bool connected = client && client->Connect();
        std::unique_lock lock(link->mutex);
        // An attempt already abandoned, by the deadline or the destructor, keeps the Failed state
        // that Abandon set.
        if (!link->abandoned)
            link->state = connected ? State::Ready : State::Failed;
        link->changed.notify_all();
        while (connected && !link->abandoned) {
            // The callDone test keeps a call that was already answered from running twice.
            link->changed.wait(lock, [&] { return link->abandoned || (link->call && !link->callDone); });
            if (link->abandoned)
                break;
            auto call = link->call;
            // The call runs unlocked, so Run's timed wait and Abandon can still take the mutex
            // while libspeechd hangs.
            lock.unlock();
            const bool result = call(*client);
            lock.lock();
            link->callResult = result;
            link->callDone = true;
            link->changed.notify_all();
        }
        lock.unlock();
        // Closed here, whenever the hung call (if any) has returned.
        client.reset();
        lock.lock();
        // Set only after the client is closed, so a join that follows does not wait on libspeechd.
        link->finished = true;
        link->changed.notify_all();
        lock.unlock();
        --g_connectionThreads;
    });
    m_threadLink = link;
}

// Gives None with no link, and turns a connection past its deadline into Failed. Any Failed state
// abandons the link, so the next StartConnecting may retry once the retry pause has passed.
GuardedDispatcher::State GuardedDispatcher::CurrentState()
{
    if (!m_link)
        return State::None;
    std::unique_lock lock(m_link->mutex);
    if (m_link->state == State::Connecting && Clock::now() >= m_connectDeadline) {
        lock.unlock();
        Abandon();
        return State::Failed;
    }
    const State state = m_link->state;
    if (state == State::Failed) {
        lock.unlock();
        Abandon();
    }
    return state;
}

// Hands one call to the connection thread and waits up to the command timeout for its answer. A
// timeout or a false answer abandons the connection, so requests skip the daemon until a retry
// succeeds.
bool GuardedDispatcher::Run(std::function<bool(DispatcherClient&)> call)
{
    if (CurrentState() != State::Ready)
        return false;
    std::unique_lock lock(m_link->mutex);
    m_link->call = std::move(call);
    m_link->callDone = false;
    m_link->changed.notify_all();
    const bool answered =
        m_link->changed.wait_for(lock, m_timeouts.command, [&] { return m_link->callDone; });
    const bool result = answered && m_link->callResult;
    // Cleared so the thread cannot pick the call up again; a late answer to a timed-out call lands
    // on a Link about to be abandoned.
    m_link->call = nullptr;
    lock.unlock();
    if (!result)
        Abandon();
    return result;
}

bool GuardedDispatcher::Say(const std::string& text)
{
    // The text is copied into the call, because the thread may still run it after Say has timed
    // out and returned.
    return Run([text](DispatcherClient& client) { return client.Say(text); });
}

bool GuardedDispatcher::Cancel()
{
    return Run([](DispatcherClient& client) { return client.Cancel(); });
}

void GuardedDispatcher::Abandon()
{
    if (!m_link)
        return;
    {
        std::lock_guard lock(m_link->mutex);
        m_link->abandoned = true;
        m_link->state = State::Failed;
        m_link->changed.notify_all();
    }
    m_link.reset();
    // Every abandonment counts as a failure and starts the retry pause, including one after a
    // timed-out command.
    m_failedOnce = true;
    m_lastFailure = Clock::now();
}

// ---- the service ----------------------------------------------------------------

SpeechService::SpeechService(DispatcherFactory dispatcher, std::unique_ptr<LocalVoice> local, Timeouts timeouts)
    : m_dispatcher(std::make_unique<GuardedDispatcher>(std::move(dispatcher), timeouts)),
      m_local(std::move(local)),
      m_timeouts(timeouts)
{
    // Started in the body, after every member the worker uses has been constructed.
    m_worker = std::thread([this] { Run(); });
}

SpeechService::~SpeechService()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.clear();
        // Bumping the generation stops local synthesis mid-text. The worker returns once its
        // current request ends, and m_dispatcher is destroyed after the join.
        ++m_generation;
    }
    m_wake.notify_all();
    m_worker.join();
}

void SpeechService::Speak(const std::string& text, bool interrupt)
{
    {
        std::lock_guard lock(m_mutex);
        if (interrupt) {
            // Tells a text being said locally to stop, without waiting for it.
            ++m_generation;
            // Only the interrupting text and texts queued after it are said.
            m_pending.clear();
        }
        // Each request carries the generation at queueing time, so a later interrupt makes it
        // stale.
        m_pending.push_back({text, interrupt, m_generation.load()});
    }
    m_wake.notify_one();
}

void SpeechService::WaitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_pending.empty() && !m_busy; });
}

SpeechService::Route SpeechService::LastRoute()
{
    std::lock_guard lock(m_mutex);
    return m_lastRoute;
}

void SpeechService::Run()
{
    // Loading the voice and reaching the daemon happen here, never on the
    // user-interface thread; until the daemon answers, the local voice speaks.
    m_dispatcher->StartConnecting();
    if (m_local)
        m_local->Prepare();

    std::unique_lock lock(m_mutex);
    for (;;) {
        // Returns false only when the idle timeout passed with nothing queued and no quit.
        const bool woken =
            m_wake.wait_for(lock, m_timeouts.idle, [&] { return m_quit || !m_pending.empty(); });
        if (m_quit)
            return;
        if (!woken) {
            lock.unlock();
            // A daemon that went away is tried again between presses too, so
            // the first press once it is back goes through it.
            m_dispatcher->StartConnecting();
            if (m_local)
                m_local->Idle();
            lock.lock();
            continue;
        }
        Request request = std::move(m_pending.front());
        m_pending.pop_front();
        // Lets WaitUntilIdle tell a request in progress from an empty queue.
        m_busy = true;
        lock.unlock();
        Handle(request);
        lock.lock();
        m_busy = false;
        // Idle is announced only if no new request arrived during Handle.
        if (m_pending.empty())
            m_idle.notify_all();
    }
}

void SpeechService::Handle(const Request& request)
{
    // Every request may start a reconnect, subject to the retry pause.
    m_dispatcher->StartConnecting();
    const bool dispatcherReady = m_dispatcher->CurrentState() == GuardedDispatcher::State::Ready;
    // An interrupt silences both routes even when its own text is blank, so Speak(" ", true) only
    // stops speech.
    if (request.interrupt) {
        if (dispatcherReady)
            m_dispatcher->Cancel();
        if (m_local)
            m_local->Silence();
    }
    if (IsSilence(request.text))
        return;

    auto route = Route::Unavailable;
    // Stopped by a later interrupt, a local text still counts as said, since SayLocally fails only
    // on Result::Failed.
    if (dispatcherReady && m_dispatcher->Say(request.text))
        route = Route::Dispatcher;
    else if (SayLocally(request))
        route = Route::Local;
    else {
        // No local sound: the daemon, once it answers, may still have some.
        while (m_dispatcher->CurrentState() == GuardedDispatcher::State::Connecting &&
               m_generation.load() == request.generation)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The wait ends when the daemon connects or fails, or when an interrupt makes this text
        // stale. A stale text is dropped, leaving the last route and the failure streak untouched.
        if (m_generation.load() != request.generation)
            return;
        if (m_dispatcher->CurrentState() == GuardedDispatcher::State::Ready && m_dispatcher->Say(request.text))
            route = Route::Dispatcher;
    }
    {
        std::lock_guard lock(m_mutex);
        m_lastRoute = route;
    }
    // Any success ends the failure streak.
    if (route != Route::Unavailable) {
        m_failingSince.reset();
        return;
    }
    // The report waits until tellAfter has passed since the first failure in a row. With tellAfter
    // at 5 s, failures at 0 s and 3 s say nothing, and one at 6 s reports.
    const auto now = Clock::now();
    if (!m_failingSince)
        m_failingSince = now;
    if (now - *m_failingSince >= m_timeouts.tellAfter)
        ReportUnavailable();
}

// The stop check turns true as soon as Speak or the destructor bumps the generation past this
// request's.
bool SpeechService::SayLocally(const Request& request)
{
    if (!m_local)
        return false;
    const auto result =
        m_local->Say(request.text, [this, generation = request.generation] { return m_generation.load() != generation; });
    return result != LocalVoice::Result::Failed;
}

void SpeechService::ReportUnavailable()
{
    // At most one report for the service's lifetime.
    if (m_reported.exchange(true))
        return;
    // With a Qt application, the user is told on the interface thread; without one, the message
    // goes to standard error.
    if (QCoreApplication::instance()) {
        RunOnInterfaceThread([] { TellUser(NoSpeechMessage()); });
        return;
    }
    std::fprintf(stderr, "%s\n", NoSpeechMessage().c_str());
}

} // namespace wl::speech
