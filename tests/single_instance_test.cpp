// One running copy per board, between real processes: a later start asks the
// running copy to come to the front and ends; a copy that was killed does not
// stop the next; of starts racing, exactly one stays; a local program that
// misuses the socket can neither fill the copy nor shut later starts out.

#include "app/startup.h"
#include "board/store_file.h"
#include "platform/files/files.h"
#include "platform/ui/single_instance.h"
#include "support/seams.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = wl::SingleInstance::Outcome;

namespace {

// Guards against a child that never ends; no test measures speed with it.
constexpr auto kChildDeadline = 20s;

void Sign(const fs::path& folder, const char* name) { std::ofstream(folder / name) << "."; }

// A copy of the program's claim in a process of its own: arguments are the
// key, the lock file and a folder for its signs. It waits for "go" there when
// asked to, claims, and signs its outcome; a claimant signs "activated" each
// time a later start asks it, and runs until "stop" appears.
int InstanceChild(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string key = argv[0];
    const wl::FolderItem lockFile(argv[1]);
    const fs::path signs = argv[2];
    if (std::string(argv[3]) == "wait-for-go")
        while (!fs::exists(signs / "go"))
            std::this_thread::sleep_for(1ms);
    int noArguments = 0;
    QApplication toolkit(noArguments, argv);
    wl::SingleInstance instance(key, lockFile);
    switch (instance.Result()) {
    case Outcome::OtherCopyAsked:
        Sign(signs, "asked");
        return 0;
    case Outcome::RunningAnyway:
        Sign(signs, "anyway");
        return 0;
    case Outcome::Claimed:
        break;
    }
    instance.OnActivate([&] { Sign(signs, "activated"); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fs::exists(signs / "stop"))
            QApplication::quit();
    });
    poll.start(5);
    Sign(signs, "claimed");
    return QApplication::exec();
}

const wltest::ChildEntry instanceChild("--instance-child", &InstanceChild);

// The child's exit status, or nothing when it had not ended by the deadline
// (then it is killed).
std::optional<int> WaitForExit(pid_t child)
{
    const auto end = std::chrono::steady_clock::now() + kChildDeadline;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

bool WaitForOneOf(const std::vector<fs::path>& signs)
{
    const auto end = std::chrono::steady_clock::now() + kChildDeadline;
    for (;;) {
        for (const auto& sign : signs)
            if (fs::exists(sign))
                return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

bool WaitFor(const fs::path& sign) { return WaitForOneOf({sign}); }

class SingleInstanceTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_key = TempPath("board");
        m_lockFile = TempPath("instance.lock");
    }

    void TearDown() override
    {
        for (const auto& [pid, signs] : m_running) {
            Sign(signs, "stop");
            if (!WaitForExit(pid))
                ADD_FAILURE() << "a claimant did not stop";
        }
        RuntimeTest::TearDown();
    }

    fs::path Signs(const std::string& name) const
    {
        fs::path folder = TempPath("signs-" + name);
        fs::create_directories(folder);
        return folder;
    }

    pid_t Start(const fs::path& signs, bool waitForGo = false) const
    {
        return wltest::StartChild(
            {"--instance-child", m_key, m_lockFile, signs.string(), waitForGo ? "wait-for-go" : "now"});
    }

    // A copy that has claimed the key and runs until the test ends.
    pid_t StartClaimant(const fs::path& signs)
    {
        const pid_t pid = Start(signs);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitFor(signs / "claimed"));
        m_running.emplace_back(pid, signs);
        return pid;
    }

    void ExpectAskedAndEnded(const fs::path& signs) const
    {
        EXPECT_EQ(WaitForExit(Start(signs)), 0);
        EXPECT_TRUE(fs::exists(signs / "asked"));
        EXPECT_FALSE(fs::exists(signs / "claimed"));
    }

    std::string m_key, m_lockFile;
    std::vector<std::pair<pid_t, fs::path>> m_running;
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstToComeForwardAndEnds)
{
    const auto first = Signs("first");
    StartClaimant(first);
    ExpectAskedAndEnded(Signs("second"));
    EXPECT_TRUE(WaitFor(first / "activated"));
}

