// Whole-process time from the start of the process to the board shown and
// painted, against a bare Qt window with 154 painted cells, measured in the
// same run. Each sample is a fresh process; the default store is made once
// before the samples.
//
//   build/bin/open_bench [samples]        (offscreen unless DISPLAY is set and
//                                          QT_QPA_PLATFORM is unset)

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/application.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Waits until `widget` has painted once, then reports the time and leaves
// without tearing anything down: the figure is the time to a shown board.
struct FirstPaint : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

[[noreturn]] void ReportWhenPainted(QWidget* widget)
{
    FirstPaint watch;
    widget->installEventFilter(&watch);
    widget->update();
    const double deadline = MonotonicMs() + 5000;
    while (!watch.painted && MonotonicMs() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("%.3f\n", MonotonicMs());
    std::fflush(stdout);
    _exit(watch.painted ? 0 : 1);
}

class BareCell : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(200, 220, 255));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

int RunBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(835, 533);
    BareCell* last = nullptr;
    for (int n = 0; n < 154; ++n) {
        last = new BareCell;
        last->setParent(&window);
        last->setGeometry(18 + (n % 7) * 113, 257 + ((n / 7) % 2) * 118, 110, 110);
        last->setVisible(n < 14);
    }
    window.showMaximized();
    ReportWhenPainted(last->isVisible() ? last : window.findChildren<BareCell*>().first());
}

int RunBoard(int argc, char** argv)
{
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    auto main = wordlark::global::WindowMain();
    ReportWhenPainted(main->CanvasClassN(1)->widget());
}

double Sample(const char* self, const char* mode)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const double started = MonotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(self, self, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buffer[64] = {};
    const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(buffer) - started;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc > 1 && std::string(argv[1]) == "--bare")
        return RunBare(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--board")
        return RunBoard(argc, argv);

    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir preferences;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const char* self = "/proc/self/exe";
    std::printf("first start (makes the store): %.1f ms\n", Sample(self, "--board"));

    std::vector<double> bare, board;
    for (int i = 0; i < samples; ++i) {
        bare.push_back(Sample(self, "--bare"));
        board.push_back(Sample(self, "--board"));
    }
    const double bareMs = Median(bare), boardMs = Median(board);
    std::printf("platform %s, %d samples each, median process start to painted:\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "xcb", samples);
    std::printf("  bare Qt window, 154 cells: %.1f ms\n  Wordlark board:            %.1f ms\n  ratio: %.2f (goal: at most 1.30)\n",
                bareMs, boardMs, boardMs / bareMs);
    return 0;
}
