// A damaged or hostile store file: its bytes become WLKDB.rsd in the
// preferences folder, and the main window, built once, loads the board from it.
// Messages go to a recording presenter.

#include "fuzz_support.h"

#include "app/startup.h"
#include "board/canvas_class.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/pictures/picture.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

wl::Ref<wordlark::WindowMain> g_window;
std::string g_storePath;

// The windows go before the toolkit's own statics do at exit: registered
// after the toolkit started, this runs before those are destroyed.
void CloseProgram()
{
    g_window.reset();
    wordlark::Finalise();
    wl::ResetRuntimeForTesting();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string& preferences = wlfuzz::StartHeadless(argc, argv);
    // The first start makes the default store and opens the main window.
    wl::RunStartup(wordlark::_Startup);
    g_window = wordlark::global::WindowMain();
    if (!g_window) {
        std::fprintf(stderr, "store_fuzz: the main window did not open\n");
        std::abort();
    }
    std::atexit(CloseProgram);
    g_storePath = (std::filesystem::path(preferences) / wordlark::kStoreFolderName / wordlark::kStoreFileName).string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::filesystem::remove(g_storePath + "-journal");
    std::filesystem::remove(g_storePath + "-wal");
    std::filesystem::remove(g_storePath + "-shm");
    {
        std::ofstream out(g_storePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The whole board read at once, as an edit reads it, so that every row
    // goes through the reading here rather than on a worker.
    g_window->Loadprefs();
    g_window->FinishLoading();
    // Every cell's picture drawn at a cell's size, as the tabs show them.
    for (int n = 1; n <= wordlark::kCellCount; ++n) {
        const auto& cell = g_window->CClassA[n];
        if (cell && cell->Pic)
            cell->Pic->scaled(QRect(0, 0, cell->Pic->Width(), cell->Pic->Height()), QSize(64, 48));
    }
    return 0;
}
