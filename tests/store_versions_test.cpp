// The board beside another program that holds the store, replaces it or
// moves its rows. The board is one version of the store: a cell never shows
// one version's picture with another's words. A store held by another
// program is read by itself once it is let go, without the window stalling
// meanwhile; a change the store refused is written later, or asked about at
// quit; and what the user is told names what happened.

#include "board/board_messages.h"
#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "support/board_fixture.h"
#include "support/fault_vfs.h"
#include "support/files_and_pictures.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QWidget>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace wordlark;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Another program holding the store for a while, from a thread of its own, so
// that the board's thread may wait on it meanwhile.
class HeldElsewhere {
public:
    HeldElsewhere(const std::filesystem::path& store, std::string begin, std::chrono::milliseconds holdFor)
    {
        m_thread = std::thread([this, store, begin = std::move(begin), holdFor] {
            std::unique_lock lock(m_mutex);
            {
                wltest::StoreHold hold(store, begin.c_str());
                m_taken = true;
                m_changed.notify_all();
                m_changed.wait_for(lock, holdFor, [this] { return m_letGo; });
            }
            m_released = Clock::now();
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_taken; });
    }
    ~HeldElsewhere()
    {
        {
            std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // When the other program let go; nothing while it holds the store.
    std::optional<Clock::time_point> Released()
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false;
    bool m_letGo = false;
    std::optional<Clock::time_point> m_released;
    std::thread m_thread;
};

// Runs the event loop until `done` or `deadline`; returns the longest the
// loop went without coming back, which is the longest the window did not
// answer.
std::chrono::milliseconds LongestStallUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    std::chrono::milliseconds longest{0};
    while (!done() && Clock::now() < end) {
        const auto before = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
        std::this_thread::sleep_for(5ms);
    }
    return longest;
}

std::string Path(const std::filesystem::path& store) { return "\u201c" + store.string() + "\u201d"; }

class StoreVersionsTest : public wltest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        wltest::FaultVfs::Install();
        MakeStore();
    }
    void TearDown() override
    {
        wltest::FaultVfs::Disarm();
        wltest::FaultVfs::ReadOnly(false);
        wl::FinishBackgroundWorkForTesting();
        BoardTest::TearDown();
    }

    // Tab names and words of the store's own, unlike the designed ones.
    void GiveTheBoardItsOwnWords()
    {
        ChangeStore("update Tabs set Text = 'T' || ID");
        ChangeStore("update Pictures set Text = 'word ' || ID");
    }
};

// ---- a store busy at opening -----------------------------------------------------------

struct BusyAtOpening {
    const char* name;
    std::chrono::milliseconds holdFor;
    // Taken before the start, or once the first tab is shown and the others
    // are still to be read.
    bool beforeStart;
};

class BusyAtOpeningTest : public StoreVersionsTest, public ::testing::WithParamInterface<BusyAtOpening> {};

TEST_P(BusyAtOpeningTest, TheBoardAppearsByItselfOnceTheStoreIsLetGoAndTheWindowKeepsAnswering)
{
    const BusyAtOpening& c = GetParam();
    GiveTheBoardItsOwnWords();
    std::unique_ptr<HeldElsewhere> held;
    auto release = std::make_shared<std::atomic<bool>>(false);
    if (c.beforeStart) {
        held = std::make_unique<HeldElsewhere>(StorePath(), "BEGIN EXCLUSIVE", c.holdFor);
    } else {
        // The other tabs' read waits for a worker until the hold is taken.
        wltest::OccupyEveryWorker(release);
    }
    const auto started = Clock::now();
    auto main = Start(false);
    const auto startTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (!c.beforeStart) {
        ASSERT_EQ(main->TabPanelMain()->Caption(10), "T11");
        held = std::make_unique<HeldElsewhere>(StorePath(), "BEGIN EXCLUSIVE", c.holdFor);
        *release = true;
    }

    auto shown = [&] {
        return main->TabPanelMain()->Caption(10) == "T11" && main->CClassA[kCellCount]->SpeakText == "word 154";
    };
    const auto longest = LongestStallUntil(shown, c.holdFor + 20s);
    ASSERT_TRUE(shown()) << "the board as stored never appeared";
    ASSERT_TRUE(held->Released());
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *held->Released());

    // The old board waited a second a row: the whole hold, or minutes.
    EXPECT_LT(startTook, 4s);
    EXPECT_LT(longest, 3s) << "the window did not answer for that long";
    EXPECT_LT(after, 4s) << "the board appeared that long after the store was let go";
    for (int n = 1; n <= kCellCount; ++n)
        ASSERT_EQ(main->CClassA[n]->SpeakText, "word " + std::to_string(n));
    // A backup reading the store for a moment needs no word.
    if (c.holdFor < 5s)
        EXPECT_TRUE(messages->texts.empty()) << messages->texts.front();
    else
        EXPECT_EQ(messages->texts, std::vector<std::string>{BoardWaitsForTheStore()});
}

