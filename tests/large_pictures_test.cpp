// A board of large pictures: their data stays in the store until their cells
// are drawn, they draw in their own colours, and they are written back only
// when changed, never over another copy's write. Whatever another program
// does with the store, only damaged data leaves a cell empty, and the user is
// told of it once.

#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"
#include "support/board_fixture.h"
#include "support/wait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QWidget>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace wordlark;

namespace {

enum class Shown { LeftRedRightBlue, LeftGreenRightYellow, Nothing, Other };

// Noise over two halves, so that PNG cannot squeeze it much.
QImage NoisyHalves(int width, int height, QRgb left, QRgb right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb base = x < width / 2 ? left : right;
            const int noise = static_cast<int>(random.bounded(40)) - 20;
            auto channel = [&](int value) { return std::clamp(value + noise, 0, 255); };
            line[x] = qRgb(channel(qRed(base)), channel(qGreen(base)), channel(qBlue(base)));
        }
    }
    return image;
}

// Larger than what a select reads with its row. Stored uncompressed, so that
// any two are of one length, and only their bytes tell them apart.
std::string LargePhotoPng(QRgb left, QRgb right)
{
    std::string png = wltest::PngOf(NoisyHalves(700, 500, left, right), 100);
    EXPECT_GT(png.size(), 300u * 1024);
    return png;
}

Shown WhatIsShown(const QImage& drawn)
{
    auto classify = [](QColor c) {
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
            return 'r';
        if (c.blue() > 150 && c.red() < 80 && c.green() < 80)
            return 'b';
        if (c.green() > 150 && c.red() < 80 && c.blue() < 80)
            return 'g';
        if (c.red() > 150 && c.green() > 150 && c.blue() < 80)
            return 'y';
        return '?';
    };
    const int y = drawn.height() / 2;
    const char left = classify(drawn.pixelColor(drawn.width() / 4, y));
    const char right = classify(drawn.pixelColor(drawn.width() * 3 / 4, y));
    if (left == 'r' && right == 'b')
        return Shown::LeftRedRightBlue;
    if (left == 'g' && right == 'y')
        return Shown::LeftGreenRightYellow;
    if (left == '?' && right == '?' && drawn.pixelColor(drawn.width() / 4, y) == drawn.pixelColor(drawn.width() * 3 / 4, y))
        return Shown::Nothing;
    return Shown::Other;
}

