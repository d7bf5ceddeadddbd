// The board's save after one cell's edit, as the program runs it (the real
// main window, offscreen): on the default store, and on a store of 154 photos
// of 4000 x 3000 pixels with a new photo chosen for one cell. The photo board
// and a board of 42 huge plain pictures (8000 x 8000, one colour each, on tabs
// 1 to 3) are each opened in a process of their own, which reports the time
// from its start to the first paint and to the whole board read, the longest
// time the interface was held while the board loaded and its tabs were shown
// one by one, and its resident memory and peak.
//
//   build/bin/board_save_bench [runs]   (add --photos and/or --plain)

#include "app/startup.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/core/background_work.h"
#include "platform/store/database.h"
#include "platform/pictures/picture.h"

#include "bench/photo.h"
#include "support/files_and_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

void PrintMemory(const char* when)
{
    std::printf("  %-44s resident %7.1f MB, peak %7.1f MB\n", when, StatusKb("VmRSS:") / 1024.0,
                StatusKb("VmHWM:") / 1024.0);
}

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void Settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}


double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void DefaultStore(int runs)
{
    auto main = wordlark::global::WindowMain();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        main->CClassA[5]->SpeakText = "words " + std::to_string(i);
        const auto start = Clock::now();
        main->SavePrefs();
        times.push_back(MsSince(start));
    }
    std::printf("default store, save after one cell's words changed: median %.1f ms (%d runs; goal under 50 ms)\n",
                Median(times), runs);
    PrintMemory("default board, opened, shown and saved:");
}

// Writes `pictures` into rows 1 to pictures.size() of the store, each with
// the words "cell n" so that the opened board shows when it is read whole.
void FillStore(const std::vector<std::string>& pictures)
{
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(wordlark::PictureStoreFile());
    db->Connect();
    for (int n = 1; n <= 154; ++n) {
        auto rows = db->SQLSelect("select Pic, Text from Pictures where ID = " + std::to_string(n));
        rows->Edit();
        if (n <= static_cast<int>(pictures.size()))
            rows->Field("Pic")->PictureValue(wl::Picture::FromData(pictures[static_cast<std::size_t>(n - 1)]), "public.png", -1);
        rows->Field("Text")->StringValue("cell " + std::to_string(n));
        rows->Update();
    }
    db->Commit();
    db->Close();
}

// Runs this program again on the same store to open the board in a fresh
// process; its figures are its output.
void OpenInFreshProcess(const char* mode)
{
    std::fflush(stdout);
    const std::string started = std::to_string(MonotonicMs());
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "board_save_bench", mode, started.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

bool CellDrawn(const wordlark::WindowMain& main, int n)
{
    const auto& pic = main.CClassA[n]->Pic;
    return !pic || pic->decodedBytes() > 0;
}

// In the fresh process: opens the board, then shows tabs 1 to `tabs` in turn,
// each until its cells are drawn, while a timer notes how long the
// interface was held between its ticks.
void OpenAndShowTabs(double started, int tabs, const std::string& chosen)
{
    struct FirstPaint : QObject {
        double at = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && at == 0)
                at = MonotonicMs();
            return false;
        }
    } firstPaint;
    wl::RunStartup(wordlark::_Startup);
    const double opened = MonotonicMs();
    auto main = wordlark::global::WindowMain();
    main->CanvasClassN(1)->widget()->installEventFilter(&firstPaint);

    double longestHold = 0, boardRead = 0, previousTick = 0, tabShownAt = 0, firstTabDrawn = 0;
    int tab = 1;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = MonotonicMs();
        if (previousTick > 0 && firstPaint.at > 0)
            longestHold = std::max(longestHold, now - previousTick - 5);
        previousTick = now;
        if (boardRead == 0 && main->CClassA[154]->SpeakText == "cell 154")
            boardRead = now;
        bool drawn = true;
        for (int n = (tab - 1) * 14 + 1; n <= tab * 14; ++n)
            drawn = drawn && CellDrawn(*main, n);
        if (!drawn && now - tabShownAt < 30000)
            return;
        if (tab == 1 && firstTabDrawn == 0)
            firstTabDrawn = now;
        if (tab == 1)
            PrintMemory("first tab drawn:");
        if (tab == tabs && boardRead > 0) {
            loop.quit();
            return;
        }
        if (tab < tabs) {
            ++tab;
            main->TabPanelMain()->Value(tab - 1);
            tabShownAt = now;
        }
    });
    tick.start();
    tabShownAt = MonotonicMs();
    loop.exec();
    std::printf("  start to board opened (window shown): %.0f ms\n", opened - started);
    std::printf("  start to first paint: %.0f ms (goal under 500 ms)\n", firstPaint.at - started);
    std::printf("  start to first tab's pictures drawn: %.0f ms\n", firstTabDrawn - started);
    std::printf("  start to whole board read: %.0f ms (goal under 2000 ms)\n", boardRead - started);
    std::printf("  longest hold of the interface after the first paint, tabs 1 to %d shown in turn: %.0f ms "
                "(goal under 100 ms)\n",
                tabs, longestHold);
    PrintMemory(("tabs 1 to " + std::to_string(tabs) + " drawn:").c_str());
    if (chosen.empty())
        return;

    for (bool waitForPreparation : {false, true}) {
        auto photo = wl::ReadPictureFile(chosen);
        photo->PrepareEncoding();
        if (waitForPreparation)
            std::this_thread::sleep_for(std::chrono::seconds(6));
        main->CClassA[waitForPreparation ? 6 : 5]->Pic = photo;
        const auto start = Clock::now();
        main->SavePrefs();
        std::printf("  save after a new photo chosen for one cell, %s: %.0f ms (goal under 1 s)\n",
                    waitForPreparation ? "a few seconds after the choice" : "at once after the choice",
                    MsSince(start));
    }
    PrintMemory("saved:");
}