INSTANTIATE_TEST_SUITE_P(
    StoreHeld, BusyAtOpeningTest,
    ::testing::Values(BusyAtOpening{"for3sBeforeTheStart", 3s, true}, BusyAtOpening{"for30sBeforeTheStart", 30s, true},
                      BusyAtOpening{"for3sWhileTheCellsLoad", 3s, false},
                      BusyAtOpening{"for30sWhileTheCellsLoad", 30s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- changes the store refused -----------------------------------------------------------

struct Refusal {
    const char* name;
    // Starts the refusal just before the save; what it returns ends it.
    std::function<std::shared_ptr<void>(const std::filesystem::path& store)> during;
    // Quit right after the save, or let the program run idle this long.
    bool thenQuit;
    std::chrono::milliseconds idle;
    // The change reaches the store; otherwise the user is asked at quit.
    bool saved;
};

std::shared_ptr<void> HeldFor(const std::filesystem::path& store, std::chrono::milliseconds holdFor)
{
    return std::make_shared<HeldElsewhere>(store, "BEGIN IMMEDIATE", holdFor);
}

std::shared_ptr<void> ReadOnlyUntilQuit(const std::filesystem::path&)
{
    wltest::FaultVfs::ReadOnly(true);
    // The kept connection was opened writable before: a store that cannot be
    // written is one opened so.
    StoreChangesOf().Reset();
    return nullptr;
}

TEST_F(StoreVersionsTest, AChangeTheStoreRefusedIsWrittenLaterOrAskedAboutAtQuit)
{
    const Refusal cases[] = {
        {"busy 4 s during a save, then quit", [](const auto& s) { return HeldFor(s, 4s); }, true, 0ms, true},
        {"read-only during a save, then quit", ReadOnlyUntilQuit, true, 0ms, false},
        {"busy 4 s during a save, then 10 s idle", [](const auto& s) { return HeldFor(s, 4s); }, false, 10s, true},
        {"busy 8 s during a save, then 10 s idle", [](const auto& s) { return HeldFor(s, 8s); }, false, 10s, true},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Finalise();
        std::filesystem::remove(StorePath());
        MakeStore();
        messages->texts.clear();
        auto main = Start();
        main->CClassA[3]->SpeakText = "mine";
        {
            auto refusal = c.during(StorePath());
            main->SavePrefs();
            if (c.thenQuit)
                main->WriteWaitingChangesBeforeQuit();
            else
                LongestStallUntil([] { return false; }, c.idle);
        }
        wltest::FaultVfs::ReadOnly(false);
        const std::string stored = StoredText("Pictures", 3);
        EXPECT_EQ(stored == "mine", c.saved) << stored;
        if (stored != "mine") {
            ASSERT_FALSE(messages->texts.empty());
            EXPECT_EQ(messages->texts.back(),
                      "Your change is still not saved to " + Path(StorePath()) +
                          ".\n\nNot saved, because the file or its folder cannot be written:\n"
                          "\u2022 the cell in row 1, column 3 of the tab \u201cTab 1\u201d\n\n"
                          "If you quit now, this change is lost. Try again, or quit without saving it.");
        }
    }
}

// At quit, Try Again writes what the file now takes.
TEST_F(StoreVersionsTest, TryAgainAtQuitWritesTheChangeOnceTheStoreTakesIt)
{
    auto main = Start();
    main->CClassA[16]->SpeakText = "sixteen";
    wltest::FaultVfs::ReadOnly(true);
    StoreChangesOf().Reset();
    main->SavePrefs();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0],
              "Your change could not be saved to " + Path(StorePath()) +
                  ".\n\nNot saved, because the file or its folder cannot be written:\n"
                  "\u2022 the cell in row 1, column 2 of the tab \u201cTab 2\u201d\n\n"
                  "The board keeps this change, and Wordlark saves it by itself as soon as the file can be "
                  "written. Should it still not be saved when you quit, Wordlark asks you then.");
    // Asked at quit, the user mends the folder's permissions, then answers
    // Try Again.
    class MendsThenTriesAgain : public wltest::RecordingMessageBox {
    public:
        int Choose(const std::string& text, const std::vector<std::string>& choices) override
        {
            texts.push_back(text);
            EXPECT_EQ(choices, (std::vector<std::string>{"Try Again", "Quit Without Saving"}));
            wltest::FaultVfs::ReadOnly(false);
            return 0;
        }
    };
    auto asked = std::make_shared<MendsThenTriesAgain>();
    wl::SetMessageBoxPresenter(asked);
    main->WriteWaitingChangesBeforeQuit();
    ASSERT_EQ(asked->texts.size(), 1u);
    EXPECT_EQ(asked->texts[0], "Your change is still not saved to " + Path(StorePath()) +
                                   ".\n\nNot saved, because the file or its folder cannot be written:\n"
                                   "\u2022 the cell in row 1, column 2 of the tab \u201cTab 2\u201d\n\n"
                                   "If you quit now, this change is lost. Try again, or quit without saving it.");
    EXPECT_EQ(StoredText("Pictures", 16), "sixteen");
}

// ---- one version ------------------------------------------------------------------------

// A photo-sized picture, left in its row by a select, of one colour of its
// own under grain.
std::string TintedPhoto(QColor tint)
{
    QImage image(700, 500, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(random.bounded(16)) - 8;
            auto channel = [&](int value) { return std::clamp(value + noise, 0, 255); };
            line[x] = qRgb(channel(tint.red()), channel(tint.green()), channel(tint.blue()));
        }
    }
    return wltest::PngOf(image, 100);
}

