// Editing the board: the picture setup dialog reached from a cell in edit
// mode, the tab setup dialog from Edit Tabs, and the edit mode switch.

#include "app/app.h"
#include "platform/core/background_work.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"
#include "support/wait.h"

#include <QAccessible>
#include <QBuffer>
#include <QTest>
#include <QWidget>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

// Builds on the board fixture. Tests reach the open dialogs through RunLater steps, answer file
// choosers through files->answers, and read what the user was told from messages->texts.
class SetupDialogsTest : public wltest::BoardTest {
protected:
    wl::Ref<WindowMain> StartInEditMode()
    {
        // Starts the board and switches once into edit mode through the menu action. The tests
        // rely on cells in this mode opening the picture setup dialog when pressed.
        auto main = Start();
        global::App()->_MenuEditMode_Action();
        return main;
    }

    // Presses cell n, and while the picture setup dialog is shown runs `inDialog`.
    // After a delay the step runs from a timer rather than from a posted event,
    // as a user's click does: while it waits, the events the dialog posts are
    // delivered.
    void EditCell(WindowMain& main, int n, std::function<void(WindowSetupPicture&)> inDialog, int delayMs = 0)
    {
        // ran records whether the dialog was found. A failing ASSERT inside the step leaves it
        // false, so the check after the press reports a dialog that never appeared.
        bool ran = false;
        // The step is scheduled before the press. The press returns only once the dialog has
        // closed, so the step must already be queued to run while the dialog is open.
        wltest::RunLater([&] {
            auto dialog = wl::Window::_GetImplicitWindow("WindowSetupPicture");
            ASSERT_NE(dialog, nullptr);
            ran = true;
            inDialog(static_cast<WindowSetupPicture&>(*dialog));
        }, delayMs);
        main.CClassA[n]->press(3, 3);
        EXPECT_TRUE(ran);
        // inDialog must close the dialog itself, by Save, Cancel or the close box. After the press
        // returns, no picture setup dialog may remain.
        EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupPicture"), nullptr);
    }

    std::string WritePicture(const char* name, int width, int height, const char* format = "PNG")
    {
        // Writes a solid blue picture into the preferences folder, as PNG unless another format is
        // given. The path is returned even if saving failed; the EXPECT reports that failure.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const std::string path = (fs::path(m_preferences.path().toStdString()) / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }

    // A blue photo large enough to be decoded on a worker, with grain, as a
    // photo compresses; with `damage` its data is broken where a decoder
    // finds it and the structure's checks do not, or cut short.
    enum class Damage { None, Data, CutShort };
    std::string WritePhoto(const char* name, const char* format, Damage damage = Damage::None)
    {
        QImage image(1600, 1200, QImage::Format_RGB32);
        // Seed 7 gives the same pixels on every call. Red and green stay below 30 and blue runs
        // from 225 to 254, so CountColours counts every pixel as blue.
        QRandomGenerator grain(7);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(grain.bounded(30), grain.bounded(30), 225 + grain.bounded(30)));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        if (damage == Damage::Data) {
            // Flips 40 bytes beginning 200 bytes after the first "IDAT" text, which lands inside
            // the first pixel-data chunk when that chunk is long enough. Only PNG output is given
            // this damage.
            const qsizetype data = bytes.indexOf("IDAT");
            EXPECT_GT(data, 0);
            for (qsizetype i = data + 200; i < data + 240; ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        } else if (damage == Damage::CutShort) {
            // Keeps only the first half of the encoded file.
            bytes.truncate(bytes.size() / 2);
        }
        // Photos, whole or damaged, go to TempPath rather than the preferences folder.
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }

    // Puts a green picture into every cell of a new store.
    void MakeGreenStore()
    {
        MakeStore();
        QImage green(300, 200, QImage::Format_RGB32);
        green.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(green.save(&buffer, "PNG"));
        // The PNG is written as an SQL blob literal, X'…' in hex. The update has no where clause,
        // so each row of Pictures gets the green picture.
        ChangeStore("update Pictures set Pic = X'" + png.toHex().toStdString() + "'");
    }
};

struct Colours {
    // Pixel counts taken from one screen grab of the preview.
    int green = 0, blue = 0;
};

Colours CountColours(const QImage& shown)
{
    Colours counted;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // The thresholds leave room for scaling and JPEG to blur the colours. They still keep
            // the two counts apart: no pixel can be counted both green and blue.
            if (c.green() > 200 && c.red() < 60 && c.blue() < 60)
                ++counted.green;
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                ++counted.blue;
        }
    return counted;
}

