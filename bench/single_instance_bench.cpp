// Time the one-copy claim adds to a start: the first start's claim (lock and
// listen), and a later start's request to the running copy, made here from a
// second process started by this one. Then the running copy under a local
// program that misuses its socket, from a third process: 2,000 connections
// held open without a word, then 1 GB sent without a line end, each with a
// later start made in the middle of it. The running copy has the usual 1,024
// open files of a desktop session; the figures are its resident memory, open
// files, the longest its event loop went without a turn, and whether the later
// starts were served.
// Usage: single_instance_bench

#include "platform/files/files.h"
#include "platform/ui/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 2000;
constexpr long long kStreamBytes = 1LL << 30;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Claims, or asks the claimant; prints how long that took.
double Claim(const std::string& key, const std::string& lockFile, wl::SingleInstance::Outcome& outcome,
             std::unique_ptr<wl::SingleInstance>& instance)
{
    const auto start = Clock::now();
    instance = std::make_unique<wl::SingleInstance>(key, wl::FolderItem(lockFile));
    const auto end = Clock::now();
    outcome = instance->Result();
    return Milliseconds(end - start);
}

pid_t StartSelf(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "/proc/self/exe");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return child;
}

int ExitStatus(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The most this process has had resident since ResetPeak.
long PeakResidentKb()
{
    long kb = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(status);
    }
    return kb;
}

void ResetPeak()
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFiles()
{
    std::error_code error;
    const auto files = std::filesystem::directory_iterator("/proc/self/fd", error);
    return error ? -1 : static_cast<int>(std::distance(files, std::filesystem::directory_iterator()));
}

int Connect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ClosedByPeer(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// A later start made while the misuse goes on; prints what it took.
bool LaterStart(const std::string& key, const std::string& lockFile, const char* during)
{
    const auto start = Clock::now();
    const bool asked = ExitStatus(StartSelf({"--ask", key, lockFile})) == 0;
    std::printf("  later start during %s: %s, whole process %.0f ms\n", during, asked ? "served" : "NOT served",
                Milliseconds(Clock::now() - start));
    return asked;
}

// The misusing program.
int Misuse(const std::string& key, const std::string& lockFile)
{
    ::signal(SIGPIPE, SIG_IGN);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const std::string path = wl::SingleInstance::ServerPath(key);

    // Each misuse goes on at least until the later start made in its middle
    // has ended.
    std::atomic<bool> laterDone = false;
    std::vector<int> idle;
    auto start = Clock::now();
    std::thread laterStart;
    while (static_cast<int>(idle.size()) < kIdleConnections || !laterDone) {
        const int fd = Connect(path);
        if (fd < 0) {
            std::printf("  connection %zu failed: %s\n", idle.size(), std::strerror(errno));
            break;
        }
        idle.push_back(fd);
        if (idle.size() == kIdleConnections / 2)
            laterStart = std::thread([&] {
                LaterStart(key, lockFile, "the idle connections");
                laterDone = true;
            });
    }
    const double openMs = Milliseconds(Clock::now() - start);
    laterStart.join();
    // The copy has a second to drop what it still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto closed = std::count_if(idle.begin(), idle.end(), ClosedByPeer);
    std::printf("  %zu idle connections opened in %.0f ms; closed by the copy: %ld\n", idle.size(), openMs,
                static_cast<long>(closed));
    for (int fd : idle)
        ::close(fd);

    std::atomic<long long> sent = 0;
    std::atomic<bool> streaming = true;
    laterDone = false;
    long long firstCut = -1;
    int connections = 0;
    laterStart = std::thread([&] {
        while (streaming && sent < kStreamBytes / 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LaterStart(key, lockFile, "the stream");
        laterDone = true;
    });
    start = Clock::now();
    const std::vector<char> block(64 * 1024, 'x');
    while (sent < kStreamBytes || !laterDone) {
        const int fd = Connect(path);
        if (fd < 0)
            break;
        ++connections;
        long long onThis = 0;
        for (;;) {
            const ssize_t wrote = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            onThis += wrote;
            sent += wrote;
        }
        if (firstCut < 0)
            firstCut = onThis;
        ::close(fd);
    }
    streaming = false;
    const double streamMs = Milliseconds(Clock::now() - start);
    laterStart.join();
    std::printf("  %.0f MB sent without a line end in %.0f ms over %d connections; the first was cut off after "
                "%lld bytes\n",
                static_cast<double>(sent) / (1 << 20), streamMs, connections, firstCut);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 4 && std::string(argv[1]) == "--misuse")
        return Misuse(argv[2], argv[3]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication toolkit(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--ask") {
        wl::SingleInstance::Outcome outcome;
        std::unique_ptr<wl::SingleInstance> instance;
        const double ms = Claim(argv[2], argv[3], outcome, instance);
        const bool asked = outcome == wl::SingleInstance::Outcome::OtherCopyAsked;
        std::printf("later start: request to the running copy %.2f ms (%s)\n", ms, asked ? "asked" : "NOT asked");
        return asked ? 0 : 1;
    }

    // The usual limit of a desktop session, which the misuse ran out before.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
    ::setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir folder(QDir::tempPath() + "/wordlark-bench-XXXXXX");
    const std::string key = folder.path().toStdString();
    const std::string lockFile = folder.filePath("instance.lock").toStdString();
    wl::SingleInstance::Outcome outcome;
    std::unique_ptr<wl::SingleInstance> instance;
    const double ms = Claim(key, lockFile, outcome, instance);
    std::printf("first start: claim %.2f ms (%s)\n", ms,
                outcome == wl::SingleInstance::Outcome::Claimed ? "claimed" : "NOT claimed");
    int activations = 0;
    instance->OnActivate([&] { ++activations; });

    // The claimant answers from its event loop, as the program does.
    pid_t child = StartSelf({"--ask", key, lockFile});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (::waitpid(child, nullptr, WNOHANG) == child)
            QApplication::quit();
    });
    poll.start(1);
    QApplication::exec();
    std::printf("activations received: %d\n", activations);

    activations = 0;
    const long baseKb = ResidentKb();
    const int baseFiles = OpenFiles();
    ResetPeak();
    int peakFiles = baseFiles;
    double longestTurnMs = 0;
    auto lastTurn = Clock::now();
    std::printf("misuse from another process (this copy: %ld KB resident, %d open files):\n", baseKb, baseFiles);
    child = StartSelf({"--misuse", key, lockFile});
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestTurnMs = std::max(longestTurnMs, Milliseconds(now - lastTurn));
        lastTurn = now;
        peakFiles = std::max(peakFiles, OpenFiles());
        if (::waitpid(child, nullptr, WNOHANG) == child)
            QApplication::quit();
    });
    poll.start(5);
    QApplication::exec();
    std::printf("resident memory: peak growth %.1f MB, after %.1f MB; open files at most %d (%+d); longest turn of "
                "the event loop %.0f ms; activations received: %d\n",
                static_cast<double>(PeakResidentKb() - baseKb) / 1024, static_cast<double>(ResidentKb() - baseKb) / 1024,
                peakFiles, peakFiles - baseFiles, longestTurnMs, activations);
    return 0;
}
