// One proportional pass over the real board: the main window as the program
// opens it, 163 controls in all (the text area, its buttons and labels, the
// tab panel and its 154 cells), at a size that changes with every pass.
//
//   QT_QPA_PLATFORM=offscreen build/bin/elastic_pass_bench [changes of size]
//
// Runs the program's start-up on a preferences folder of its own, so the
// default board is made there and no user's board is read or written.
// Prints the time of a change of size of the board and of an empty plain
// window; their difference per pass is the pass's cost, the toolkit's work on
// the moved controls and the board's redraw request included.

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/ui/application.h"

#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// An empty window sized as the board: what the toolkit costs without a pass.
class PlainWindow : public wl::Window {
public:
    PlainWindow() : wl::Window("PlainWindow") {}

protected:
    void Layout() override
    {
        _SetProperties({{"Width", 835}, {"Height", 533}, {"MinWidth", 600}, {"MinHeight", 440},
                        {"Title", std::string("Bench")}});
    }
};

// Counts the window's changes of size: each raises one pass.
class ResizeCounter : public QObject {
public:
    int resizes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sizes from the minimum up to 1400 x 900 and back, as a drag makes them.
std::pair<int, int> SizeAt(int i)
{
    const int step = i % 400, phase = step < 200 ? step : 400 - step;
    return {600 + phase * 4, 440 + phase * 23 / 10};
}

// Mean time of one change of size, width then height, over `count` changes.
double ResizeMs(wl::Window& window, int count)
{
    const auto before = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto [width, height] = SizeAt(i);
        window.Width(width);
        window.Height(height);
    }
    return Ms(Clock::now() - before) / count;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir preferences;
    if (!preferences.isValid())
        return 1;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    const int changes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    wl::RunStartup(wordlark::_Startup);
    auto board = wordlark::global::WindowMain();
    auto plain = std::make_shared<PlainWindow>();
    plain->Constructor();
    if (!board || board->ControlRecords().size() != 163) {
        std::fprintf(stderr, "expected the board's 163 recorded controls, found %zu\n",
                     board ? board->ControlRecords().size() : 0);
        return 1;
    }
    // It opens maximised; restored, it takes sizes larger than the screen too.
    board->frameWidget()->setWindowState(Qt::WindowNoState);
    board->Width(1400);
    if (board->Width() != 1400) {
        std::fprintf(stderr, "the board keeps a width of %d\n", board->Width());
        return 1;
    }
    ResizeCounter counter;
    board->frameWidget()->installEventFilter(&counter);

    // Warm up both, then measure them in turn, twice, and keep the better run.
    ResizeMs(*board, 50);
    ResizeMs(*plain, 50);
    double withPass = 1e9, without = 1e9;
    int passes = 0;
    for (int round = 0; round < 2; ++round) {
        const int before = counter.resizes;
        withPass = std::min(withPass, ResizeMs(*board, changes));
        passes = counter.resizes - before;
        without = std::min(without, ResizeMs(*plain, changes));
    }
    board->frameWidget()->removeEventFilter(&counter);
    const double passesPerChange = static_cast<double>(passes) / changes;

    // The passes did run: the Speak button sits where the last size puts it.
    const auto [lastWidth, lastHeight] = SizeAt(changes - 1);
    const int expectedLeft = 595 * (lastWidth * 100 / 835) / 100;
    if (board->Width() != lastWidth || board->Height() != lastHeight ||
        board->PushButtonSpeak()->Left() != expectedLeft) {
        std::fprintf(stderr, "the board was not laid out at %d x %d\n", lastWidth, lastHeight);
        return 1;
    }

    std::printf("elastic pass over the real board, %zu controls (%d changes of size, %.2f passes each)\n",
                board->ControlRecords().size(), changes, passesPerChange);
    std::printf("  change of size, board:              %.3f ms\n", withPass);
    std::printf("  change of size, empty plain window: %.3f ms\n", without);
    std::printf("  one pass:                           %.3f ms\n", (withPass - without) / passesPerChange);
    // The windows go before the toolkit does.
    board.reset();
    plain.reset();
    wordlark::Finalise();
    wl::ShutdownRuntime();
    return 0;
}