class LargePictureBoardTest : public wltest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        MakeStore();
    }
    void TearDown() override
    {
        Settle();
        BoardTest::TearDown();
    }

    static void Settle()
    {
        wl::FinishBackgroundWorkForTesting();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Cell n as the user sees it: its tab shown, the cell painted, and
    // painted again once its picture's copy is made.
    static QImage Drawn(WindowMain& main, int n)
    {
        main.FinishLoading();
        main.TabPanelMain()->Value(PlaceOfCell(n).tab - 1);
        QWidget* cell = main.CClassA[n]->widget();
        // The window's first layout pass may still be waiting.
        Settle();
        cell->grab();
        Settle();
        return cell->grab().toImage();
    }

    // Cell n as the screen shows it once it shows `wanted`, or after as long
    // as a busy store, a decode and the repaints they ask for may take. Only
    // the event loop paints it: a cell that is never asked to paint again
    // keeps what it showed.
    static Shown ShownOnScreenWhen(WindowMain& main, int n, Shown wanted)
    {
        main.TabPanelMain()->Value(PlaceOfCell(n).tab - 1);
        const QWidget& cell = *main.CClassA[n]->widget();
        Shown shown = Shown::Other;
        wltest::WaitUntil([&] {
            Settle();
            shown = WhatIsShown(wltest::ShownOnScreen(cell));
            return shown == wanted;
        });
        return shown;
    }

    // Breaks the chain of the store's pages that hold `bytes`, past their
    // start, as a failing disk or a bad copy does: SQLite then reports them
    // damaged when they are read whole.
    void DamageThePagesHolding(const std::string& bytes) const
    {
        std::fstream file(StorePath(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GT(all.size(), 100u);
        std::size_t pageSize = static_cast<unsigned char>(all[16]) << 8 | static_cast<unsigned char>(all[17]);
        if (pageSize == 1)
            pageSize = 65536;
        for (std::size_t from = bytes.size() / 2; from + 64 < bytes.size(); from += 1000) {
            const std::size_t at = all.find(bytes.substr(from, 64));
            if (at == std::string::npos)
                continue;
            // An overflow page begins with the number of the next one.
            file.seekp(static_cast<std::streamoff>(at - at % pageSize));
            file.write("\xff\xff\xff\xff", 4);
            return;
        }
        FAIL() << "the bytes were not found in the store";
    }

    // Makes the store anew, in the journal mode a new store has.
    void RemakeStore()
    {
        for (const char* end : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(StorePath().string() + end);
        MakeStore();
    }
};

// Counts the paints of a control.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& counted) : m_counted(counted) { m_counted.installEventFilter(this); }
    ~PaintCounter() override { m_counted.removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }

private:
    QWidget& m_counted;
};

} // namespace

// An unchanged picture is never encoded again nor written: its stored bytes
// stay exact through saves of other cells, and pictures not yet drawn stay
// readable after this copy's own writes.
TEST_F(LargePictureBoardTest, UnchangedLargePicturesKeepTheirStoredBytesThroughSavesOfOtherCells)
{
    const std::string onTab1 = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    const std::string onTab2 = LargePhotoPng(qRgb(10, 220, 10), qRgb(220, 220, 10));
    WritePicBytes(2, onTab1);
    WritePicBytes(20, onTab2);
    auto main = Start();
    EXPECT_EQ(WhatIsShown(Drawn(*main, 2)), Shown::LeftRedRightBlue);

    main->CClassA[5]->SpeakText = "changed words";
    main->SavePrefs();
    main->CClassA[6]->Pic = wl::Picture::FromData(wltest::PngOf(NoisyHalves(64, 48, qRgb(220, 10, 10), qRgb(10, 10, 220))));
    main->SavePrefs();

    EXPECT_EQ(StoredText("Pictures", 5), "changed words");
    EXPECT_EQ(StoredPicBytes(2), onTab1);
    EXPECT_EQ(StoredPicBytes(20), onTab2);
    EXPECT_EQ(main->CClassA[2]->Pic->Encode("public.png", -1), onTab1);
    EXPECT_EQ(WhatIsShown(Drawn(*main, 20)), Shown::LeftGreenRightYellow)
        << "this copy's own writes did not touch row 20";
    EXPECT_TRUE(messages->texts.empty());

    // A picture left in its row is that row's as it was selected: once the
    // row holds another, the old picture never passes it off as its own.
    const auto before = main->CClassA[20]->Pic;
    main->CClassA[20]->Pic = wl::Picture::FromData(onTab1);
    main->SavePrefs();
    EXPECT_EQ(StoredPicBytes(20), onTab1);
    EXPECT_EQ(before->Encode("public.png", -1), "");
}

// Data whose header is sound but whose rest is not becomes an empty cell
// when the cell is drawn, and the board goes on.
TEST_F(LargePictureBoardTest, DamagedLargePictureDrawsAsAnEmptyCell)
{
    const std::string sound = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    std::string overwritten = sound;
    for (std::size_t i = sound.size() / 3; i < sound.size() / 3 + 4000; ++i)
        overwritten[i] = '\x5A';
    const std::size_t idat = sound.find("IDAT");
    std::string imageDataGarbled = sound;
    for (std::size_t i = idat + 4; i < idat + 200; ++i)
        imageDataGarbled[i] = static_cast<char>(i * 7);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"image data overwritten in the middle", overwritten},
        {"start of the image data garbled", imageDataGarbled},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"header alone, then zeros", sound.substr(0, 100) + std::string(400 * 1024, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePicBytes(3, c.bytes);
        WritePicBytes(4, sound);
        auto main = Start();
        EXPECT_EQ(WhatIsShown(Drawn(*main, 3)), Shown::Nothing);
        EXPECT_EQ(WhatIsShown(Drawn(*main, 4)), Shown::LeftRedRightBlue);
        main->CClassA[5]->SpeakText = "saved";
        main->SavePrefs();
        EXPECT_EQ(StoredPicBytes(3), c.bytes) << "the damaged data is left as it was";
        wordlark::Finalise();
        Settle();
    }
}

