// A board of photos while its window is resized, as the program runs it (the
// real main window, offscreen): fourteen photos of 3000 x 2000 pixels on the
// first tab, each cell drawn from a copy made at its size. Measured in the
// same run: one change of size, from a board drawn at another size to every
// cell showing its copy at the new size; a drag through 40 sizes, each
// painted as it comes, from its first size to every cell showing its copy at
// the last; and the processor time (every thread's) of a change to a smaller
// size, against that of decoding the fourteen photos once at that size. The
// goals: a drag that shows its last size within 1.5 times one change of size,
// and a smaller size that costs at most 0.1 of one decode.
//
//   build/bin/picture_resize_bench [runs]

#include "app/startup.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/pictures/picture.h"
#include "platform/store/database.h"
#include "platform/ui/application.h"

#include "support/files_and_pictures.h"

#include <QApplication>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 14;
constexpr int kSizes = 40;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of every thread of the process.
double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rows 1 to 14 get photos of their own bytes: the same pixels with a text
// chunk naming the cell, as no two photos of a real board are the same data.
void FillStore()
{
    const auto start = Clock::now();
    const std::string photo = wl::Picture(wltest::Photo(3000, 2000, 1)).Encode("public.png", -1);
    std::printf("one photo of 3000 x 2000 as the store holds it: %.1f MB, encoded in %.0f ms\n", photo.size() / 1e6,
                MsSince(start));
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(wordlark::PictureStoreFile());
    db->Connect();
    for (int n = 1; n <= kPhotos; ++n) {
        auto rows = db->SQLSelect("select Pic from Pictures where ID = " + std::to_string(n));
        rows->Edit();
        rows->Field("Pic")->PictureValue(wl::Picture::FromData(wltest::WithTextChunk(photo, "cell " + std::to_string(n))),
                                         "public.png", -1);
        rows->Update();
    }
    db->Commit();
    db->Close();
}

// True when every photo's cell has its copy at the cell's present size, the
// size its paint asks for.
bool EveryCellShownAtItsSize(const wordlark::WindowMain& main)
{
    for (int n = 1; n <= kPhotos; ++n) {
        const auto& cell = *main.CClassA[n];
        const auto& pic = cell.Pic;
        const QSize size(std::min(cell.Width(), pic->Width()), std::min(cell.Height(), pic->Height()));
        const QImage shown = pic->scaled(QRect(0, 0, pic->Width(), pic->Height()), size, [] {});
        if (shown.size() != size)
            return false;
    }
    return true;
}

// Runs the event loop (paints, the workers' results) until every cell shows
// its copy at its size.
void UntilShown(const wordlark::WindowMain& main)
{
    const auto start = Clock::now();
    while (!EveryCellShownAtItsSize(main)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (MsSince(start) > 120000) {
            std::fprintf(stderr, "the cells were not shown at their size within two minutes\n");
            std::exit(1);
        }
    }
}

// Processor time of decoding the photos' data once, each at its cell's
// present size, one after another on this thread.
double CpuOfOneDecode(const wordlark::WindowMain& main)
{
    std::vector<std::pair<wl::Ref<wl::Picture>, QSize>> fresh;
    for (int n = 1; n <= kPhotos; ++n) {
        const auto& cell = *main.CClassA[n];
        const auto& pic = cell.Pic;
        fresh.emplace_back(wl::Picture::FromData(pic->Encode("public.png", -1)),
                           QSize(std::min(cell.Width(), pic->Width()), std::min(cell.Height(), pic->Height())));
    }
    const double start = CpuMs();
    for (const auto& [picture, size] : fresh)
        if (picture->scaled(QRect(0, 0, picture->Width(), picture->Height()), size).size() != size)
            std::fprintf(stderr, "a photo did not decode\n");
    return CpuMs() - start;
}

// The window at `width`, its height in the designed proportion, painted.
void ResizeTo(wordlark::WindowMain& main, int width)
{
    main.Width(width);
    main.Height(width * 533 / 835);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir preferences;
    if (!preferences.isValid())
        return 1;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();

    // The first start makes the store; the board is then opened on the photos.
    wl::RunStartup(wordlark::_Startup);
    wordlark::Finalise();
    FillStore();
    wl::RunStartup(wordlark::_Startup);
    auto main = wordlark::global::WindowMain();
    main->FinishLoading();
    // It opens maximised; restored, it takes any size.
    main->frameWidget()->setWindowState(Qt::WindowNoState);

    std::printf("board of %d photos of 3000 x 2000 on its first tab, %d workers, medians of %d runs:\n", kPhotos,
                wl::BackgroundWorkerCount(), runs);
    std::vector<double> once, drag, dragAfterLast, dragItself, smallerCpu, smallerMs, smallerDecodes;
    for (int run = 0; run < runs; ++run) {
        // Each run's sizes are larger than any before, so that no copy they
        // could be drawn from is kept.
        const int base = 900 + run * (131 + kSizes * 11 + 50);
        ResizeTo(*main, base);
        UntilShown(*main);

        auto start = Clock::now();
        ResizeTo(*main, base + 131);
        UntilShown(*main);
        once.push_back(MsSince(start));

        start = Clock::now();
        for (int i = 1; i <= kSizes; ++i)
            ResizeTo(*main, base + 131 + i * 11);
        const auto last = Clock::now();
        dragItself.push_back(MsSince(start));
        UntilShown(*main);
        drag.push_back(MsSince(start));
        dragAfterLast.push_back(MsSince(last));
        wl::FinishBackgroundWorkForTesting();

        // Smaller than every copy the drag left, and new to the pictures.
        const std::uint64_t decodes = wl::PictureDecodesSoFar();
        const double cpu = CpuMs();
        start = Clock::now();
        ResizeTo(*main, base + 131 + kSizes * 11 - 131);
        UntilShown(*main);
        wl::FinishBackgroundWorkForTesting();
        smallerMs.push_back(MsSince(start));
        smallerCpu.push_back(CpuMs() - cpu);
        smallerDecodes.push_back(static_cast<double>(wl::PictureDecodesSoFar() - decodes));
    }
    const double decodeCpu = CpuOfOneDecode(*main);
    const double one = Median(once), dragged = Median(drag);
    std::printf("  one change of size, until every cell shows its copy at the new size: %.0f ms\n", one);
    std::printf("  %d sizes in a drag (%.0f ms of painting), from the first until every cell shows its copy at the "
                "last: %.0f ms, %.0f ms after the last\n",
                kSizes, Median(dragItself), dragged, Median(dragAfterLast));
    std::printf("  the drag's last size shown in %.2f times one change of size (goal within 1.5)\n", dragged / one);
    std::printf("  one change to a smaller size: %.0f ms, %.1f ms of processor time, %.0f decodes\n", Median(smallerMs),
                Median(smallerCpu), Median(smallerDecodes));
    std::printf("  one decode of the %d photos at that size: %.0f ms of processor time\n", kPhotos, decodeCpu);
    std::printf("  a smaller size costs %.3f of one decode (goal at most 0.1)\n", Median(smallerCpu) / decodeCpu);
    std::fflush(stdout);
    main.reset();
    wordlark::Finalise();
    wl::ShutdownRuntime();
    return 0;
}