// The colours the preview shows on screen once they are `wanted`, or after as
// long as reading the picture and repainting may take.
Colours PreviewShown(const QWidget& preview, const std::function<bool(const Colours&)>& wanted)
{
    Colours shown;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll first finishes queued background work, so that a worker's decode can reach
            // the preview, and then grabs what is on screen.
            wl::FinishBackgroundWorkForTesting();
            shown = CountColours(wltest::ShownOnScreen(preview));
            return wanted(shown);
        },
        2000);
    // qWaitFor gives up after 2000 ms and its result is ignored. The last counts are returned
    // either way, so a caller's checks fail with the colours actually seen.
    return shown;
}

} // namespace

TEST_F(SetupDialogsTest, SaveHandsBackTheWordsAndOnlyAChosenPicture)
{
    auto main = StartInEditMode();
    auto before = main->CClassA[3]->Pic;
    // Only the words change here. The leading spaces and trailing CR must come back exactly, and
    // the cell keeps the same picture object it had.
    EditCell(*main, 3, [](WindowSetupPicture& d) {
        EXPECT_EQ(d.EditFieldSpeech()->Text(), "Add Text Here");
        d.EditFieldSpeech()->Text("  I want a drink\r");
        d.PushButtonSave()->Push();
    });
    EXPECT_EQ(main->CClassA[3]->SpeakText, "  I want a drink\r");
    EXPECT_EQ(main->CClassA[3]->Pic, before);
    EXPECT_EQ(StoredText("Pictures", 3), "  I want a drink\r");

    // The file chooser answers with this path. Change Picture then loads the 40 × 20 picture into
    // the dialog's Pics, and Save hands it to cell 4 and to the store.
    files->answers = {WritePicture("juice.png", 40, 20)};
    EditCell(*main, 4, [](WindowSetupPicture& d) {
        d.PushButtonChangePicture()->Push();
        ASSERT_NE(d.Pics, nullptr);
        EXPECT_EQ(d.Pics->Width(), 40);
        d.PushButtonSave()->Push();
    });
    ASSERT_NE(main->CClassA[4]->Pic, nullptr);
    EXPECT_EQ(main->CClassA[4]->Pic->Width(), 40);
    auto stored = wl::Picture::FromData(StoredPicBytes(4));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Width(), 40);
    // The first chooser shown was given the "Image/All" filter, and nothing was told to the user.
    EXPECT_EQ(files->setups.at(0).nameFilter, wl::OpenFileNameFilter("Image/All"));
    EXPECT_TRUE(messages->texts.empty());
}

