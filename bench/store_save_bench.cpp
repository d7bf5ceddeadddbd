// Time to load and save the board against a new store, as the main window
// does: 154 single-row selects to load, then 154 selects, edits and updates
// under one commit to save, once with nothing changed and once with every
// cell's words changed.
// Usage: store_save_bench [runs]

#include "app/app.h"
#include "app/picture_store.h"
#include "board/store_file.h"
#include "platform/ui/application.h"
#include "platform/store/database.h"
#include "platform/pictures/picture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One cell as this benchmark holds it: the picture and words of one Pictures row.
struct Cell {
    wl::Ref<wl::Picture> picture;
    std::string words;
};

// The vector has 155 elements so that a row ID indexes it directly, and element 0 stays empty;
// when Connect fails, the empty cells come back and are still saved and timed.
std::vector<Cell> Load()
{
    std::vector<Cell> cells(155);
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(wordlark::PictureStoreFile());
    if (!db->Connect())
        return cells;
    for (int n = 1; n <= 154; ++n) {
        // Each select asks for a single ID, as the main window does, rather than one query for all
        // rows.
        auto rs = db->SQLSelect("select ID, Pic, Text from Pictures where ID = " + std::to_string(n), false);
        cells[n].picture = rs->Field("Pic")->PictureValue();
        cells[n].words = rs->Field("Text")->StringValue();
        rs->Close();
    }
    db->Close();
    return cells;
}

// Writes every cell back whether it changed or not: each row is selected, edited and updated, and
// one commit at the end covers all 154 updates.
void Save(const std::vector<Cell>& cells)
{
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(wordlark::PictureStoreFile());
    if (!db->Connect())
        return;
    for (int n = 1; n <= 154; ++n) {
        auto rs = db->SQLSelect("select Pic, Text from Pictures where ID = " + std::to_string(n), false);
        rs->Edit();
        rs->Field("Pic")->PictureValue(cells[n].picture, "public.png", -1);
        rs->Field("Text")->StringValue(cells[n].words);
        rs->Update();
        rs->Close();
    }
    db->Commit();
    db->Close();
}

// Runs f once and returns its elapsed time in milliseconds on the steady clock.
template <class F>
double Milliseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Min, median at size/2 and max of a sorted copy; runs is at least 1, so front and back exist.
void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s (%zu runs): min %.1f ms, median %.1f ms, max %.1f ms\n", what, ms.size(), ms.front(),
                ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The first argument gives the number of runs, raised to at least 1, so "0" or non-numeric
    // text gives one run; with no argument there are 10.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    wl::InitialiseRuntime(argc, argv);

    namespace fs = std::filesystem;
    // A config folder named after the process ID, set as XDG_CONFIG_HOME, keeps this store apart
    // from the user's and from other runs.
    const fs::path root = fs::temp_directory_path() / ("wordlark-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    {
        // Opening the application once sets up the store that Load and Save use; this happens
        // before any timing.
        wordlark::App app;
        app.Event_Open();
    }

    std::vector<double> load, unchanged, changed;
    // Each run loads, saves unchanged, then sets every cell's words to "Words <i>" and saves
    // again, so the text differs from the last run's.
    for (int i = 0; i < runs; ++i) {
        std::vector<Cell> cells;
        load.push_back(Milliseconds([&] { cells = Load(); }));
        unchanged.push_back(Milliseconds([&] { Save(cells); }));
        for (auto& cell : cells)
            cell.words = "Words " + std::to_string(i);
        changed.push_back(Milliseconds([&] { Save(cells); }));
    }
    fs::remove_all(root);
    Report("board load, 154 cells", load);
    Report("board save, nothing changed", unchanged);
    Report("board save, every cell's words changed", changed);
    return wl::ShutdownRuntime();
}