// Another program wrote a row after this board read it, before its cell was
// drawn: the board is read again and the cell shows the row as it now
// stands, with the words it now holds; this copy's next save
// leaves that row alone and tells the user the board was changed elsewhere.
TEST_F(LargePictureBoardTest, RowWrittenByAnotherProgramBeforeItsCellIsDrawnIsDrawnAsItNowStands)
{
    const std::string ours = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    const std::string theirs = LargePhotoPng(qRgb(10, 220, 10), qRgb(220, 220, 10));
    WritePicBytes(20, ours);
    auto main = Start();
    WritePicBytes(20, theirs);

    EXPECT_EQ(ShownOnScreenWhen(*main, 20, Shown::LeftGreenRightYellow), Shown::LeftGreenRightYellow);
    EXPECT_EQ(main->CClassA[20]->Pic->Encode("public.png", -1), theirs);

    main->CClassA[5]->SpeakText = "ours";
    main->SavePrefs();
    EXPECT_EQ(StoredText("Pictures", 5), "ours");
    EXPECT_EQ(StoredPicBytes(20), theirs);
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts.back().rfind("Your board was changed by another program", 0), 0u) << messages->texts.back();
    EXPECT_EQ(ShownOnScreenWhen(*main, 20, Shown::LeftGreenRightYellow), Shown::LeftGreenRightYellow);
}

// Shrunk to a cell, every kind of large PNG keeps its colours: palette and
// low-depth pictures are decoded whole first.
TEST_F(LargePictureBoardTest, LargePicturesOfEveryPngKindDrawInTheirColours)
{
    QImage halves(2000, 1000, QImage::Format_RGB32);
    halves.fill(qRgb(230, 0, 0));
    for (int y = 0; y < halves.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(halves.scanLine(y)) + 1000, 1000, qRgb(0, 0, 230));
    const QList<QRgb> palette{qRgb(230, 0, 0), qRgb(0, 0, 230)};
    const struct {
        const char* name;
        QImage image;
        int colourType;
    } cases[] = {
        {"palette of 1 bit", halves.convertToFormat(QImage::Format_Mono, palette, Qt::ThresholdDither), 3},
        {"palette of 8 bits", halves.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither), 3},
        {"true colour", halves, 2},
        {"true colour with alpha", halves.convertToFormat(QImage::Format_ARGB32), 6},
        {"photo-like, left in the store", NoisyHalves(1200, 900, qRgb(220, 10, 10), qRgb(10, 10, 220)), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = wltest::PngOf(c.image);
        ASSERT_EQ(static_cast<unsigned char>(png[25]), c.colourType);
        WritePicBytes(1, png);
        auto main = Start();
        EXPECT_EQ(WhatIsShown(Drawn(*main, 1)), Shown::LeftRedRightBlue);
        wordlark::Finalise();
        Settle();
    }
}