// The words the user did not edit go back as they were stored; in words the
// user edits, what the user did not touch keeps its characters and line breaks.
TEST_F(SetupDialogsTest, WordsComeBackAsTheyWereExceptWhereTheUserTyped)
{
    auto main = StartInEditMode();
    const struct {
        const char* name;
        std::string stored;
        const char* typed; // at the end of the words, after moving there; null: nothing
        std::string handedBack;
    } cases[] = {
        {"CR LF", "a\r\nb", nullptr, "a\r\nb"},
        {"LF", "a\nb", nullptr, "a\nb"},
        {"CR", "a\rb", nullptr, "a\rb"},
        {"mixed breaks", "a\nb\r\nc\rd\r\n", nullptr, "a\nb\r\nc\rd\r\n"},
        {"no-break space and line separator", "x\u00a0y\u2028z", nullptr, "x\u00a0y\u2028z"},
        {"typed after CR LF words", "a\r\nb\u00a0c", "!", "a\r\nb\u00a0c!"},
        {"a line typed into CR LF words", "a\r\nb", "\nnew", "a\r\nb\r\nnew"},
        {"a line typed into LF words", "a\nb", "\nnew", "a\nb\nnew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The words are set on the cell directly, so each case starts from its own stored text
        // even though every case reuses cell 6.
        main->CClassA[6]->SpeakText = c.stored;
        EditCell(*main, 6, [&](WindowSetupPicture& d) {
            if (c.typed) {
                auto* area = qobject_cast<QTextEdit*>(d.EditFieldSpeech()->widget());
                ASSERT_NE(area, nullptr);
                area->setFocus();
                area->moveCursor(QTextCursor::End);
                // A '\n' in typed is sent as the Return key and every other character as typed
                // text. Return becomes CR LF in CR LF words and LF in LF words.
                for (const char* k = c.typed; *k; ++k) {
                    if (*k == '\n')
                        QTest::keyClick(area, Qt::Key_Return);
                    else
                        QTest::keyClicks(area, QString(QLatin1Char(*k)));
                }
            }
            d.PushButtonSave()->Push();
        });
        EXPECT_EQ(main->CClassA[6]->SpeakText, c.handedBack);
        EXPECT_EQ(StoredText("Pictures", 6), c.handedBack);
    }
}

TEST_F(SetupDialogsTest, CancelAndTheCloseBoxWriteNothingBack)
{
    auto main = StartInEditMode();
    const std::string storedBefore = StoredPicBytes(5);
    files->answers = {WritePicture("other.png", 10, 10)};
    // First run: picture and words are both changed, then Cancel. Second run: the words are
    // changed and the close box is used. Neither may write anything back.
    EditCell(*main, 5, [](WindowSetupPicture& d) {
        d.PushButtonChangePicture()->Push();
        d.EditFieldSpeech()->Text("changed");
        d.PushButtonCancel()->Push();
    });
    EditCell(*main, 5, [](WindowSetupPicture& d) {
        d.EditFieldSpeech()->Text("changed");
        d.Close();
    });
    EXPECT_EQ(main->CClassA[5]->SpeakText, "Add Text Here");
    EXPECT_EQ(StoredText("Pictures", 5), "Add Text Here");
    // The stored picture bytes must match what was read before either run, byte for byte.
    EXPECT_EQ(StoredPicBytes(5), storedBefore);
}

TEST_F(SetupDialogsTest, AFileThatIsNoPictureIsNamedToTheUser)
{
    auto main = StartInEditMode();
    // The .JPG name is only a name. The file holds plain text, so the picture cannot be read
    // whatever the extension claims.
    const std::string notAPicture = (fs::path(m_preferences.path().toStdString()) / "notes.JPG").string();
    std::ofstream(notAPicture) << "just words";
    files->answers = {notAPicture};
    EditCell(*main, 6, [](WindowSetupPicture& d) {
        d.PushButtonChangePicture()->Push();
        // A file that cannot be read leaves Pics empty. Save still closes the dialog.
        EXPECT_EQ(d.Pics, nullptr);
        d.PushButtonSave()->Push();
    });
    // Exactly one message is shown, and it names the file.
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_NE(messages->texts[0].find("notes.JPG"), std::string::npos);
    EXPECT_NE(messages->texts[0].find("could not be read as a picture"), std::string::npos);
    EXPECT_EQ(main->CClassA[6]->Pic, nullptr);
}

// The preview is read from the screen: the dialog must have it repainted, not
// only the window around it.
TEST_F(SetupDialogsTest, ThePreviewShowsTheChosenPictureOrNothing)
{
    // With every cell green, a green preview shows the cell's own picture and blue shows the
    // chosen file. Each case uses a new cell, starting at 1.
    MakeGreenStore();
    auto main = StartInEditMode();
    const std::string notAPicture = TempPath("notes.png");
    std::ofstream(notAPicture) << "just words";
    const struct {
        const char* name;
        std::string file;
        bool blue;
    } cases[] = {
        {"no picture", notAPicture, false},
        {"a blue JPEG", WritePicture("blue.jpg", 600, 400, "JPEG"), true},
        {"a blue photo, PNG", WritePhoto("photo.png", "PNG"), true},
        {"a blue photo, JPEG", WritePhoto("photo.jpg", "JPEG"), true},
    };
    int cell = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files->answers = {c.file};
        // A delay of 1 ms makes the step run from a timer, so the events the dialog posts are
        // delivered while it waits.
        EditCell(*main, cell++, [&](WindowSetupPicture& d) {
            const QWidget& preview = *d.CanvasSetup()->widget();
            // Becoming active repaints the whole dialog: only later repaints
            // are the dialog's own.
            ASSERT_TRUE(QTest::qWaitForWindowActive(d.frameWidget()));
            ASSERT_GT(PreviewShown(preview, [](const Colours& s) { return s.green > 0; }).green, 0)
                << "the cell's picture is shown first";
            d.PushButtonChangePicture()->Push();
            // The wait ends when no green is left and blue is present exactly when the case
            // expects it.
            const Colours shown =
                PreviewShown(preview, [&](const Colours& s) { return s.green == 0 && (s.blue > 0) == c.blue; });
            EXPECT_EQ(shown.green, 0);
            if (c.blue)
                EXPECT_GT(shown.blue, 250 * 166 * 9 / 10) << "each is drawn at least 250 x 166";
            else
                EXPECT_EQ(shown.blue, 0);
            d.PushButtonCancel()->Push();
        }, 1);
    }
}

