// Every test process runs headless, with its own home, preferences and runtime
// folders and a fixed locale, so no test sees the user's files or another test's.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "seams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

// libspeechd keeps a string (allocated by GLib, where the leak checker's
// quick stack walk stops) when it cannot reach its daemon. Our code allocates
// nothing through GLib itself.
// OpenMP (under ImageMagick) and PulseAudio keep per-thread blocks that only
// their thread-local storage points to, which the checker does not walk (see
// below); the blocks are theirs, allocated and owned inside those libraries.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgomp.so\n"
           "leak:libpulse.so\n";
}

// The leak checker's walk over dynamically loaded thread-local storage crashes
// (a fault in the sanitizer runtime with this C library) once a thread of a
// loaded library has used it; without that walk, memory reachable only from
// such storage would be reported, never hidden.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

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
    // No test reaches the user's sound server or speech daemon, and none
    // starts a speech daemon with its shipped configuration, which hangs on a
    // machine without a sound device.
    setenv("PULSE_SERVER", ("unix:" + runtime + "/no-sound-server").toLocal8Bit().constData(), 1);
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + runtime + "/no-speech-daemon").toLocal8Bit().constData(), 1);
    QDir().mkpath(config + "/speech-dispatcher");
    QFile noSpawn(config + "/speech-dispatcher/speechd.conf");
    if (noSpawn.open(QIODevice::WriteOnly))
        noSpawn.write("DisableAutoSpawn\n");
    noSpawn.close();

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
