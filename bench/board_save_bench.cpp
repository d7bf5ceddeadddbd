// The board's save after one cell's edit, as the program runs it (the real
// main window, offscreen): on the default store, and on a store of 154 photos
// of 4000 x 3000 pixels with a new photo chosen for one cell. Also the resident
// memory of the photo board as it opens, shows its first tab and saves.
//
//   build/bin/board_save_bench [runs]          (photo part: add --photos)

#include "app/startup.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/application.h"
#include "platform/background_work.h"
#include "platform/database.h"
#include "platform/picture.h"

#include "bench/photo.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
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

void PhotoStore(const std::string& folder)
{
    std::printf("store of 154 photos of 4000 x 3000 pixels:\n");
    auto start = Clock::now();
    const std::string stored = wl::Picture(Photo(1)).Encode("public.png", -1);
    std::printf("  one photo as the store holds it: %.1f MB, encoded in %.0f ms\n", stored.size() / 1e6, MsSince(start));
    {
        auto db = std::make_shared<wl::SQLiteDatabase>();
        db->DatabaseFile(wordlark::PictureStoreFile());
        db->Connect();
        for (int n = 1; n <= 154; ++n) {
            auto rows = db->SQLSelect("select Pic from Pictures where ID = " + std::to_string(n));
            rows->Edit();
            rows->Field("Pic")->PictureValue(wl::Picture::FromData(stored), "public.png", -1);
            rows->Update();
        }
        db->Commit();
        db->Close();
    }
    const std::string chosen = folder + "/new-photo.jpg";
    Photo(2).save(QString::fromStdString(chosen), "JPEG", 90);
    PrintMemory("before the board opens:");

    start = Clock::now();
    auto main = wordlark::global::WindowMain();
    std::printf("  opening the board: %.0f ms\n", MsSince(start));
    PrintMemory("opened:");
    start = Clock::now();
    main->TabPanelMain()->Value(0);
    main->Refresh(true);
    Settle();
    std::printf("  first tab painted (the board free again): %.0f ms\n", MsSince(start));
    // The photos are decoded on workers meanwhile; each cell is painted again
    // when its copy is ready.
    wl::_FinishBackgroundWork();
    Settle();
    std::printf("  all 14 cells drawn: %.0f ms\n", MsSince(start));
    PrintMemory("first tab shown:");

    for (bool waitForPreparation : {false, true}) {
        auto photo = wl::ReadPictureFile(chosen);
        photo->PrepareEncoding();
        if (waitForPreparation)
            std::this_thread::sleep_for(std::chrono::seconds(6));
        main->CClassA[waitForPreparation ? 6 : 5]->Pic = photo;
        start = Clock::now();
        main->SavePrefs();
        std::printf("  save after a new photo chosen for one cell, %s: %.0f ms (goal under 1 s)\n",
                    waitForPreparation ? "a few seconds after the choice" : "at once after the choice",
                    MsSince(start));
    }
    PrintMemory("saved:");
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir preferences;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const bool photos = argc > 1 && std::string(argv[argc - 1]) == "--photos";
    const int runs = argc > 1 && !photos ? std::max(1, std::atoi(argv[1])) : 21;

    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    Settle();
    DefaultStore(runs);
    if (photos) {
        wordlark::global::WindowMain()->Close();
        Settle();
        PhotoStore(preferences.path().toStdString());
    }
    std::fflush(stdout);
    _exit(0);
}
