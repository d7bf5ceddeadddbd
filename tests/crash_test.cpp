// The program killed in the middle of writing the board: the saving code runs
// in a child process (this test program run again) that is killed at chosen
// points of its writes, to the database layer and to the files under it, and
// at random moments. After every kill the store must open, pass SQLite's
// integrity check, and hold the whole board from before or the whole board
// from after: never a mix.

#include "app/app.h"
#include "app/startup.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/ui/application.h"
#include "platform/store/database.h"
#include "platform/pictures/picture.h"
#include "setup/window_setup_tabs.h"
#include "support/fault_vfs.h"
#include "support/files_and_pictures.h"
#include "support/seams.h"

#include <QApplication>
#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

// The child reports on this descriptor: 'R' when the operation starts, then
// 'D' and the number of its write points when it has finished.
constexpr int kReportFd = 100;

enum class Operation { SaveCells, SaveTabNames, CreateStore };

const char* Name(Operation operation)
{
    switch (operation) {
    case Operation::SaveCells:
        return "cells";
    case Operation::SaveTabNames:
        return "tabs";
    case Operation::CreateStore:
        return "create";
    }
    return "";
}

void Report(const std::string& text)
{
    if (::write(kReportFd, text.data(), text.size()) < 0)
        ::_exit(3);
}

// A colour of its own for each cell, so that a mix of boards shows.
QColor CellColour(int n) { return QColor::fromRgb((n * 37) % 256, (n * 91) % 256, (n * 13) % 256); }

} // namespace

// The child's side: runs one operation on the board in WL_CRASH_PREFS, and
// kills itself at write point WL_CRASH_KILL_AT when that is set.
int RunCrashChild(int argc, char** argv)
{
    const char* operation = std::getenv("WL_CRASH_OPERATION");
    if (!operation)
        return 2;
    QApplication toolkit(argc, argv);
    setenv("XDG_CONFIG_HOME", std::getenv("WL_CRASH_PREFS"), 1);
    const int killAt = std::atoi(std::getenv("WL_CRASH_KILL_AT"));
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(std::make_shared<wltest::RecordingMessageBox>());
    wltest::FaultVfs::Install();

    const std::string op = operation;
    wl::Ref<WindowMain> main;
    wl::Ref<WindowSetupTabs> tabs;
    if (op != Name(Operation::CreateStore)) {
        wl::RunStartup(wordlark::_Startup);
        // The board whole, its other tabs read by a worker, before the user
        // changes it: the worker's own operations then count as no write
        // point of the operation.
        wl::FinishBackgroundWorkForTesting();
        main = global::WindowMain();
    }
    if (op == Name(Operation::SaveCells)) {
        for (int n = 1; n <= kCellCount; ++n) {
            main->CClassA[n]->Pic = wltest::Solid(40, 30, CellColour(n));
            main->CClassA[n]->SpeakText = "new words " + std::to_string(n);
        }
    } else if (op == Name(Operation::SaveTabNames)) {
        tabs = global::WindowSetupTabs();
        for (int n = 1; n <= kTabCount; ++n)
            tabs->EditFieldN(n)->Text("new name " + std::to_string(n));
    }

    // Every write point, to the layer and to the files under it, counts once.
    int points = 0;
    auto point = [&](const char*) {
        if (++points == killAt)
            ::raise(SIGKILL);
    };
    wl::SetDatabaseObserverForTesting(point);
    wltest::FaultVfs::OnChange([&](int) { point(nullptr); });
    Report("R");
    if (op == Name(Operation::SaveCells))
        main->SavePrefs();
    else if (op == Name(Operation::SaveTabNames))
        tabs->PushButtonSave_Action(*tabs->ControlAs<wl::PushButton>("PushButtonSave"));
    else
        App().Event_Open();
    Report("D" + std::to_string(points));
    std::fflush(nullptr);
    ::_exit(0);
}

const wltest::ChildEntry crashChild("--crash-child", &RunCrashChild);

namespace {

struct ChildOutcome {
    bool killed = false;
    // Write points of a run that finished.
    int points = 0;
    // From the start of the operation to its end, for a run that finished.
    std::chrono::microseconds took{0};
};

// How the child is killed: at write points spread over the whole operation,
// or at random moments within its time.
enum class Kills { AtWritePoints, AtRandomMoments };

class CrashTest : public wltest::RuntimeTest, public ::testing::WithParamInterface<std::tuple<Operation, Kills>> {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        wltest::FaultVfs::Install();
    }