// A photo is proved whole by its decode on a worker: when that fails, the user
// is told, the preview empties and Save hands back no picture.
TEST_F(SetupDialogsTest, APhotoWhoseDataIsBrokenIsNamedAndLeavesThePreviewEmpty)
{
    // Each cell starts green, so a preview that empties after the failed decode shows neither
    // green nor blue.
    MakeGreenStore();
    auto main = StartInEditMode();
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"PNG data broken", WritePhoto("broken.png", "PNG", Damage::Data)},
        {"JPEG cut short", WritePhoto("cut.jpg", "JPEG", Damage::CutShort)},
    };
    int cell = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are cleared per case, so each case must itself produce exactly one.
        messages->texts.clear();
        files->answers = {c.file};
        EditCell(*main, cell, [&](WindowSetupPicture& d) {
            const QWidget& preview = *d.CanvasSetup()->widget();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d.frameWidget()));
            d.PushButtonChangePicture()->Push();
            // The message is awaited first. It arrives only after the worker's decode has failed
            // and that result has been delivered.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                wl::FinishBackgroundWorkForTesting();
                return !messages->texts.empty();
            }));
            // Then the preview must have lost the cell's green picture without showing any of the
            // broken photo's blue.
            const Colours shown = PreviewShown(preview, [](const Colours& s) { return s.green == 0; });
            EXPECT_EQ(shown.green, 0);
            EXPECT_EQ(shown.blue, 0);
            EXPECT_EQ(d.Pics, nullptr);
            // Save with no readable picture still closes the dialog and hands back none.
            d.PushButtonSave()->Push();
        }, 1);
        ASSERT_EQ(messages->texts.size(), 1u);
        EXPECT_NE(messages->texts[0].find("could not be read as a picture"), std::string::npos);
        EXPECT_EQ(main->CClassA[cell]->Pic, nullptr);
        ++cell;
    }
}

// Save pressed while the chosen photo is still being decoded waits for the
// answer: the picture when it proves readable, none when it does not.
TEST_F(SetupDialogsTest, SaveBeforeTheDecodeEndsHandsBackWhatTheFileProves)
{
    auto main = StartInEditMode();
    const struct {
        const char* name;
        std::string file;
        bool readable;
    } cases[] = {
        {"PNG", WritePhoto("photo.png", "PNG"), true},
        {"JPEG", WritePhoto("photo.jpg", "JPEG"), true},
        {"PNG data broken", WritePhoto("broken.png", "PNG", Damage::Data), false},
    };
    int cell = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files->answers = {c.file};
        EditCell(*main, cell, [&](WindowSetupPicture& d) {
            // Every worker is kept busy a moment, so that the decode is still
            // waiting when Save is pressed.
            for (int i = 0; i < 8; ++i)
                wl::RunInBackground([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
            d.PushButtonChangePicture()->Push();
            d.PushButtonSave()->Push();
        });
        const auto& handedBack = main->CClassA[cell]->Pic;
        auto stored = wl::Picture::FromData(StoredPicBytes(cell));
        if (c.readable) {
            ASSERT_NE(handedBack, nullptr);
            // A readable photo comes back at its full 1600 × 1200 size.
            EXPECT_EQ(handedBack->Width(), 1600);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->Height(), 1200);
            // Scaled to 16 × 12, every one of the 192 pixels must count as blue.
            EXPECT_EQ(CountColours(stored->decodedImage().scaled(16, 12)).blue, 16 * 12);
        } else {
            EXPECT_EQ(handedBack, nullptr);
            EXPECT_EQ(stored, nullptr);
        }
        ++cell;
    }
    // The outstanding work is drained and its events delivered after every dialog has gone. Any
    // late report would land in messages->texts then.
    wl::FinishBackgroundWorkForTesting();
    wltest::ProcessEvents();
    EXPECT_TRUE(messages->texts.empty()) << "a dialog that is gone tells nothing";
}

