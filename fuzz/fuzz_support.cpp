#include "fuzz_support.h"

#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace wlfuzz {

namespace {

// A message box must never wait for a click that no one will give.
class RecordingMessageBox : public wl::MessageBoxPresenter {
public:
    void Show(const std::string& text) override { last = text; }
    std::string last;
};

} // namespace

const std::string& StartHeadless(int* argc, char*** argv)
{
    static std::string config;
    if (!config.empty())
        return config;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);
    // Lives as long as the process; a fuzzer ends by exit(), so the folder is
    // removed by the operating system's temporary-file cleaning, not here.
    static QTemporaryDir* root = nullptr;
    root = new QTemporaryDir(QDir::tempPath() + "/wordlark-fuzz-XXXXXX");
    root->setAutoRemove(true);
    const QString home = root->filePath("home");
    const QString preferences = root->filePath("config");
    const QString runtime = root->filePath("runtime");
    for (const QString& dir : {home, preferences, runtime})
        QDir().mkpath(dir);
    chmod(runtime.toLocal8Bit().constData(), 0700);
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", preferences.toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    // The application keeps a reference to argc, so both outlive it.
    static int appArgc = 1;
    static char name[] = "wordlark-fuzz";
    static char* appArgv[] = {name, nullptr};
    (void)argc;
    (void)argv;
    new QApplication(appArgc, appArgv);
    wl::SetMessageBoxPresenter(std::make_shared<RecordingMessageBox>());
    config = preferences.toStdString();
    return config;
}

std::string AsString(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace wlfuzz