// The rows given photos of their own: tabs 5 and 6's first three.
constexpr int kFirstTinted = 57, kLastTinted = 73;
constexpr int kTints = 2 * (kLastTinted - kFirstTinted + 1);

// Each row's own colour; another board's rows have others.
QColor TintOf(int row, bool otherBoard)
{
    const int index = row - kFirstTinted + (otherBoard ? kTints / 2 : 0);
    return QColor::fromHsv(index * 360 / kTints, 230, 230);
}

struct OneVersionChange {
    const char* name;
    // The rows whose cells are looked at.
    std::vector<int> rows;
    std::function<void()> change;
};

class OneVersionTest : public StoreVersionsTest {
public:
    void WritePhotos(const std::filesystem::path& store, bool otherBoard, const std::vector<int>& rows) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        for (int row : rows) {
            const std::string png = TintedPhoto(TintOf(row, otherBoard));
            const std::string words = (otherBoard ? "other " : "word ") + std::to_string(row);
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "update Pictures set Pic = ?, Text = ? where ID = ?", -1, &statement, nullptr),
                      SQLITE_OK);
            sqlite3_bind_blob64(statement, 1, png.data(), png.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, words.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(statement, 3, row);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }

    // The words that go with what cell n shows: the row whose colour it
    // shows; "" for a cell that shows nothing.
    static std::optional<std::string> WordsOfWhatIsShown(WindowMain& main, int n)
    {
        if (!main.CClassA[n]->Pic)
            return std::string();
        const QImage shown = wltest::ShownOnScreen(*main.CClassA[n]->widget());
        // The grain averaged out around the centre.
        int red = 0, green = 0, blue = 0, count = 0;
        for (int y = shown.height() / 2 - 4; y <= shown.height() / 2 + 4; ++y)
            for (int x = shown.width() / 2 - 4; x <= shown.width() / 2 + 4; ++x, ++count) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red();
                green += c.green();
                blue += c.blue();
            }
        if (!count)
            return std::nullopt;
        for (bool other : {false, true})
            for (int row = kFirstTinted; row <= kLastTinted; ++row) {
                const QColor tint = TintOf(row, other);
                if (std::abs(tint.red() - red / count) + std::abs(tint.green() - green / count) +
                        std::abs(tint.blue() - blue / count) <
                    25)
                    return (other ? "other " : "word ") + std::to_string(row);
            }
        return std::nullopt;
    }
};