    fs::path Prefs() const { return fs::path(m_root.path().toStdString()) / "prefs"; }
    fs::path Store() const { return Prefs() / "WLKE" / "WLKDB.rsd"; }
    fs::path Pristine() const { return fs::path(m_root.path().toStdString()) / "pristine"; }

    // Runs the operation in a child; kills it at write point `killAt`, or
    // `delay` after the operation has started.
    ChildOutcome RunChild(Operation operation, int killAt, std::chrono::microseconds delay = {})
    {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            variables.emplace_back(*entry);
        const std::string childTemp = (fs::path(m_root.path().toStdString()) / "tmp").string();
        fs::create_directories(childTemp);
        variables.push_back(std::string("WL_CRASH_OPERATION=") + Name(operation));
        variables.push_back("WL_CRASH_PREFS=" + Prefs().string());
        variables.push_back("WL_CRASH_KILL_AT=" + std::to_string(killAt));
        // What a killed child leaves in its temporary folder goes with ours.
        variables.push_back("TMPDIR=" + childTemp);
        std::vector<char*> environment;
        for (auto& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        char exe[] = "/proc/self/exe";
        char entry[] = "--crash-child";
        char* arguments[] = {exe, entry, nullptr};

        int report[2];
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(report[1], kReportFd);
            // The child's own test report would only repeat ours.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::execve("/proc/self/exe", arguments, environment.data());
            ::_exit(127);
        }
        ::close(report[1]);
        EXPECT_GT(child, 0);

        ChildOutcome outcome;
        std::string heard;
        auto hear = [&](int timeoutMs) {
            pollfd wait{report[0], POLLIN, 0};
            if (::poll(&wait, 1, timeoutMs) <= 0)
                return false;
            char buffer[64];
            const ssize_t got = ::read(report[0], buffer, sizeof buffer);
            if (got <= 0)
                return false;
            heard.append(buffer, static_cast<std::size_t>(got));
            return true;
        };
        while (heard.find('R') == std::string::npos && hear(30000)) {
        }
        const auto started = std::chrono::steady_clock::now();
        if (delay.count() > 0 && heard.find('R') != std::string::npos) {
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
        }
        while (hear(30000)) {
        }
        const auto ended = std::chrono::steady_clock::now();
        ::close(report[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (const auto done = heard.find('D'); done != std::string::npos && !outcome.killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            outcome.points = std::atoi(heard.c_str() + done + 1);
            outcome.took = std::chrono::duration_cast<std::chrono::microseconds>(ended - started);
        }
        return outcome;
    }

    // Puts the board from before the operation in place, and learns the board
    // after it from one run that is not killed.
    void Prepare(Operation operation)
    {
        m_operation = operation;
        if (operation != Operation::CreateStore) {
            fs::create_directories(Prefs() / "WLKE");
            // The first start makes the store: that is the board from before.
            RunChild(Operation::CreateStore, 0);
            ASSERT_TRUE(fs::exists(Store()));
            fs::copy_file(Store(), Pristine());
            m_before = wltest::BoardDigest(Store().string());
            ASSERT_FALSE(m_before.empty());
        }
        const ChildOutcome clean = RunChild(operation, 0);
        ASSERT_FALSE(clean.killed);
        m_points = clean.points;
        m_took = clean.took;
        m_after = wltest::BoardDigest(Store().string());
        ASSERT_FALSE(m_after.empty());
        ASSERT_NE(m_after, m_before);
        Restore();
    }

    void Restore()
    {
        fs::remove_all(Prefs() / "WLKE");
        fs::create_directories(Prefs() / "WLKE");
        if (m_operation != Operation::CreateStore)
            fs::copy_file(Pristine(), Store());
    }

    // After a kill: the whole old board or the whole new one, in a sound file.
    void ExpectWholeBoard(const std::string& what)
    {
        SCOPED_TRACE(what);
        ++m_kills;
        if (m_operation == Operation::CreateStore && !fs::exists(Store()))
            return; // Not made yet: the next start makes it.
        ASSERT_TRUE(fs::is_regular_file(Store()));
        const std::string integrity = wltest::IntegrityCheck(Store().string());
        const std::string board = wltest::BoardDigest(Store().string());
        const bool whole = board == m_before || board == m_after;
        if (integrity != "ok" || !whole)
            ++m_damaged;
        EXPECT_EQ(integrity, "ok");
        EXPECT_TRUE(whole) << "the store holds neither the old board nor the new one";
    }

    // Kills the child at `count` write points spread over the whole operation,
    // the first and the last among them.
    void KillAtWritePoints(int count)
    {
        ASSERT_GT(m_points, 1);
        std::vector<int> points;
        for (int i = 0; i < count; ++i) {
            const int point = 1 + static_cast<int>(static_cast<long long>(i) * (m_points - 1) / (count - 1));
            if (points.empty() || points.back() != point)
                points.push_back(point);
        }
        for (int point : points) {
            Restore();
            const ChildOutcome outcome = RunChild(m_operation, point);
            ASSERT_TRUE(outcome.killed) << "write point " << point << " of " << m_points;
            ExpectWholeBoard("killed at write point " + std::to_string(point) + " of " + std::to_string(m_points));
        }
        RecordFigures();
    }

    // Kills the child at `count` random moments within the operation's time.
    void KillAtRandomMoments(int count)
    {
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto span = std::max<long long>(m_took.count(), 1000);
        std::uniform_int_distribution<long long> moment(1, span);
        for (int i = 0; i < count; ++i) {
            Restore();
            const std::chrono::microseconds delay(moment(random));
            RunChild(m_operation, 0, delay);
            ExpectWholeBoard("killed " + std::to_string(delay.count()) + " us into the operation");
        }
        RecordFigures();
    }

    void RecordFigures()
    {
        RecordProperty("write_points", m_points);
        RecordProperty("kills", m_kills);
        RecordProperty("stores_damaged", m_damaged);
        std::printf("%s: %d write points, %lld us; %d kills, %d stores damaged\n", Name(m_operation), m_points,
                    static_cast<long long>(m_took.count()), m_kills, m_damaged);
    }

    QTemporaryDir m_root;
    Operation m_operation = Operation::SaveCells;
    std::string m_before;
    std::string m_after;
    int m_points = 0;
    std::chrono::microseconds m_took{0};
    int m_kills = 0;
    int m_damaged = 0;
};

// At least fifty kills for each operation: every write point, or forty spread
// over them, and random moments besides.
// Under the sanitizers every child runs several times slower: fewer kills keep
// each test within its time there, and the plain build makes the full count.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kWritePointKills = 12;
constexpr int kRandomKills = 8;
#else
constexpr int kWritePointKills = 40;
constexpr int kRandomKills = 25;
#endif

std::string CaseName(const ::testing::TestParamInfo<CrashTest::ParamType>& info)
{
    const auto [operation, kills] = info.param;
    std::string name;
    switch (operation) {
    case Operation::SaveCells:
        name = "SavingTheCells";
        break;
    case Operation::SaveTabNames:
        name = "SavingTheTabNames";
        break;
    case Operation::CreateStore:
        name = "CreatingTheStore";
        break;
    }
    return name + (kills == Kills::AtWritePoints ? "KilledAtItsWritePoints" : "KilledAtRandomMoments");
}

} // namespace

TEST_P(CrashTest, LeavesTheWholeBoardFromBeforeOrAfter)
{
    const auto [operation, kills] = GetParam();
    Prepare(operation);
    if (kills == Kills::AtWritePoints)
        KillAtWritePoints(kWritePointKills);
    else
        KillAtRandomMoments(kRandomKills);
    // What the kills left behind never stops the next run from finishing.
    Restore();
    ASSERT_FALSE(RunChild(operation, 0).killed);
    EXPECT_EQ(wltest::BoardDigest(Store().string()), m_after);
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, CrashTest,
                         ::testing::Combine(::testing::Values(Operation::SaveCells, Operation::SaveTabNames,
                                                              Operation::CreateStore),
                                            ::testing::Values(Kills::AtWritePoints, Kills::AtRandomMoments)),
                         CaseName);
