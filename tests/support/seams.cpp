#include "seams.h"

#include "platform/application.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>
#include <spawn.h>

extern char** environ;

namespace wltest {

void RuntimeTest::SetUp()
{
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(messages);
}

void RuntimeTest::TearDown()
{
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(nullptr);
}

namespace {

std::map<std::string, int (*)(int, char**)>& ChildEntries()
{
    static std::map<std::string, int (*)(int, char**)> entries;
    return entries;
}

} // namespace

ChildEntry::ChildEntry(const char* flag, int (*run)(int argc, char** argv)) { ChildEntries()[flag] = run; }

bool RunChildEntry(int argc, char** argv, int& exitCode)
{
    if (argc < 2)
        return false;
    const auto entry = ChildEntries().find(argv[1]);
    if (entry == ChildEntries().end())
        return false;
    exitCode = entry->second(argc - 2, argv + 2);
    return true;
}

pid_t StartChild(const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts{"/proc/self/exe"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // Spawned, not forked: the toolkit's threads of this process must not be
    // copied half-way through their work.
    pid_t child = -1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return child;
}

void RunLater(std::function<void()> step, int delayMs) { QTimer::singleShot(delayMs, std::move(step)); }

void ProcessEvents() { QCoreApplication::processEvents(); }

} // namespace wltest
