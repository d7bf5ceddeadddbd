// Time the one-copy claim adds to a start: the first start's claim (lock and
// listen), and a later start's request to the running copy, made here from a
// second process started by this one.
// Usage: single_instance_bench

#include "platform/files.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Claims, or asks the claimant; prints how long that took.
double Claim(const std::string& key, const std::string& lockFile, wl::SingleInstance::Outcome& outcome,
             std::unique_ptr<wl::SingleInstance>& instance)
{
    const auto start = std::chrono::steady_clock::now();
    instance = std::make_unique<wl::SingleInstance>(key, wl::FolderItem(lockFile));
    const auto end = std::chrono::steady_clock::now();
    outcome = instance->Result();
    return Milliseconds(end - start);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication toolkit(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--ask") {
        wl::SingleInstance::Outcome outcome;
        std::unique_ptr<wl::SingleInstance> instance;
        const double ms = Claim(argv[2], argv[3], outcome, instance);
        std::printf("later start: request to the running copy %.2f ms (%s)\n", ms,
                    outcome == wl::SingleInstance::Outcome::OtherCopyAsked ? "asked" : "NOT asked");
        return 0;
    }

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

    pid_t child = -1;
    std::string ask = "--ask";
    std::string self = "/proc/self/exe";
    std::string keyArg = key, lockArg = lockFile;
    char* childArgv[] = {self.data(), ask.data(), keyArg.data(), lockArg.data(), nullptr};
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, childArgv, environ) != 0)
        return 1;
    // The claimant answers from its event loop, as the program does.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (::waitpid(child, nullptr, WNOHANG) == child)
            QApplication::quit();
    });
    poll.start(1);
    QApplication::exec();
    std::printf("activations received: %d\n", activations);
    return 0;
}