TEST_F(SingleInstanceTest, SocketLeftByAKilledCopyDoesNotStopTheNextStart)
{
    const auto first = Signs("first");
    const pid_t killed = StartClaimant(first);
    m_running.clear();
    ::kill(killed, SIGKILL);
    ASSERT_TRUE(WaitForExit(killed));
    ASSERT_TRUE(fs::exists(wl::SingleInstance::ServerPath(m_key))) << "the killed copy left no socket";

    const auto next = Signs("next");
    StartClaimant(next);
    ExpectAskedAndEnded(Signs("later"));
    EXPECT_TRUE(WaitFor(next / "activated"));
    EXPECT_FALSE(fs::exists(first / "activated"));
}

TEST_F(SingleInstanceTest, OfStartsRacingExactlyOneStays)
{
    const auto go = Signs("go");
    std::vector<std::pair<pid_t, fs::path>> racers;
    for (int i = 0; i < 6; ++i) {
        auto signs = Signs("racer" + std::to_string(i));
        racers.emplace_back(Start(signs, true), signs);
        fs::create_symlink(go / "go", signs / "go");
    }
    Sign(go, "go");

    int claimed = 0, asked = 0;
    for (const auto& [pid, signs] : racers) {
        ASSERT_TRUE(WaitForOneOf({signs / "claimed", signs / "asked", signs / "anyway"})) << signs;
        if (fs::exists(signs / "claimed")) {
            ++claimed;
            m_running.emplace_back(pid, signs);
        } else {
            EXPECT_EQ(WaitForExit(pid), 0);
            asked += fs::exists(signs / "asked");
        }
    }
    EXPECT_EQ(claimed, 1);
    EXPECT_EQ(asked, 5);
}

TEST_F(SingleInstanceTest, DifferentBoardsRunSideBySide)
{
    StartClaimant(Signs("first"));
    m_key = TempPath("another board");
    m_lockFile = TempPath("another.lock");
    StartClaimant(Signs("second"));
}

TEST_F(SingleInstanceTest, WithoutTheLockAStartStillFindsTheRunningCopy)
{
    // A lock file that cannot be made: its folder is missing.
    m_lockFile = TempPath("missing/instance.lock");
    const auto first = Signs("first");
    StartClaimant(first);
    ExpectAskedAndEnded(Signs("second"));
    EXPECT_TRUE(WaitFor(first / "activated"));
}

// ---- misuse of the socket ---------------------------------------------------------

namespace {

// A connection made as any local program could, closed with the object.
class RawConnection {
public:
    explicit RawConnection(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // A copy that stops reading must not hang the test.
        const timeval deadline{std::chrono::duration_cast<std::chrono::seconds>(kChildDeadline).count(), 0};
        if (m_fd >= 0 && (::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof(deadline)) != 0 ||
                          ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_fd >= 0; }

    // Sends until all is sent or the copy closes; how much the kernel took.
    std::size_t Send(const std::string& bytes) const
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t wrote = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += static_cast<std::size_t>(wrote);
        }
        return sent;
    }

    // True when the copy closed the connection (what it sent before is kept
    // in `received`), false when it was still open at `end`.
    bool WaitForClose(std::string* received = nullptr,
                      std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() +
                                                                  kChildDeadline) const
    {
        while (std::chrono::steady_clock::now() < end) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return true;
            if (got > 0 && received)
                received->append(buffer, static_cast<std::size_t>(got));
        }
        return false;
    }

    bool ClosedYet() const
    {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLIN));
    }

private:
    int m_fd;
};

int OpenFiles(pid_t process)
{
    const fs::path folder = "/proc/" + std::to_string(process) + "/fd";
    std::error_code error;
    int count = 0;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

} // namespace

