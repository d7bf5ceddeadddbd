// One running copy per board, between real processes: a later start asks the
// running copy to come to the front and ends; a copy that was killed does not
// stop the next; of starts racing, exactly one stays.

#include "app/startup.h"
#include "board/store_file.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "support/seams.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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