TEST_F(OneVersionTest, EveryCellSaysTheWordsOfTheRowItsPictureCameFrom)
{
    const std::vector<int> tab5 = {57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70};
    const OneVersionChange changes[] = {
        {"file replaced by another board", tab5,
         [&] {
             const auto copy = std::filesystem::path(TempPath("other.rsd"));
             std::filesystem::remove(copy);
             std::filesystem::copy_file(StorePath(), copy);
             WritePhotos(copy, true, tab5);
             std::filesystem::rename(copy, StorePath());
         }},
        {"two rows' IDs swapped", {71, 72},
         [&] {
             EXPECT_TRUE(OtherProcessRuns("begin; update Pictures set ID = -1 where ID = 71; "
                                               "update Pictures set ID = 71 where ID = 72; "
                                               "update Pictures set ID = 72 where ID = -1; commit;"));
         }},
        {"a row moved to another ID", {73},
         [&] {
             EXPECT_TRUE(OtherProcessRuns("update Pictures set ID = 500 where ID = 73"));
         }},
    };
    for (const auto& change : changes) {
        for (const bool tabShown : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (tabShown ? ", tab shown" : ", tab not yet shown"));
            Finalise();
            std::filesystem::remove(StorePath());
            MakeStore();
            messages->texts.clear();
            std::vector<int> rows = tab5;
            rows.insert(rows.end(), {71, 72, 73});
            WritePhotos(StorePath(), false, rows);
            auto main = Start();
            // Within the offscreen screen, whose grab shows nothing beyond it.
            main->Width(560);
            main->Height(400);
            const int tab = PlaceOfCell(change.rows.front()).tab;
            auto drawnAsTheyAre = [&] {
                for (int n : change.rows) {
                    const auto words = WordsOfWhatIsShown(*main, n);
                    if (!words || *words != main->CClassA[n]->SpeakText)
                        return false;
                }
                return true;
            };
            if (tabShown) {
                main->TabPanelMain()->Value(tab - 1);
                LongestStallUntil(drawnAsTheyAre, 30s);
                ASSERT_TRUE(drawnAsTheyAre());
            }
            change.change();
            // Shown, or drawn larger than before: the pictures are read from
            // the store again. The deadline only guards against a hang: the
            // sanitizers' builds on a loaded machine take seconds for it.
            main->TabPanelMain()->Value(tab - 1);
            main->Width(780);
            main->Height(580);
            LongestStallUntil(
                [&] {
                    wl::FinishBackgroundWorkForTesting();
                    return drawnAsTheyAre() && main->CClassA[change.rows.front()]->SpeakText != "word " +
                                                   std::to_string(change.rows.front());
                },
                30s);
            for (int n : change.rows) {
                SCOPED_TRACE("cell " + std::to_string(n));
                const auto words = WordsOfWhatIsShown(*main, n);
                ASSERT_TRUE(words) << "the cell shows no row's picture";
                EXPECT_EQ(*words, main->CClassA[n]->SpeakText);
                EXPECT_EQ(main->CClassA[n]->SpeakText, StoredText("Pictures", n) == "<missing>" ? ""
                                                                                                 : StoredText("Pictures", n));
            }
            Finalise();
            wl::FinishBackgroundWorkForTesting();
        }
    }
}

// ---- what the user is told ------------------------------------------------------------

TEST_F(StoreVersionsTest, ASaveToAStoreThatIsGoneSaysSoAndNothingUntrue)
{
    auto main = Start();
    std::filesystem::remove(StorePath());
    main->CClassA[1]->SpeakText = "one";
    main->SavePrefs();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0],
              "Your change could not be saved to " + Path(StorePath()) +
                  ".\n\nNot saved, because the file does not exist:\n"
                  "\u2022 the cell in row 1, column 1 of the tab \u201cTab 1\u201d\n\n"
                  "The board keeps this change, and Wordlark saves it by itself as soon as the file can be "
                  "written. Should it still not be saved when you quit, Wordlark asks you then.");
}

// Tab names that cannot be read are told as what went wrong, not as missing,
// and the cells are read all the same.
TEST_F(StoreVersionsTest, TabNamesThatCannotBeReadAreToldWhyAndTheCellsStillShow)
{
    ChangeStore("update Pictures set Text = 'word ' || ID");
    ChangeStore("alter table Tabs rename column Text to Name");
    auto main = Start();
    EXPECT_EQ(main->CClassA[kCellCount]->SpeakText, "word 154");
    EXPECT_EQ(main->TabPanelMain()->Caption(0), "Tab 1");
    EXPECT_EQ(messages->texts,
              std::vector<std::string>{
                  "Part of your board could not be read from " + Path(StorePath()) +
                  ":\n\u2022 the tab names: the file does not hold a complete board (no such column: Text), so the "
                  "tabs keep the names they showed.\n\nYour file has not been changed."});
}

TEST_F(StoreVersionsTest, ADamagedRowIsToldOnceAndNotTriedAgainAtEverySave)
{
    auto main = Start();
    main->CClassA[2]->SpeakText = "two";
    // The row's update fails as a damaged page makes it fail.
    wltest::FaultVfs::FailChange(1, SQLITE_CORRUPT, false);
    main->SavePrefs();
    wltest::FaultVfs::Disarm();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0],
              "Your change could not be saved to " + Path(StorePath()) +
                  ".\n\nNot saved, because their place in the file is damaged:\n"
                  "\u2022 the cell in row 1, column 2 of the tab \u201cTab 1\u201d\n\n"
                  "No change can be saved there. The board shows these changes until Wordlark ends; a backup of the "
                  "file, put back, can mend it.");
    main->CClassA[9]->SpeakText = "nine";
    main->SavePrefs();
    EXPECT_EQ(messages->texts.size(), 1u) << messages->texts.back();
    EXPECT_EQ(StoredText("Pictures", 9), "nine");
}

} // namespace
