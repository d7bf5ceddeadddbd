// The picture setup dialog's preview of a freshly chosen photo of 4000 x 3000
// pixels, JPEG and PNG: how long Change Picture holds the user-interface
// thread, the longest the thread is held by any one step until the preview is
// drawn (the first paint included), and the time from the choice to the
// preview drawn. Work left on the workers by one run is finished before the
// next starts.
//
//   build/bin/picture_preview_bench [runs]

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/core/background_work.h"
#include "platform/ui/canvas.h"
#include "platform/ui/file_dialog.h"
#include "setup/window_setup_picture.h"

#include "bench/photo.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Settle()
{
    // Twenty rounds, so that events posted while the earlier ones ran are handled too.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}


// Answers every open-file request with `path`, so no dialog waits for a user.
class FixedChoice : public wl::FileChooser {
public:
    std::string path;
    std::string ChooseFileToOpen(const wl::OpenFileDialogSetup&) override { return path; }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values; `values` must not be empty,
    // which the run count of at least 1 ensures.
    return values[values.size() / 2];
}

// Renders the widget and reads its centre pixel; comparing it with the colour before the choice
// tells when the preview has been drawn.
QRgb PreviewCentre(QWidget* preview) { return preview->grab().toImage().pixel(preview->width() / 2, preview->height() / 2); }

void Preview(const char* kind, const std::string& path, int runs, double drawnGoal)
{
    auto chooser = std::make_shared<FixedChoice>();
    chooser->path = path;
    wl::SetFileChooser(chooser);
    std::vector<double> blocked, longest, drawn;
    for (int i = 0; i < runs; ++i) {
        auto dialog = wordlark::global::WindowSetupPicture();
        dialog->Show();
        Settle();
        QWidget* preview = dialog->CanvasSetup()->widget();
        // If the photo's centre had this same colour, the loop below would run on until its 20 s
        // limit.
        const QRgb empty = PreviewCentre(preview);
        const auto start = Clock::now();
        dialog->PushButtonChangePicture()->Push();
        // Push returns once its work on the interface thread is done, so this is the time Change
        // Picture holds the thread.
        blocked.push_back(MsSince(start));
        double held = blocked.back();
        // Each grab and each event round of at most 5 ms is timed as a step; the grab counts
        // because it paints the widget.
        for (;;) {
            auto step = Clock::now();
            const bool shown = PreviewCentre(preview) != empty;
            held = std::max(held, MsSince(step));
            if (shown || MsSince(start) > 20000)
                break;
            step = Clock::now();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            held = std::max(held, MsSince(step));
        }
        drawn.push_back(MsSince(start));
        longest.push_back(held);
        dialog->Close();
        Settle();
        // Work the run left on the workers is finished here, so it does not load the next run.
        wl::FinishBackgroundWorkForTesting();
        Settle();
    }
    std::printf("%-5s 4000 x 3000: Change Picture holds the board %.0f ms, longest step until drawn %.0f ms (goal "
                "under 20 ms); preview drawn %.0f ms after the choice (goal under %.0f ms); median of %d\n",
                kind, Median(blocked), Median(longest), Median(drawn), drawnGoal, runs);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir preferences;
    // A fresh preferences folder, so the program starts from no saved settings or store.
    setenv("XDG_CONFIG_HOME", preferences.path().toLocal8Bit().constData(), 1);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // The runtime is set up and the classes registered before the startup runs.
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    Settle();

    const QImage photo = Photo(3);
    const std::string jpeg = preferences.filePath("photo.jpg").toStdString();
    const std::string png = preferences.filePath("photo.png").toStdString();
    photo.save(QString::fromStdString(jpeg), "JPEG", 90);
    photo.save(QString::fromStdString(png), "PNG");
    Preview("JPEG", jpeg, runs, 100);
    // The PNG preview gets a looser goal than the JPEG one.
    Preview("PNG", png, runs, 300);
    // _exit does not flush stdio buffers, so the report is flushed first.
    std::fflush(stdout);
    _exit(0);
}