TEST_F(SingleInstanceTest, ManyIdleConnectionsAreDroppedAndASecondStartIsStillServed)
{
    const auto first = Signs("first");
    const pid_t claimant = StartClaimant(first);
    const std::string path = wl::SingleInstance::ServerPath(m_key);
    const int filesBefore = OpenFiles(claimant);
    int mostFiles = filesBefore;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(path));
        ASSERT_TRUE(idle.back()->Connected()) << i;
        mostFiles = std::max(mostFiles, OpenFiles(claimant));
    }
    // A handful of connections at a time, not one file each.
    EXPECT_LE(mostFiles - filesBefore, 16);

    // Served while the connections are still held open.
    ExpectAskedAndEnded(Signs("second"));
    EXPECT_TRUE(WaitFor(first / "activated"));
    const auto end = std::chrono::steady_clock::now() + kChildDeadline;
    int kept = 0;
    for (const auto& connection : idle)
        kept += !connection->WaitForClose(nullptr, end);
    EXPECT_EQ(kept, 0);
}

TEST_F(SingleInstanceTest, AnIdleConnectionIsDroppedAfterAboutASecond)
{
    StartClaimant(Signs("first"));
    const RawConnection idle(wl::SingleInstance::ServerPath(m_key));
    ASSERT_TRUE(idle.Connected());
    const auto start = std::chrono::steady_clock::now();
    // A start that is slow to send its request still has time to.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(idle.ClosedYet());
    EXPECT_TRUE(idle.WaitForClose());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(SingleInstanceTest, OnlyTheRequestIsAnsweredAndTheConnectionClosesAfterAnyMessage)
{
    const struct {
        const char* name;
        std::vector<std::string> parts; // sent a moment apart
        bool activates;
    } cases[] = {
        {"the request", {"activate\n"}, true},
        {"the request in two parts", {"acti", "vate\n"}, true},
        {"the request, repeated", {"activate\nactivate\nactivate\n"}, true},
        {"another line", {"hello\n"}, false},
        {"the request without its line end", {"activate"}, false},
        {"the request after a line that is not", {"hello\nactivate\n"}, false},
        {"a line longer than any request", {std::string(200, 'x') + "activate\n"}, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of its own for each case.
        const std::string name = "case" + std::to_string(number++);
        m_key = TempPath(name);
        m_lockFile = TempPath(name + ".lock");
        const auto signs = Signs(name);
        StartClaimant(signs);
        const RawConnection connection(wl::SingleInstance::ServerPath(m_key));
        ASSERT_TRUE(connection.Connected());
        for (const auto& part : c.parts) {
            if (&part != &c.parts.front())
                std::this_thread::sleep_for(50ms);
            EXPECT_EQ(connection.Send(part), part.size());
        }
        std::string answer;
        EXPECT_TRUE(connection.WaitForClose(&answer));
        EXPECT_EQ(answer, c.activates ? "ok\n" : "");
        // The copy signs before it answers.
        EXPECT_EQ(fs::exists(signs / "activated"), c.activates);
    }
}

TEST_F(SingleInstanceTest, AStreamWithoutALineEndIsCutOffAndNotKept)
{
    const auto first = Signs("first");
    StartClaimant(first);
    const RawConnection stream(wl::SingleInstance::ServerPath(m_key));
    ASSERT_TRUE(stream.Connected());
    // The copy closes the connection at once: what the kernel took before is
    // all that was sent, far short of the whole.
    const std::string endless(64 << 20, 'x');
    EXPECT_LT(stream.Send(endless), std::size_t{16} << 20);
    EXPECT_TRUE(stream.WaitForClose());

    ExpectAskedAndEnded(Signs("second"));
    EXPECT_TRUE(WaitFor(first / "activated"));
}

// ---- the real program --------------------------------------------------------------

namespace {

pid_t StartProgram()
{
    const std::string program = std::string(WORDLARK_BINARY_DIR) + "/bin/wordlark";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

} // namespace

TEST_F(SingleInstanceTest, SecondStartOfTheProgramEndsAndTheFirstRunsOn)
{
    const std::string key = wl::Deref(wl::SpecialFolder::Preferences()).NativePath();
    const pid_t first = StartProgram();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor(wl::SingleInstance::ServerPath(key)));

    EXPECT_EQ(WaitForExit(StartProgram()), 0);
    // Nothing of the board was built by the second start: the first made the
    // store, and is still running.
    EXPECT_TRUE(WaitFor(wordlark::PictureStoreFile()->NativePath()));
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);

    ::kill(first, SIGTERM);
    EXPECT_TRUE(WaitForExit(first));
}
