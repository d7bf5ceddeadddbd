#include "seams.h"

#include "app/shipped_pictures.h"
#include "app/startup.h"
#include "board/store_changes.h"
#include "platform/ui/application.h"
#include "platform/store/database.h"
#include "platform/files/files.h"
#include "platform/core/runtime.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/url.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <spawn.h>

extern char** environ;
#include <cstdlib>

namespace wltest {

namespace {

std::optional<std::string> Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// The owner of the steps RunLater queues; replaced between tests, which drops
// a step that a failed test left waiting, with its references to that test.
std::unique_ptr<QObject>& LaterSteps()
{
    static std::unique_ptr<QObject> owner;
    if (!owner)
        owner = std::make_unique<QObject>();
    return owner;
}

// A quit asked for outside the event loop stays pending in the toolkit and
// would end the next test's modal loops at once. One turn of the
// application's loop clears it.
void ClearPendingQuit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

RuntimeTest::RuntimeTest() = default;

RuntimeTest::~RuntimeTest() = default;

void RuntimeTest::SetUp()
{
    ResetProcessState();
    wl::SetMessageBoxPresenter(messages);

    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/wordlark-test-XXXXXX");
    ASSERT_TRUE(m_folder->isValid());
    const QString home = m_folder->filePath("home");
    const QString config = m_folder->filePath("config");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(config));
    m_savedHome = Env("HOME");
    m_savedConfig = Env("XDG_CONFIG_HOME");
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    wl::SetSpeechEngineForTesting(speech);
}

void RuntimeTest::TearDown()
{
    ResetProcessState();
    if (m_folder) {
        Restore("HOME", m_savedHome);
        Restore("XDG_CONFIG_HOME", m_savedConfig);
        m_folder.reset();
    }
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

std::string RuntimeTest::TempPath(const std::string& name) const
{
    return m_folder->filePath(QString::fromStdString(name)).toStdString();
}

void ResetProcessState()
{
    LaterSteps().reset();
    ClearPendingQuit();
    wl::StopSpeech();
    wl::ResetRuntimeForTesting();
    wordlark::Finalise();
    wordlark::global::ResetShippedPicturesForTesting();
    wordlark::StoreChangesOf().Reset();
    // Widgets of released windows go now, not in some later test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    wl::SetResourcesFolderForTesting("");
    wl::SetDatabaseObserverForTesting(nullptr);
    wl::SetSelectObserverForTesting(nullptr);
    wl::SetUrlOpener(nullptr);
    wl::ForgetChosenFolderForTesting();
    wl::SetMessageBoxPresenter(nullptr);
    wl::InstallExceptionWrapper(nullptr);
    wl::SetSpeechEngineForTesting(nullptr);
}

void RunLater(std::function<void()> step, int delayMs)
{
    QTimer::singleShot(delayMs, LaterSteps().get(), std::move(step));
}

void ProcessEvents() { QCoreApplication::processEvents(); }

QImage ShownOnScreen(const QWidget& widget)
{
    const QWidget* window = widget.window();
    QScreen* screen = window->screen();
    if (!screen)
        return {};
    const QImage shown = screen->grabWindow(window->winId()).toImage();
    return shown.copy(QRect(widget.mapTo(window, QPoint(0, 0)), widget.size()));
}

} // namespace wltest
