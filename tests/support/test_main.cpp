// Every test process runs headless, with its own home, preferences and runtime
// folders and a fixed locale, so no test sees the user's files or another test's.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // A child started by a test keeps the environment its parent set.
    if (int exitCode = 0; wltest::RunChildEntry(argc, argv, exitCode))
        return exitCode;

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);

    QTemporaryDir root(QDir::tempPath() + "/wordlark-test-XXXXXX");
    if (!root.isValid())
        return 2;
    const QString home = root.filePath("home");
    const QString config = root.filePath("config");
    const QString runtime = root.filePath("runtime");
    for (const QString& dir : {home, config, runtime})
        QDir().mkpath(dir);
    chmod(runtime.toLocal8Bit().constData(), 0700);
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