void PhotoStore(const std::string& folder)
{
    std::printf("store of 154 photos of 4000 x 3000 pixels:\n");
    auto start = Clock::now();
    std::vector<std::string> photos;
    photos.push_back(wl::Picture(Photo(1)).Encode("public.png", -1));
    std::printf("  one photo as the store holds it: %.1f MB, encoded in %.0f ms\n", photos[0].size() / 1e6,
                MsSince(start));
    // Each row holds bytes of its own, as a real board of photos does: the
    // same pixels with a text chunk naming the cell.
    for (int n = 2; n <= 154; ++n)
        photos.push_back(wltest::WithTextChunk(photos[0], "cell " + std::to_string(n)));
    FillStore(photos);
    Photo(2).save(QString::fromStdString(folder + "/new-photo.jpg"), "JPEG", 90);
    OpenInFreshProcess("--open-photos");
}

void PlainStore()
{
    std::printf("store of 42 plain pictures of 8000 x 8000 pixels on tabs 1 to 3:\n");
    auto start = Clock::now();
    // A third each as the program stores them, as 1-bit palette PNGs and as
    // 8-bit palette PNGs from another program: palette pictures are decoded
    // whole before they are shrunk.
    std::vector<std::string> plain;
    std::size_t smallest = SIZE_MAX, largest = 0;
    for (int n = 1; n <= 42; ++n) {
        QImage image(8000, 8000, QImage::Format_RGB32);
        const QColor colour = QColor::fromHsv(n * 8, 200, 220);
        image.fill(colour);
        if (n % 3 == 0) {
            plain.push_back(wl::Picture(image).Encode("public.png", -1));
        } else {
            const QList<QRgb> palette{colour.rgb(), qRgb(0, 0, 0)};
            QImage indexed = image.convertToFormat(n % 3 == 1 ? QImage::Format_Mono : QImage::Format_Indexed8, palette);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            indexed.save(&buffer, "PNG");
            plain.push_back(bytes.toStdString());
        }
        smallest = std::min(smallest, plain.back().size());
        largest = std::max(largest, plain.back().size());
    }
    std::printf("  made in %.0f ms, %.0f to %.0f KB each\n", MsSince(start), smallest / 1e3, largest / 1e3);
    FillStore(plain);
    OpenInFreshProcess("--open-plain");
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 3 && (std::string(argv[1]) == "--open-photos" || std::string(argv[1]) == "--open-plain")) {
        const bool photos = std::string(argv[1]) == "--open-photos";
        const double started = std::atof(argv[2]);
        wl::InitialiseRuntime(argc, argv);
        wl::RegisterLibraryClasses();
        wordlark::RegisterProgramClasses();
        const std::string folder = std::getenv("XDG_CONFIG_HOME");
        OpenAndShowTabs(started, photos ? 11 : 3, photos ? folder + "/new-photo.jpg" : "");
        std::fflush(stdout);
        _exit(0);
    }
    QTemporaryDir preferences;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    bool photos = false, plain = false;
    int runs = 21;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        photos = photos || arg == "--photos";
        plain = plain || arg == "--plain";
        if (arg[0] != '-')
            runs = std::max(1, std::atoi(argv[i]));
    }

    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    Settle();
    DefaultStore(runs);
    wordlark::global::WindowMain()->Close();
    Settle();
    if (photos)
        PhotoStore(preferences.path().toStdString());
    if (plain)
        PlainStore();
    std::fflush(stdout);
    _exit(0);
}
