// Quitting while the workers are busy: the real start-up and quit run in a
// child process (this test program run again) whose board shows fourteen
// large photos, still decoding when it quits, while a chosen photo encodes.
// Every run must end with status 0: a worker left running past the toolkit,
// or a post to an application that is going, ends as a crash, a hang or a
// sanitizer's report.

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/core/after_first_paint.h"
#include "platform/ui/application.h"
#include "platform/core/background_work.h"
#include "platform/store/database.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/png_encoder.h"
#include "platform/speech/speech.h"
#include "support/board_fixture.h"
#include "support/files_and_pictures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace {

// A picture that deflates about as a photo does, different for each `seed`.
QImage Photo(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28);
            line[x] = qRgb((x / 8 + grain) & 0xFF, (y / 8 + grain) & 0xFF, ((x + y) / 16 + seed * 40) & 0xFF);
        }
    }
    return image;
}

// The child's side: starts the program on the board in XDG_CONFIG_HOME and
// quits through File › Exit as soon as the board has painted. Writes to
// WL_QUIT_REPORT how many of the fourteen photos had been decoded for their
// cells when the quit was asked for, and whether a job queued then had run by
// the end ("ran") or was still waiting when the pool stopped ("waiting").
int RunQuitChild(int argc, char** argv)
{
    const char* report = std::getenv("WL_QUIT_REPORT");
    if (!report)
        return 2;
    const bool encodeFirst = std::getenv("WL_QUIT_ENCODE_FIRST") != nullptr;
    wl::InitialiseRuntime(argc, argv);
    wl::SetMessageBoxPresenter(std::make_shared<wltest::RecordingMessageBox>());
    // Speech is not what this test is about, and with this child's own
    // preferences folder libspeechd would try to start the daemon.
    wl::SetSpeechEngineForTesting(std::make_shared<wltest::RecordingSpeechEngine>());

    // A photo just chosen for a cell, its encoding prepared as the picture
    // setup prepares it: before start-up is done, or with the decodes.
    const auto chosen = std::make_shared<wl::Picture>(Photo(3000, 2000, 99));
    if (encodeFirst)
        chosen->PrepareEncoding();
    auto lastJobRan = std::make_shared<std::atomic<bool>>(false);
    int decodedAtQuit = -1;
    wl::AfterFirstPaint([&] {
        if (!encodeFirst)
            chosen->PrepareEncoding();
        const auto main = wordlark::global::WindowMain();
        decodedAtQuit = 0;
        for (int n = 1; n <= 14; ++n)
            decodedAtQuit += main->CClassA[n]->Pic && main->CClassA[n]->Pic->decodedBytes() > 0;
        wl::RunInBackground([lastJobRan] { *lastJobRan = true; });
        wl::RunningApplication()->DoMenuCommand("FileExit");
    });
    const int status = wordlark::Main(argc, argv);
    std::ofstream(report) << decodedAtQuit << ' ' << (*lastJobRan ? "ran" : "waiting");
    return status;
}

const wltest::ChildEntry quitChild("--quit-child", &RunQuitChild);

class QuitTest : public wltest::BoardTest {
protected:
    // The cells of the first tab get large photos of their own.
    void StoreLargePhotos()
    {
        const std::string png = wl::EncodePng(Photo(2000, 1500, 1));
        ASSERT_FALSE(png.empty());
        auto db = OpenStore();
        auto rows = db->SQLSelect("select ID, Pic from Pictures where ID <= 14 order by ID");
        ASSERT_TRUE(rows);
        for (; !rows->EndOfFile(); rows->MoveNext()) {
            const auto photo = wl::Picture::FromData(
                wltest::WithTextChunk(png, std::to_string(rows->Field("ID")->IntegerValue())));
            ASSERT_TRUE(photo);
            rows->Edit();
            rows->Field("Pic")->PictureValue(photo);
            rows->Update();
        }
        db->Commit();
        ASSERT_FALSE(db->Error()) << db->ErrorMessage();
        db->Close();
    }

    // The child's exit status; -1 when it had to be killed, -2 when a signal ended it.
    static int WaitForChild(pid_t child, std::chrono::seconds longest)
    {
        const auto deadline = std::chrono::steady_clock::now() + longest;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
};

TEST_F(QuitTest, QuittingWhilePhotosDecodeAndEncodeEndsCleanlyEveryTime)
{
    MakeStore();
    StoreLargePhotos();
    const std::string report = TempPath("quit-report");
    setenv("WL_QUIT_REPORT", report.c_str(), 1);
    int quitWhileDecoding = 0;
    int quitWithWorkWaiting = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (run % 2)
            setenv("WL_QUIT_ENCODE_FIRST", "1", 1);
        else
            unsetenv("WL_QUIT_ENCODE_FIRST");
        std::filesystem::remove(report);
        const pid_t child = wltest::StartChild({"--quit-child"});
        ASSERT_GT(child, 0);
        const int status = WaitForChild(child, std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << (status == -1 ? "the child hung" : status == -2 ? "a signal ended the child" : "");
        int decodedAtQuit = -1;
        std::string outcome;
        std::ifstream(report) >> decodedAtQuit >> outcome;
        EXPECT_TRUE(decodedAtQuit >= 0 && (outcome == "ran" || outcome == "waiting")) << decodedAtQuit << outcome;
        quitWhileDecoding += decodedAtQuit >= 0 && decodedAtQuit < 14;
        quitWithWorkWaiting += outcome == "waiting";
    }
    unsetenv("WL_QUIT_REPORT");
    unsetenv("WL_QUIT_ENCODE_FIRST");
    // Quits that came after every decode had finished would prove little.
    EXPECT_GE(quitWhileDecoding, 15);
    std::printf("of 20 runs, %d asked to quit before every photo was decoded, %d stopped the pool with jobs "
                "still waiting\n",
                quitWhileDecoding, quitWithWorkWaiting);
}

} // namespace
