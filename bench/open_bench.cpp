// Whole-process time from the start of a process to the first tab's fourteen
// cells painted: the real program (build/bin/wordlark) against a plain Qt copy
// of its window built alone (build/bin/plain_board_window), run alternately in
// the same run, each start with a fresh HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR. The board's store is made by one first start beforehand
// and copied into each fresh preferences folder, so every timed start opens
// an existing store. The board reports its paint through
// WORDLARK_REPORT_FIRST_PAINT; the copy always does.
//
// Runs offscreen, then on the display when DISPLAY is set, or else under
// Xvfb when xvfb-run is found.
//
//   build/bin/open_bench [samples]        (20 of each by default)

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPaintedControls = "CanvasClass";
constexpr int kCellsOnATab = 14;
constexpr int kTimeoutMs = 20000;

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Program {
    const char* label;
    fs::path path;
    std::vector<double> wall, cpu;
};

// One start: milliseconds from before the fork to the painted cells, and the
// processor time the process took (all its threads, user and system).
struct Timing {
    double wall = -1, cpu = -1;
};

// A fresh home, preferences and runtime folder under `root`; the preferences
// start as a copy of `preferences` when given.
void MakeFolders(const fs::path& root, const fs::path& preferences)
{
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    if (preferences.empty())
        fs::create_directories(root / "config");
    else
        fs::copy(preferences, root / "config", fs::copy_options::recursive);
}

// Runs `program` with its folders under `root`; a negative wall time when it
// failed.
Timing Sample(const fs::path& program, const fs::path& root, const char* platform)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const std::string log = (root / "stderr.txt").string();
    const double started = MonotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        close(out[0]);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("WORDLARK_REPORT_FIRST_PAINT", kPaintedControls, 1);
        if (platform)
            setenv("QT_QPA_PLATFORM", platform, 1);
        else
            unsetenv("QT_QPA_PLATFORM");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char buffer[128];
    pollfd wait{out[0], POLLIN, 0};
    const double deadline = started + kTimeoutMs;
    while (line.find('\n') == std::string::npos) {
        const int left = static_cast<int>(deadline - MonotonicMs());
        if (left <= 0 || poll(&wait, 1, left) <= 0)
            break;
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, WNOHANG, &usage) == 0) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
    }
    double paintedAt = 0;
    int cells = 0;
    if (std::sscanf(line.c_str(), "%lf %d", &paintedAt, &cells) != 2 || cells != kCellsOnATab) {
        std::fprintf(stderr, "%s: no report of %d painted cells (got \"%s\"); its errors are in %s\n",
                     program.c_str(), kCellsOnATab, line.c_str(), log.c_str());
        return {};
    }
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return {paintedAt - started, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

struct Summary {
    double median, low, high, q1, q3;
};

Summary Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[static_cast<size_t>(std::lround(q * static_cast<double>(v.size() - 1)))]; };
    return {at(0.5), v.front(), v.back(), at(0.25), at(0.75)};
}

bool RunSeries(std::vector<Program>& programs, const fs::path& work, const fs::path& preferences,
               const char* platform, int samples)
{
    for (auto& program : programs)
        program.wall.clear(), program.cpu.clear();
    int run = 0;
    // One start of each first, not counted: it fills the file cache.
    for (int i = -1; i < samples; ++i)
        for (auto& program : programs) {
            const fs::path root = work / ("run" + std::to_string(run++));
            MakeFolders(root, program.path.filename() == "wordlark" ? preferences : fs::path());
            const Timing t = Sample(program.path, root, platform);
            if (t.wall < 0)
                return false;
            fs::remove_all(root);
            if (i >= 0)
                program.wall.push_back(t.wall), program.cpu.push_back(t.cpu);
        }

    std::printf("platform %s, %d starts of each, alternating; ms from fork to the first tab's %d cells painted:\n",
                platform ? platform : "xcb", samples, kCellsOnATab);
    std::printf("  %-16s %8s %8s %8s %8s %8s   %s\n", "", "median", "min", "25%", "75%", "max",
                "processor time, median");
    for (const auto& program : programs) {
        const Summary s = Summarise(program.wall);
        std::printf("  %-16s %8.1f %8.1f %8.1f %8.1f %8.1f   %.1f\n", program.label, s.median, s.low, s.q1, s.q3,
                    s.high, Summarise(program.cpu).median);
    }
    const auto ratio = [&](auto member) {
        return Summarise(programs[1].*member).median / Summarise(programs[0].*member).median;
    };
    std::printf("  ratio board / plain Qt copy: %.2f (goal: at most 1.30); in processor time %.2f\n",
                ratio(&Program::wall), ratio(&Program::cpu));
    std::fflush(stdout);
    return true;
}

bool OnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, colon - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // --display: the run under the display only (as started under Xvfb).
    const bool displayOnly = argc > 1 && std::string(argv[1]) == "--display";
    const int samples = argc > 1 + displayOnly ? std::max(1, std::atoi(argv[1 + displayOnly])) : 20;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    std::vector<Program> programs{{"plain Qt copy", bin / "plain_board_window", {}, {}},
                                  {"Wordlark board", bin / "wordlark", {}, {}}};
    for (const auto& program : programs)
        if (access(program.path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s is missing: build it first\n", program.path.c_str());
            return 1;
        }

    char pattern[] = "/tmp/wordlark-open-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path work = pattern;
    const fs::path first = work / "first";
    MakeFolders(first, {});
    const char* firstPlatform = displayOnly ? nullptr : "offscreen";
    const double firstMs = Sample(programs[1].path, first, firstPlatform).wall;
    const fs::path preferences = first / "config";
    if (firstMs < 0 || !fs::exists(preferences / "WLKE" / "WLKDB.rsd")) {
        std::fprintf(stderr, "the first start made no store under %s\n", preferences.c_str());
        return 1;
    }
    std::printf("first start (makes the store): %.1f ms\n", firstMs);

    bool ok = true;
    if (!displayOnly)
        ok = RunSeries(programs, work, preferences, "offscreen", samples);
    if (ok && std::getenv("DISPLAY")) {
        ok = RunSeries(programs, work, preferences, nullptr, samples);
    } else if (ok && !displayOnly && OnPath("xvfb-run")) {
        std::printf("\nunder Xvfb:\n");
        std::fflush(stdout);
        const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' '" + (bin / "open_bench").string() +
                                    "' --display " + std::to_string(samples);
        ok = std::system(command.c_str()) == 0;
    }
    if (ok)
        fs::remove_all(work);
    return ok ? 0 : 1;
}