// With every worker busy, the chosen photo's reading and its encoding for the
// store are queued behind them: Save, and the board's save after it, do that
// work themselves rather than wait for the queue.
TEST_F(SetupDialogsTest, SaveWithEveryWorkerBusyDoesNotWaitForTheQueue)
{
    auto main = StartInEditMode();
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"PNG", WritePhoto("photo.png", "PNG")},
        {"JPEG", WritePhoto("photo.jpg", "JPEG")},
    };
    int cell = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files->answers = {c.file};
        auto released = std::make_shared<std::atomic<bool>>(false);
        EditCell(*main, cell, [&](WindowSetupPicture& d) {
            // Blocks every worker until released is set, or for at most 10 s. The reading and
            // encoding of the chosen photo are queued behind these jobs.
            wltest::OccupyEveryWorker(released, std::chrono::seconds(10));
            d.PushButtonChangePicture()->Push();
            d.PushButtonSave()->Push();
        });
        // released is still false only if the save finished without any worker's help.
        EXPECT_FALSE(*released) << "the save waited until the workers were let go";
        *released = true;
        wl::FinishBackgroundWorkForTesting();
        auto stored = wl::Picture::FromData(StoredPicBytes(cell));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Width(), 1600);
        // The stored photo must be whole: full width, and blue throughout when scaled to 16 × 12.
        EXPECT_EQ(CountColours(stored->decodedImage().scaled(16, 12)).blue, 16 * 12);
        ++cell;
    }
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(SetupDialogsTest, ACancelledSecondChoiceKeepsTheFirstPicture)
{
    auto main = StartInEditMode();
    // The second answer is an empty string, which the test uses as a cancelled chooser. The first
    // picture, 30 × 60, must stay in the dialog.
    files->answers = {WritePicture("first.jpg", 30, 60, "JPEG"), ""};
    EditCell(*main, 7, [](WindowSetupPicture& d) {
        d.PushButtonChangePicture()->Push();
        d.PushButtonChangePicture()->Push();
        ASSERT_NE(d.Pics, nullptr);
        EXPECT_EQ(d.Pics->Height(), 60);
        d.PushButtonSave()->Push();
    });
    ASSERT_NE(main->CClassA[7]->Pic, nullptr);
    EXPECT_EQ(main->CClassA[7]->Pic->Height(), 60);
}