// A first tab of photos is shown before the rest of the board is read; an
// edit of the board reads the rest first, so nothing of it is lost.
TEST_F(LargePictureBoardTest, FirstTabOfPhotosIsShownBeforeTheOtherTabsAreRead)
{
    WritePicBytes(1, wltest::PngOf(NoisyHalves(1200, 900, qRgb(220, 10, 10), qRgb(10, 10, 220))));
    ChangeStore("update Pictures set Text = 'last' where ID = 154");
    {
        auto main = Start(false);
        EXPECT_EQ(main->CClassA[154]->SpeakText, "") << "read after the first paint";
        QElapsedTimer waited;
        waited.start();
        while (main->CClassA[154]->SpeakText.empty() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(main->CClassA[154]->SpeakText, "last");
        wordlark::Finalise();
    }
    {
        auto main = Start();
        main->CClassA[1]->SpeakText = "edited at once";
        main->SavePrefs();
        EXPECT_EQ(main->CClassA[154]->SpeakText, "last");
        EXPECT_EQ(StoredText("Pictures", 154), "last");
        EXPECT_EQ(StoredText("Pictures", 1), "edited at once");
        EXPECT_TRUE(messages->texts.empty());
    }
}

// Whatever another program did with the store meanwhile, a picture that is not
// damaged is drawn: after a read that found the store busy, the cell asks again
// a moment later; a row another program wrote is drawn as it now stands, even
// when it holds a picture of another size.
TEST_F(LargePictureBoardTest, PicturesAreDrawnAfterAnotherProgramUsedTheStore)
{
    const std::string ours = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    const std::string theirsFile = TempPath("theirs.png");
    std::ofstream(theirsFile, std::ios::binary)
        << wltest::PngOf(NoisyHalves(900, 600, qRgb(10, 220, 10), qRgb(220, 220, 10)), 100);
    const std::string writeTheirs = "update Pictures set Pic = readfile('" + theirsFile + "') where ID = 20";
    const struct {
        const char* name;
        std::function<void(WindowMain&)> meanwhile;
        Shown shown;
    } cases[] = {
        {"the store held longer than a read waits, then let go",
         [this](WindowMain& main) {
             // As another program's long write does: no one else can read it meanwhile.
             wltest::StoreHold hold(StorePath(), "BEGIN EXCLUSIVE");
             // The cell asks for its picture, and the read comes back busy.
             main.TabPanelMain()->Value(PlaceOfCell(20).tab - 1);
             Settle();
             wl::FinishBackgroundWorkForTesting();
         },
         Shown::LeftRedRightBlue},
        {"another row written",
         [this](WindowMain&) { EXPECT_TRUE(OtherProcessRuns("update Pictures set Text = 'theirs' where ID = 1")); },
         Shown::LeftRedRightBlue},
        {"this row written, with a picture of another size",
         [&](WindowMain&) { EXPECT_TRUE(OtherProcessRuns(writeTheirs)); }, Shown::LeftGreenRightYellow},
        {"this row written in WAL mode",
         [&](WindowMain&) { EXPECT_TRUE(OtherProcessRuns("PRAGMA journal_mode=WAL; " + writeTheirs)); },
         Shown::LeftGreenRightYellow},
        {"this row deleted while its cell is shown, then written again",
         [&](WindowMain& main) {
             EXPECT_TRUE(OtherProcessRuns("delete from Pictures where ID = 20"));
             EXPECT_EQ(ShownOnScreenWhen(main, 20, Shown::Nothing), Shown::Nothing);
             // The board, read again, has taken the row's going in.
             EXPECT_TRUE(wltest::WaitUntil([&] {
                 Settle();
                 return !main.CClassA[20]->Pic;
             }));
             Settle();
             // A picture that is not there asks for no paint, which would
             // only look for it again.
             PaintCounter paints(*main.CClassA[20]->widget());
             Settle();
             Settle();
             EXPECT_EQ(paints.count, 0);
             EXPECT_TRUE(OtherProcessRuns("insert into Pictures (ID, Pic, Text) values (20, readfile('" + theirsFile +
                                          "'), 'theirs')"));
             main.TabPanelMain()->Value(0);
             Settle();
         },
         Shown::LeftGreenRightYellow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePicBytes(1, ours);
        WritePicBytes(20, ours);
        auto main = Start();
        main->FinishLoading();
        EXPECT_EQ(ShownOnScreenWhen(*main, 1, Shown::LeftRedRightBlue), Shown::LeftRedRightBlue);
        c.meanwhile(*main);
        EXPECT_EQ(ShownOnScreenWhen(*main, 20, c.shown), c.shown);
        wordlark::Finalise();
        Settle();
        RemakeStore();
    }
}

// Data that proves damaged as its cell is drawn leaves the cell empty, and the
// layer tells of it once for each such picture, however often it is drawn.
TEST_F(LargePictureBoardTest, DamagedPictureDataLeavesItsCellEmptyAndIsToldOfOnce)
{
    const std::string sound = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    const std::string other = LargePhotoPng(qRgb(10, 220, 10), qRgb(220, 220, 10));
    const struct {
        const char* name;
        std::string stored;
        bool pagesDamagedOnceRead;
    } cases[] = {
        {"pixels that cannot be decoded", wltest::WithUnreadablePixels(other), false},
        {"the store's pages damaged after the board was read", other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePicBytes(20, c.stored);
        WritePicBytes(21, sound);
        auto main = Start();
        main->FinishLoading();
        if (c.pagesDamagedOnceRead)
            DamageThePagesHolding(c.stored);
        int told = 0;
        wl::SetDamagedPictureHandler([&told] { ++told; });
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(ShownOnScreenWhen(*main, 20, Shown::Nothing), Shown::Nothing);
            EXPECT_EQ(ShownOnScreenWhen(*main, 21, Shown::LeftRedRightBlue), Shown::LeftRedRightBlue);
            EXPECT_EQ(WhatIsShown(Drawn(*main, 20)), Shown::Nothing);
            main->TabPanelMain()->Value(0);
            Settle();
        }
        EXPECT_EQ(told, 1);
        wl::SetDamagedPictureHandler(nullptr);
        wordlark::Finalise();
        Settle();
        RemakeStore();
    }
}

// Damaged pictures found together are told in one message that names their
// cells; one found later is told then, and none twice.
TEST_F(LargePictureBoardTest, TheBoardNamesTheCellsOfDamagedPicturesOnce)
{
    const std::string damaged = wltest::WithUnreadablePixels(LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220)));
    WritePicBytes(20, damaged);
    WritePicBytes(21, damaged);
    WritePicBytes(35, damaged);
    auto main = Start();
    auto toldOf = [&](std::size_t count) {
        return wltest::WaitUntil([&] {
            Settle();
            return messages->texts.size() >= count;
        });
    };
    EXPECT_EQ(ShownOnScreenWhen(*main, 20, Shown::Nothing), Shown::Nothing);
    EXPECT_EQ(ShownOnScreenWhen(*main, 21, Shown::Nothing), Shown::Nothing);
    ASSERT_TRUE(toldOf(1));
    EXPECT_EQ(messages->texts[0], "Pictures on your board are damaged and cannot be shown:\n"
                                  "\u2022 the cell in row 1, column 6 of the tab \u201cTab 2\u201d\n"
                                  "\u2022 the cell in row 1, column 7 of the tab \u201cTab 2\u201d\n\n"
                                  "Their cells stay empty. Choose their pictures again in edit mode to replace them.");
    EXPECT_EQ(ShownOnScreenWhen(*main, 35, Shown::Nothing), Shown::Nothing);
    ASSERT_TRUE(toldOf(2));
    EXPECT_EQ(messages->texts[1], "A picture on your board is damaged and cannot be shown:\n"
                                  "\u2022 the cell in row 1, column 7 of the tab \u201cTab 3\u201d\n\n"
                                  "Its cell stays empty. Choose its picture again in edit mode to replace it.");
    main->TabPanelMain()->Value(1);
    Settle();
    EXPECT_EQ(messages->texts.size(), 2u);
}

