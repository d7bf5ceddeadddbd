// What the user-interface thread reads while a board opens, and how soon the
// window answers, for two boards in the same run: a mixed board (the shipped
// pictures on tab 1, photos of 4000 x 3000 in every cell of tabs 2 to 11) and
// a board of photos only (all 154 cells). Each open runs in a process of its
// own, the two boards alternately, after one open of each that is not counted
// (it fills the file cache). Each process reports, from its start until the
// whole board is read: the bytes its user-interface thread read from files
// (rchar of /proc/self/task/<tid>/io, the file cache included) and those of
// the whole process; the time to the window shown, to the first paint, to the
// first event handled once the window is shown (the window answers), and to
// the whole board read; and the longest hold of the interface meanwhile.
// The goal: the mixed board's interface thread reads no more than the photo
// board's, and its window answers no later.
//
//   build/bin/first_tab_read_bench [runs]   (5 of each by default)

#include "app/startup.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/pictures/picture.h"
#include "platform/store/database.h"
#include "platform/ui/application.h"

#include "bench/photo.h"
#include "support/files_and_pictures.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Bytes read through read and pread calls, as /proc reports them in `io`.
double ReadMb(const std::string& io)
{
    std::ifstream in(io);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1e6;
    return -1;
}

// Rows 1 to 154 get the words "cell n"; rows from `firstPhoto` on get a photo
// each, bytes of their own as a real board's are.
void FillStore(const fs::path& store, int firstPhoto, const std::string& photo)
{
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(std::make_shared<wl::FolderItem>(store.string()));
    if (!db->Connect())
        std::exit(1);
    for (int n = 1; n <= wordlark::kCellCount; ++n) {
        auto rows = db->SQLSelect("select Pic, Text from Pictures where ID = " + std::to_string(n));
        rows->Edit();
        if (n >= firstPhoto)
            rows->Field("Pic")->PictureValue(wl::Picture::FromData(wltest::WithTextChunk(photo, "cell " + std::to_string(n))),
                                             "public.png", -1);
        rows->Field("Text")->StringValue("cell " + std::to_string(n));
        rows->Update();
    }
    db->Commit();
    db->Close();
}

struct Figures {
    double uiReadMb = 0, processReadMb = 0, shown = 0, firstPaint = 0, answers = 0, boardRead = 0, longestHold = 0;
};

// In the child: opens the board and reports its figures on one line.
void OpenAndReport(double started)
{
    const std::string ownIo = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/io";
    const double uiBefore = ReadMb(ownIo), processBefore = ReadMb("/proc/self/io");
    struct FirstPaint : QObject {
        double at = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && at == 0)
                at = MonotonicMs();
            return false;
        }
    } firstPaint;
    Figures f;
    wl::RunStartup(wordlark::_Startup);
    f.shown = MonotonicMs() - started;
    auto main = wordlark::global::WindowMain();
    main->CanvasClassN(1)->widget()->installEventFilter(&firstPaint);
    QTimer::singleShot(0, [&] { f.answers = MonotonicMs() - started; });

    double previousTick = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = MonotonicMs();
        if (previousTick > 0)
            f.longestHold = std::max(f.longestHold, now - previousTick - 5);
        previousTick = now;
        if (main->CClassA[wordlark::kCellCount]->SpeakText == "cell 154" && firstPaint.at > 0) {
            f.boardRead = now - started;
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    f.firstPaint = firstPaint.at - started;
    f.uiReadMb = ReadMb(ownIo) - uiBefore;
    f.processReadMb = ReadMb("/proc/self/io") - processBefore;
    std::printf("%f %f %f %f %f %f %f\n", f.uiReadMb, f.processReadMb, f.shown, f.firstPaint, f.answers, f.boardRead,
                f.longestHold);
}

// Opens the board of `preferences` in a process of its own.
bool OpenInFreshProcess(const fs::path& preferences, Figures& f)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    std::fflush(stdout);
    const std::string started = std::to_string(MonotonicMs());
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl("/proc/self/exe", "first_tab_read_bench", "--open", preferences.c_str(), started.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &f.uiReadMb, &f.processReadMb, &f.shown,
                       &f.firstPaint, &f.answers, &f.boardRead, &f.longestHold) == 7;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* name, const std::vector<Figures>& runs)
{
    auto median = [&](double Figures::*member) {
        std::vector<double> values;
        for (const Figures& f : runs)
            values.push_back(f.*member);
        return Median(values);
    };
    std::printf("  %-28s %9.1f %9.1f %8.0f %8.0f %8.0f %8.0f %8.0f\n", name, median(&Figures::uiReadMb),
                median(&Figures::processReadMb), median(&Figures::shown), median(&Figures::firstPaint),
                median(&Figures::answers), median(&Figures::boardRead), median(&Figures::longestHold));
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::string(argv[1]) == "--open") {
        setenv("XDG_CONFIG_HOME", argv[2], 1);
        const double started = std::atof(argv[3]);
        wl::InitialiseRuntime(argc, argv);
        wl::RegisterLibraryClasses();
        wordlark::RegisterProgramClasses();
        OpenAndReport(started);
        std::fflush(stdout);
        _exit(0);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir work;
    const fs::path root = work.path().toStdString();
    const fs::path mixed = root / "mixed", photos = root / "photos", run = root / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("XDG_CONFIG_HOME", mixed.c_str(), 1);

    // The default store, made as the first start makes it, for both boards.
    wl::InitialiseRuntime(argc, argv);
    wl::RegisterLibraryClasses();
    wordlark::RegisterProgramClasses();
    wl::RunStartup(wordlark::_Startup);
    wl::FinishBackgroundWorkForTesting();
    wordlark::Finalise();
    const fs::path store = fs::path("WLKE") / "WLKDB.rsd";
    fs::create_directories(photos / "WLKE");
    fs::copy_file(mixed / store, photos / store);

    const double encodeStart = MonotonicMs();
    const std::string photo = wl::Picture(Photo(1)).Encode("public.png", -1);
    std::printf("one photo of 4000 x 3000 as the store holds it: %.1f MB, encoded in %.0f ms\n", photo.size() / 1e6,
                MonotonicMs() - encodeStart);
    FillStore(mixed / store, wordlark::kCellsPerTab + 1, photo);
    FillStore(photos / store, 1, photo);
    std::printf("stores: mixed %.0f MB, photos only %.0f MB\n", fs::file_size(mixed / store) / 1e6,
                fs::file_size(photos / store) / 1e6);

    std::vector<Figures> mixedRuns, photoRuns;
    for (int i = -1; i < runs; ++i)
        for (bool isMixed : {true, false}) {
            Figures f;
            if (!OpenInFreshProcess(isMixed ? mixed : photos, f)) {
                std::fprintf(stderr, "an open reported nothing\n");
                return 1;
            }
            if (i >= 0)
                (isMixed ? mixedRuns : photoRuns).push_back(f);
        }
    std::printf("%d opens of each, alternating; medians, MB read and ms from the process's start:\n", runs);
    std::printf("  %-28s %9s %9s %8s %8s %8s %8s %8s\n", "", "UI read", "all read", "shown", "painted", "answers",
                "read", "held");
    Print("mixed (shipped tab 1)", mixedRuns);
    Print("photos only", photoRuns);
    std::printf("goal: the mixed board's UI thread reads no more than the photo board's, and answers no later\n");
    std::fflush(stdout);
    _exit(0);
}