TEST(PreviewPlacementTest, KeepsTheAspectAndCentres)
{
    struct Case {
        int width, height;
        PreviewRect expected;
    };
    // Each expected value is {x, y, width, height} in a 250 × 250 box. Worked example: 500 × 200
    // scales by 0.5 to 250 × 100, centred at y = (250 − 100) / 2 = 75. 100 × 40 is scaled up to
    // the same 250 × 100. A zero side gives an empty rectangle.
    for (const Case& c : {Case{500, 200, {0, 75, 250, 100}}, Case{200, 500, {75, 0, 100, 250}},
                          Case{100, 40, {0, 75, 250, 100}}, Case{50, 50, {0, 0, 250, 250}},
                          Case{0, 50, {0, 0, 0, 0}}, Case{50, 0, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PreviewPlacement(250, 250, c.width, c.height), c.expected);
    }
}

TEST_F(SetupDialogsTest, TabSetupShowsTheCaptionsAndSavesNamesExactly)
{
    auto main = StartInEditMode();
    // Panel captions count from 0 while the dialog's fields count from 1. Caption 1 therefore
    // shows as StaticTextN(2) and EditFieldN(2).
    main->TabPanelMain()->Caption(1, "Shown only");
    // The names test that text is saved exactly: spaces at both ends, quotes, an empty name, and
    // text that would break naively built SQL.
    const std::string names[] = {" Food ", "Mum's \"things\"", "", "x'); drop table Tabs; --"};
    wltest::RunLater([&] {
        auto tabs = global::WindowSetupTabs();
        EXPECT_EQ(tabs->StaticTextN(2)->Text(), "Shown only");
        EXPECT_EQ(tabs->EditFieldN(2)->Text(), "Shown only");
        EXPECT_EQ(tabs->EditFieldN(11)->Text(), "Tab 11");
        for (int i = 0; i < 4; ++i)
            tabs->EditFieldN(i + 1)->Text(names[i]);
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
    });
    main->PushButtonEditTabs()->Push();
    EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupTabs"), nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StoredText("Tabs", i + 1), names[i]);
        // Names typed into fields 1 to 4 land in store rows 1 to 4 and in panel captions 0 to 3.
        // Tab 5 keeps its stored name.
        EXPECT_EQ(main->TabPanelMain()->Caption(i), names[i]);
    }
    EXPECT_EQ(StoredText("Tabs", 5), "Tab 5");

    // Cancel writes nothing, and the captions come back from the store.
    main->TabPanelMain()->Caption(5, "Not stored");
    wltest::RunLater([] {
        auto tabs = global::WindowSetupTabs();
        tabs->EditFieldN(6)->Text("Typed");
        tabs->ControlAs<wl::PushButton>("PushButtonClearCancel")->Push();
    });
    main->PushButtonEditTabs()->Push();
    EXPECT_EQ(StoredText("Tabs", 6), "Tab 6");
    EXPECT_EQ(main->TabPanelMain()->Caption(5), "Tab 6");
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(SetupDialogsTest, TabNamesThatCannotBeSavedStayInTheDialogAndTheUserIsTold)
{
    auto main = StartInEditMode();
    // Another connection holds the store's write lock.
    auto other = OpenStore();
    // This update leaves the other connection in an open transaction holding the write lock. The
    // later Rollback and Close release it.
    other->SQLExecute("update Pictures set Text = Text where ID = 1");
    bool stillOpen = false;
    wltest::RunLater([&] {
        auto tabs = global::WindowSetupTabs();
        tabs->EditFieldN(1)->Text("Drinks");
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
        // A save that failed must leave the dialog open with the typed name still in its field.
        // Cancel then closes it.
        stillOpen = wl::Window::_GetImplicitWindow("WindowSetupTabs") != nullptr;
        EXPECT_EQ(tabs->EditFieldN(1)->Text(), "Drinks");
        tabs->ControlAs<wl::PushButton>("PushButtonClearCancel")->Push();
    });
    main->PushButtonEditTabs()->Push();
    other->Rollback();
    other->Close();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_NE(messages->texts[0].find("could not be saved"), std::string::npos);
    EXPECT_EQ(StoredText("Tabs", 1), "Tab 1");

    // Save without a change writes nothing, not even a missing row; a new
    // name for that tab goes in as its row.
    ChangeStore("delete from Tabs where ID = 9");
    messages->texts.clear();
    wltest::RunLater([] { global::WindowSetupTabs()->ControlAs<wl::PushButton>("PushButtonSave")->Push(); });
    main->PushButtonEditTabs()->Push();
    // An absent row is expected to be reported by StoredText as "<missing>".
    EXPECT_EQ(StoredText("Tabs", 9), "<missing>");
    EXPECT_EQ(StoredText("Tabs", 8), "Tab 8");
    wltest::RunLater([] {
        auto tabs = global::WindowSetupTabs();
        // Naming tab 9 must insert its row, and the panel's caption 8 then shows it.
        tabs->EditFieldN(9)->Text("Outdoors");
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
    });
    main->PushButtonEditTabs()->Push();
    EXPECT_EQ(StoredText("Tabs", 9), "Outdoors");
    EXPECT_EQ(main->TabPanelMain()->Caption(8), "Outdoors");
}

TEST_F(SetupDialogsTest, TwoSwitchesRestoreEverythingButTheItemText)
{
    auto main = Start();
    auto& app = *global::App();
    auto item = global::MenuEditMode();
    // Before the first switch the item text carries an ampersand. After two switches it reads
    // "Edit Mode" without one; this is the one thing that does not return to how it was.
    EXPECT_EQ(item->Text(), "&Edit Mode");

    app._MenuEditMode_Action();
    EXPECT_TRUE(app.EditMode);
    EXPECT_EQ(item->Text(), "User Mode");
    EXPECT_EQ(main->StaticTextUserMode()->Text(), "Edit Mode");
    // In edit mode only the Edit Tabs button is shown; Speak, Stop and Clear are hidden. The
    // second switch reverses each of these.
    EXPECT_TRUE(main->PushButtonEditTabs()->Visible());
    EXPECT_FALSE(main->PushButtonSpeak()->Visible());
    EXPECT_FALSE(main->PushButtonStop()->Visible());
    EXPECT_FALSE(main->PushButtonClear()->Visible());

    app._MenuEditMode_Action();
    EXPECT_FALSE(app.EditMode);
    EXPECT_EQ(item->Text(), "Edit Mode");
    EXPECT_EQ(main->StaticTextUserMode()->Text(), "User Mode");
    EXPECT_FALSE(main->PushButtonEditTabs()->Visible());
    EXPECT_TRUE(main->PushButtonSpeak()->Visible());
    EXPECT_TRUE(main->PushButtonStop()->Visible());
    EXPECT_TRUE(main->PushButtonClear()->Visible());
}

TEST_F(SetupDialogsTest, LeavingEditModeClosesThePictureSetupDialog)
{
    auto main = StartInEditMode();
    bool closedByTheSwitch = false;
    wltest::RunLater([&] {
        // The switch runs while the dialog is open and must close it. The cell's words stay at
        // their default, since nothing was saved.
        global::App()->_MenuEditMode_Action();
        closedByTheSwitch = wl::Window::_GetImplicitWindow("WindowSetupPicture") == nullptr;
    });
    main->CClassA[1]->press(0, 0);
    EXPECT_TRUE(closedByTheSwitch);
    EXPECT_EQ(main->CClassA[1]->SpeakText, "Add Text Here");
    // With no dialog live, the switch builds none.
    global::App()->_MenuEditMode_Action();
    global::App()->_MenuEditMode_Action();
    EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupPicture"), nullptr);
}

TEST_F(SetupDialogsTest, ACellIsAButtonNamedByItsWordsThatAssistiveTechnologyCanPress)
{
    auto main = StartInEditMode();
    auto* cell = QAccessible::queryAccessibleInterface(main->CClassA[2]->widget());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Button);
    // The accessible name is the cell's words and must follow them after a save.
    EXPECT_EQ(cell->text(QAccessible::Name), "Add Text Here");
    ASSERT_NE(cell->actionInterface(), nullptr);
    ASSERT_TRUE(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    bool dialogShown = false;
    wltest::RunLater([&] {
        auto dialog = global::WindowSetupPicture();
        dialogShown = true;
        dialog->EditFieldSpeech()->Text("Pressed by voice");
        dialog->PushButtonSave()->Push();
    }, 50); // after the queued press has opened the dialog
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    for (int i = 0; i < 3 && !dialogShown; ++i)
        wltest::ProcessEvents();
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(main->CClassA[2]->SpeakText, "Pressed by voice");
    EXPECT_EQ(cell->text(QAccessible::Name), "Pressed by voice");
    EXPECT_EQ(StoredText("Pictures", 2), "Pressed by voice");
}

TEST_F(SetupDialogsTest, BothDialogsAreAnnouncedAsDialogsUnderTheirTitles)
{
    auto main = StartInEditMode();
    struct Seen {
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
    };
    auto announced = [](const wl::Window& window) {
        // The role and title are read from the frame widget's accessible interface. A missing
        // interface gives NoRole and an empty name, which the checks then reject.
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.frameWidget());
        return frame ? Seen{frame->role(), frame->text(QAccessible::Name)} : Seen{};
    };
    Seen picture, tabs;
    wltest::RunLater([&] {
        auto dialog = global::WindowSetupPicture();
        picture = announced(*dialog);
        dialog->PushButtonCancel()->Push();
    });
    // Pressing a cell opens the picture dialog; the step records it and cancels. Edit Tabs opens
    // the tab dialog, which its step records and closes with its clear/cancel button.
    main->CClassA[1]->press(0, 0);
    wltest::RunLater([&] {
        auto dialog = global::WindowSetupTabs();
        tabs = announced(*dialog);
        dialog->ControlAs<wl::PushButton>("PushButtonClearCancel")->Push();
    });
    main->PushButtonEditTabs()->Push();
    EXPECT_EQ(picture.role, QAccessible::Dialog);
    EXPECT_EQ(picture.name, "Setup Picture");
    EXPECT_EQ(tabs.role, QAccessible::Dialog);
    EXPECT_EQ(tabs.name, "Tab Setup");
}
