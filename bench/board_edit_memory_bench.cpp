// Memory of a board after photos are edited into it and saved, one at a time
// as a user does, against the same board opened afresh in the same process.
// The real main window runs offscreen on a store of its own: fifteen JPEG
// photos of 4000 x 3000 are each chosen as the picture setup chooses a file
// (read later, to the preview's size, its PNG prepared on a worker), put in
// cells 1 to 15, the cell's tab shown until the cell is drawn, and the board
// saved after each. Then the board is closed and opened again from the store,
// and the same cells drawn. Resident memory is read once the freed pages are
// given back. The goal: the edited board within 1.3 times the fresh one.
//
//   build/bin/board_edit_memory_bench [photos]   (15 by default)

#include "resident.h"
#include "app/startup.h"
#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/files/files.h"
#include "platform/pictures/picture.h"
#include "platform/ui/application.h"
#include "platform/ui/msgbox.h"

#include "support/files_and_pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The picture setup's preview, which a chosen file is first decoded to fit.
constexpr int kPreviewWidth = 338;
constexpr int kPreviewHeight = 253;

void Settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Shows cell n's tab until the cell's picture is drawn.
void ShowUntilDrawn(wordlark::WindowMain& main, int n)
{
    main.TabPanelMain()->Value((n - 1) / wordlark::kCellsPerTab);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        Settle();
        const auto& pic = main.CClassA[n]->Pic;
        if (!pic || pic->decodedBytes() > 0 || waited.elapsed() > 30000)
            return;
        wl::FinishBackgroundWorkForTesting();
    }
}

wl::Ref<wordlark::WindowMain> OpenBoard()
{
    wl::RunStartup(wordlark::_Startup);
    wl::FinishBackgroundWorkForTesting();
    Settle();
    return wordlark::global::WindowMain();
}

void CloseBoard()
{
    wordlark::Finalise();
    wl::FinishBackgroundWorkForTesting();
    Settle();
    wordlark::StoreChangesOf().Reset();
    wl::ResetRuntimeForTesting();
}

class ToStandardError : public wl::MessageBoxPresenter {
    void Show(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int photos = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, wordlark::kCellCount) : 15;
    QTemporaryDir preferences;
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const std::string dir = preferences.path().toStdString();
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::SetMessageBoxPresenter(std::make_shared<ToStandardError>());

    double jpegMb = 0;
    for (int i = 0; i < photos; ++i) {
        const std::string path = dir + "/photo" + std::to_string(i) + ".jpg";
        wltest::Photo(4000, 3000, i + 1).save(QString::fromStdString(path), "JPEG", 95);
        jpegMb = std::max(jpegMb, std::filesystem::file_size(path) / 1e6);
    }

    auto main = OpenBoard();
    ShowUntilDrawn(*main, 1);
    const double opened = ResidentMb();
    double pngMb = 0;
    for (int n = 1; n <= photos; ++n) {
        const wl::FolderItem file(dir + "/photo" + std::to_string(n - 1) + ".jpg");
        auto picture = file.OpenAsPictureLater(kPreviewWidth, kPreviewHeight, {});
        if (!picture)
            return 1;
        picture->PrepareEncoding();
        if (!picture->WaitUntilRead())
            return 1;
        main->CClassA[n]->Pic = picture;
        main->CClassA[n]->Refresh(true);
        ShowUntilDrawn(*main, n);
        main->SavePrefs();
        pngMb = std::max(pngMb, picture->Encode("public.png", -1).size() / 1e6);
    }
    wl::FinishBackgroundWorkForTesting();
    Settle();
    const double edited = ResidentMb();
    main.reset();
    CloseBoard();

    wl::SetMessageBoxPresenter(std::make_shared<ToStandardError>());
    main = OpenBoard();
    for (int n = 1; n <= photos; ++n)
        ShowUntilDrawn(*main, n);
    const double fresh = ResidentMb();
    std::printf("%d photos of 4000 x 3000 (JPEG files up to %.1f MB, stored as PNG up to %.1f MB)\n", photos, jpegMb,
                pngMb);
    std::printf("resident: board opened %.1f MB; after editing and saving the photos %.1f MB; the same board opened "
                "afresh in this process %.1f MB\n",
                opened, edited, fresh);
    std::printf("edited board at %.2f times the fresh one (goal within 1.3)\n", edited / fresh);
    main.reset();
    CloseBoard();
    wl::StopBackgroundWork();
    // The toolkit's static teardown is no part of the figures.
    std::fflush(stdout);
    _exit(0);
}