// A photo chosen from a file and saved leaves its data in its row, as one
// read when the board opens does: only drawn copies stay in memory, and it is
// read back from the row as saved, whether the row was updated or written
// again. A save the store undoes leaves the picture holding its data: a cell
// whose own write was refused, and one whose write went through in a save
// that another cell's refusal undid whole.
TEST_F(LargePictureBoardTest, SavedLargePictureLeavesItsDataInItsRowUnlessTheSaveIsUndone)
{
    const QImage photo = NoisyHalves(700, 500, qRgb(220, 10, 10), qRgb(10, 10, 220));
    ASSERT_TRUE(photo.save(QString::fromStdString(TempPath("photo.jpg")), "JPEG", 95));
    ASSERT_TRUE(photo.save(QString::fromStdString(TempPath("photo.png")), "PNG"));
    // Refuses cell 8's write, made after cell 7's: its savepoint alone is
    // undone (ABORT), or the whole save with it (ROLLBACK).
    auto refusal = [](const char* how) {
        return std::string("create trigger refuse before update of Pic on Pictures when new.ID = 8 ") +
               "begin select raise(" + how + ", 'refused'); end";
    };
    const struct {
        const char* name;
        const char* file;
        std::string storeBefore;
        bool cell7Saved;
        bool cell8Saved;
    } cases[] = {
        {"a JPEG file", "photo.jpg", "", true, true},
        {"a PNG file", "photo.png", "", true, true},
        {"row 7 missing, written again", "photo.jpg", "delete from Pictures where ID = 7", true, true},
        {"cell 8's write refused alone", "photo.jpg", refusal("ABORT"), true, false},
        {"the whole save undone by cell 8's write", "photo.jpg", refusal("ROLLBACK"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemakeStore();
        if (!c.storeBefore.empty())
            ChangeStore(c.storeBefore);
        const std::string before = StoredPicBytes(7);
        auto main = Start();
        for (int n : {7, 8}) {
            main->CClassA[n]->Pic = wl::ReadPictureFileLater(TempPath(c.file), 110, 110, {});
            ASSERT_TRUE(main->CClassA[n]->Pic && main->CClassA[n]->Pic->WaitUntilRead());
        }
        main->SavePrefs();
        for (const auto& [n, saved] : {std::pair{7, c.cell7Saved}, std::pair{8, c.cell8Saved}}) {
            SCOPED_TRACE("cell " + std::to_string(n));
            const auto& pic = main->CClassA[n]->Pic;
            EXPECT_EQ(pic->_LeftInStore(), saved);
            const std::string png = pic->Encode("public.png", -1);
            EXPECT_GT(png.size(), 256u * 1024) << "large enough to be left in its row";
            EXPECT_EQ(StoredPicBytes(n) == png, saved);
            EXPECT_EQ(WhatIsShown(pic->decodedImage()), Shown::LeftRedRightBlue);
            EXPECT_EQ(WhatIsShown(Drawn(*main, n)), Shown::LeftRedRightBlue);
        }
        wordlark::Finalise();
        Settle();
    }
}

// The user-interface thread reads the tab names and the first tab's rows
// only, whatever the first tab holds; the rows of the other tabs, photos
// among them, are read on a worker.
TEST_F(LargePictureBoardTest, OnlyTheFirstTabIsReadOnTheInterfaceThread)
{
    const std::string photo = LargePhotoPng(qRgb(220, 10, 10), qRgb(10, 10, 220));
    const struct {
        const char* name;
        bool photoOnTab1;
    } cases[] = {
        {"shipped pictures on the first tab", false},
        {"a photo on the first tab", true},
    };
    const std::string cellSelect = "select ID, Pic, Text from Pictures where ID = ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemakeStore();
        for (int n : {15, 30, 154})
            WritePicBytes(n, photo);
        if (c.photoOnTab1)
            WritePicBytes(1, photo);
        ChangeStore("update Pictures set Text = 'last' where ID = 154");
        struct Seen {
            std::mutex mutex;
            std::vector<std::pair<std::thread::id, std::string>> selects;
        };
        auto seen = std::make_shared<Seen>();
        wl::SetSelectObserverForTesting([seen](const std::string& statement) {
            std::lock_guard lock(seen->mutex);
            seen->selects.emplace_back(std::this_thread::get_id(), statement);
        });
        auto main = Start();
        wl::SetSelectObserverForTesting(nullptr);
        std::string laterRowsReadHere;
        bool lastRowReadElsewhere = false;
        for (const auto& [thread, statement] : seen->selects) {
            if (statement.rfind(cellSelect, 0) != 0)
                continue;
            const int n = std::stoi(statement.substr(cellSelect.size()));
            if (thread != std::this_thread::get_id())
                lastRowReadElsewhere = lastRowReadElsewhere || n == kCellCount;
            else if (n > kCellsPerTab)
                laterRowsReadHere += " " + std::to_string(n);
        }
        EXPECT_EQ(laterRowsReadHere, "") << "rows of later tabs read on the user-interface thread";
        EXPECT_TRUE(lastRowReadElsewhere) << "the other tabs were read on a worker";
        EXPECT_EQ(main->CClassA[154]->SpeakText, "last") << "the whole board was read";
        wordlark::Finalise();
        Settle();
    }
}
