// The main window: its designed layout and cells, the open sequence, loading
// and saving the board, and what the user is told when the store fails.

#include "app/startup.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/store/database.h"
#include "platform/pictures/picture.h"
#include "support/board_fixture.h"
#include "support/files_and_pictures.h"

#include <QEvent>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

// Adds nothing: BoardTest supplies Start, the store path and the store helpers used below.
class WindowMainTest : public wltest::BoardTest {};

using wltest::Solid;

// Converts to RGB32 so comparisons ignore the stored format; a null picture gives a null image, so
// two empty cells compare equal.
QImage Pixels(const wl::Ref<wl::Picture>& picture)
{
    return picture ? picture->decodedImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

TEST_F(WindowMainTest, CellsLieOnTheirTabsAtTheirDesignedPlaces)
{
    auto main = Start();
    // At the designed size every control is back at its designed place.
    main->Width(835);
    main->Height(533);
    struct Case {
        int cell, tab, left, top;
    };
    // Cell 1 opens tab 1, cell 8 starts its second row at top 375, cell 14 ends it at left 700;
    // cell 15 opens tab 2 back at 18,257, and cell 154 ends tab 11.
    for (const Case& c : {Case{1, 1, 18, 257}, Case{8, 1, 18, 375}, Case{14, 1, 700, 375}, Case{15, 2, 18, 257},
                          Case{154, 11, 700, 375}}) {
        SCOPED_TRACE(c.cell);
        auto cell = main->CanvasClassN(c.cell);
        EXPECT_EQ(PlaceOfCell(c.cell).tab, c.tab);
        EXPECT_EQ(cell->Left(), c.left);
        EXPECT_EQ(cell->Top(), c.top);
        EXPECT_EQ(cell->Width(), 110);
        EXPECT_EQ(cell->Height(), 110);
    }

    auto panel = main->TabPanelMain();
    for (int tab = 1; tab <= kTabCount; ++tab) {
        // Value is zero-based, while tab and cell numbers start at 1.
        panel->Value(tab - 1);
        for (int n = 1; n <= kCellCount; ++n) {
            // Tab t holds 14 cells: tab 2 shows cells 15 to 28, and every other cell must be
            // hidden.
            const bool onTab = n >= 14 * (tab - 1) + 1 && n <= 14 * tab;
            ASSERT_EQ(main->CanvasClassN(n)->widget()->isVisibleTo(main->frameWidget()), onTab)
                << "tab " << tab << ", cell " << n;
        }
    }
}

TEST_F(WindowMainTest, CellArrayHoldsEachCellUnderItsNumber)
{
    auto main = Start();
    // Index 0 is unused and stays null, so cell n sits at index n.
    EXPECT_EQ(main->CClassA[0], nullptr);
    for (int n = 1; n <= kCellCount; ++n)
        ASSERT_EQ(main->CClassA[n], main->CanvasClassN(n)) << n;
    EXPECT_EQ(global::WindowMain(), main);
    EXPECT_EQ(main->SetupPic, nullptr);
    EXPECT_EQ(main->SetupText, "");
}

TEST_F(WindowMainTest, StartsInUserModeMaximisedWithTheStoredBoard)
{
    auto main = Start();
    EXPECT_FALSE(main->PushButtonEditTabs()->Visible());
    EXPECT_TRUE(main->PushButtonSpeak()->Visible());
    EXPECT_TRUE(main->PushButtonStop()->Visible());
    EXPECT_TRUE(main->PushButtonClear()->Visible());
    auto mode = main->StaticTextUserMode();
    EXPECT_EQ(mode->Text(), "User Mode");
    EXPECT_EQ(mode->widget()->palette().color(QPalette::WindowText), QColor(91, 32, 199));
    EXPECT_EQ(main->TabPanelMain()->Value(), 0);
    EXPECT_TRUE(main->IsMaximized());
    EXPECT_EQ(main->TabPanelMain()->Caption(10), "Tab 11");
    EXPECT_EQ(main->CClassA[77]->SpeakText, "Add Text Here");
    EXPECT_NE(main->CClassA[77]->Pic, nullptr);
    EXPECT_TRUE(messages->texts.empty());

    // Requests smaller than 600 by 440 are raised to that minimum, as the reads back show.
    main->Width(300);
    main->Height(200);
    EXPECT_EQ(main->Width(), 600);
    EXPECT_EQ(main->Height(), 440);
}

// Maximised at its opening, the board returns to its designed size when the
// user restores it, whatever sized the maximised window.
TEST_F(WindowMainTest, RestoredFromMaximisedTheBoardHasItsDesignedSize)
{
    auto main = Start();
    ASSERT_TRUE(main->IsMaximized());
    QWidget* frame = main->frameWidget();
    // Kept to check that restoring really shrinks the frame.
    const QSize maximised = frame->size();
    // Leaves the maximised state the way the desktop would, by window state rather than by the
    // program's own call.
    frame->setWindowState(Qt::WindowNoState);
    wltest::ProcessEvents();
    EXPECT_FALSE(main->IsMaximized());
    EXPECT_EQ(main->Width(), 835);
    EXPECT_EQ(main->Height(), 533);
    EXPECT_LT(frame->height(), maximised.height());

    // Maximising again through the program's call, then restoring, must end at the designed size
    // too.
    main->Maximize();
    wltest::ProcessEvents();
    EXPECT_TRUE(main->IsMaximized());
    frame->setWindowState(Qt::WindowNoState);
    wltest::ProcessEvents();
    EXPECT_EQ(main->Width(), 835) << "a second round trip ends at the designed size too";
    EXPECT_EQ(main->Height(), 533);
}

// The message that the store cannot be read comes over the board laid out
// for the maximised window, and painted so: as the board stays once the
// message is gone, not at its designed size in the window's corner.
TEST_F(WindowMainTest, MessageAtOpeningComesOverTheBoardLaidOutAndPainted)
{
    fs::create_directories(StorePath().parent_path());
    // A 4096-byte file of 'x' is no database, so opening the board shows a message during Start.
    std::ofstream(StorePath()) << std::string(4096, 'x');

    // A place and size as "left,top widthxheight".
    auto place = [](int left, int top, int width, int height) {
        return std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) + "x" +
               std::to_string(height);
    };
    struct Seen {
        bool maximised = false;
        std::string board, speak;
        QImage speakOnScreen;
    };
    // Instead of recording text, this presenter snapshots the window at the moment the message is
    // shown.
    struct Looking : wl::MessageBoxPresenter {
        std::function<Seen()> look;
        std::vector<Seen> seen;
        void Show(const std::string&) override { seen.push_back(look()); }
    };
    auto looking = std::make_shared<Looking>();
    // Runs inside Show, while the message is up; captured by reference, so it reads the window as
    // it is then.
    looking->look = [&] {
        auto main = global::WindowMain();
        auto speak = main->PushButtonSpeak();
        return Seen{main->IsMaximized(), place(0, 0, main->Width(), main->Height()),
                    place(speak->Left(), speak->Top(), speak->Width(), speak->Height()),
                    wltest::ShownOnScreen(*speak->widget())};
    };
    wl::SetMessageBoxPresenter(looking);

    Start();
    wltest::ProcessEvents();
    ASSERT_EQ(looking->seen.size(), 1u);
    const Seen under = looking->seen[0];
    const Seen after = looking->look();
    EXPECT_TRUE(under.maximised);
    // Not the designed 835 by 533: the board was already laid out for the maximised window.
    EXPECT_NE(under.board, place(0, 0, 835, 533));
    EXPECT_EQ(under.board, after.board);
    // The Speak button had already left its designed place, moved by the maximised layout.
    EXPECT_NE(under.speak, place(595, 51, 199, 39)) << "the Speak button is where the design has it";
    EXPECT_EQ(under.speak, after.speak);
    EXPECT_FALSE(under.speakOnScreen.isNull());
    // The screen under the message matches what it shows afterwards, so the moved button had been
    // painted before the message appeared.
    EXPECT_TRUE(under.speakOnScreen == after.speakOnScreen) << "the screen did not show the Speak button laid out";
}

TEST_F(WindowMainTest, StoreThatCannotBeReadLeavesTheDesignedBoardAndTellsOnce)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* reason;
    };
    // "missing folder" creates only the grandparent, so the store's own folder is absent; "a
    // folder" puts a directory at the store's path; the empty reason matches any message, since
    // find("") returns 0.
    const Case cases[] = {
        {"missing folder", [](const fs::path& store) { fs::create_directories(store.parent_path().parent_path()); },
         "does not exist"},
        {"not a database",
         [](const fs::path& store) {
             fs::create_directories(store.parent_path());
             std::ofstream(store) << std::string(4096, 'x');
         },
         "damaged"},
        {"a folder", [](const fs::path& store) { fs::create_directories(store); }, ""},
    };
    // Start runs startup once; after this close the loop's global::WindowMain calls give fresh
    // windows that meet the spoiled store on their own.
    Start()->Close();
    wltest::ProcessEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left before spoiling the store anew.
        fs::remove_all(StorePath().parent_path());
        c.spoil(StorePath());
        messages->texts.clear();
        // The window alone, as if the store had vanished after start-up.
        auto main = global::WindowMain();
        EXPECT_TRUE(main->IsMaximized());
        EXPECT_EQ(main->TabPanelMain()->Caption(0), "Tab 1");
        EXPECT_EQ(main->TabPanelMain()->Caption(10), "Tab 11");
        // The designed board: no picture in cell 1, no text in cell 154, and default captions.
        EXPECT_EQ(main->CClassA[1]->Pic, nullptr);
        EXPECT_EQ(main->CClassA[154]->SpeakText, "");
        ASSERT_EQ(messages->texts.size(), 1u);
        // The single message must name both the store's path and the case's reason.
        EXPECT_NE(messages->texts[0].find(StorePath().string()), std::string::npos) << messages->texts[0];
        EXPECT_NE(messages->texts[0].find(c.reason), std::string::npos) << messages->texts[0];

        // An edit made now is kept on screen, and nothing is written over
        // whatever is at the store's path.
        main->CClassA[3]->SpeakText = "hello";
        // Saving over an unreadable store adds a second message and writes nothing, while the edit
        // stays on screen.
        main->SavePrefs();
        EXPECT_EQ(messages->texts.size(), 2u);
        EXPECT_EQ(main->CClassA[3]->SpeakText, "hello");
        main->Close();
        wltest::ProcessEvents();
    }
}

TEST_F(WindowMainTest, MissingRowsLoadTheRestAndTellOnce)
{
    MakeStore();
    // Tab row 3 and picture row 20 go missing while picture row 11 gets new text, so loading must
    // skip the gaps and keep the rest.
    ChangeStore("delete from Tabs where ID = 3");
    ChangeStore("delete from Pictures where ID = 20");
    ChangeStore("update Pictures set Text = 'eleven' where ID = 11");

    auto main = Start();
    EXPECT_TRUE(main->IsMaximized());
    // The missing tab row falls back to its default caption.
    EXPECT_EQ(main->TabPanelMain()->Caption(2), "Tab 3");
    EXPECT_EQ(main->TabPanelMain()->Caption(3), "Tab 4");
    EXPECT_EQ(main->CClassA[11]->SpeakText, "eleven");
    EXPECT_EQ(main->CClassA[20]->SpeakText, "");
    // Both missing rows together produce one message.
    EXPECT_EQ(messages->texts.size(), 1u);

    // Saving brings the edited missing row back, and writes nothing else.
    main->CClassA[20]->SpeakText = "twenty";
    main->SavePrefs();
    EXPECT_EQ(StoredText("Pictures", 20), "twenty");
    // The untouched tab row 3 is not recreated by the save.
    EXPECT_EQ(StoredText("Tabs", 3), "<missing>");
}

TEST_F(WindowMainTest, WordsAndTabNamesComeBackExactly)
{
    // Quotes and SQL-like text, mixed carriage returns and newlines, non-Latin script and emoji,
    // an empty string and surrounding blanks.
    const std::string tricky[] = {
        "it's \"quoted\"; drop table Tabs; --",
        "line one\rline two\nline three",
        "Grüße, 你好, مرحبا, 🙂",
        "",
        "  blanks around  ",
    };
    MakeStore();
    {
        auto db = OpenStore();
        // Writes through field values rather than SQL literals, so the quotes reach the store
        // unchanged; tab IDs 1 to 5 match captions 0 to 4.
        for (int i = 0; i < 5; ++i) {
            auto rows = db->SQLSelect("select Text from Tabs where ID = " + std::to_string(i + 1));
            rows->Edit();
            rows->Field("Text")->StringValue(tricky[i]);
            rows->Update();
        }
        db->Commit();
        db->Close();
    }
    auto main = Start();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(main->TabPanelMain()->Caption(i), tricky[i]);
        main->CClassA[i + 1]->SpeakText = tricky[i];
    }
    main->SavePrefs();
    main->Close();
    wltest::ProcessEvents();

    // After closing, a new window loads from disk, so these checks see what the save wrote rather
    // than what is in memory.
    auto again = global::WindowMain();
    ASSERT_NE(again, main);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again->CClassA[i + 1]->SpeakText, tricky[i]);
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(WindowMainTest, SaveLeavesTheStoreAsRewritingEveryRowWould)
{
    MakeStore();
    // A picture that does not decode stays as it is while its cell is unchanged.
    ChangeStore("update Pictures set Pic = x'00010203' where ID = 9");
    auto main = Start();
    EXPECT_EQ(main->CClassA[9]->Pic, nullptr);

    // Cell 2 gets a new picture and text, cell 5 only new text; the other cells stay unchanged.
    main->CClassA[2]->Pic = Solid(30, 10, Qt::red);
    main->CClassA[2]->SpeakText = "red";
    main->CClassA[5]->SpeakText = "five";
    main->SavePrefs();
    EXPECT_TRUE(messages->texts.empty());

    auto db = OpenStore();
    // Every row must match the screen as if all rows had been rewritten, with row 9 the single
    // exception.
    for (int n = 1; n <= kCellCount; ++n) {
        auto rows = db->SQLSelect("select Pic, Text from Pictures where ID = " + std::to_string(n));
        ASSERT_TRUE(rows && !rows->EndOfFile()) << n;
        EXPECT_EQ(rows->Field("Text")->StringValue(), main->CClassA[n]->SpeakText) << n;
        if (n == 9) {
            // The unchanged cell keeps its original undecodable bytes instead of being overwritten
            // with no picture.
            EXPECT_EQ(rows->Field("Pic")->StringValue(), std::string("\x00\x01\x02\x03", 4));
            continue;
        }
        // Compares decoded pixels, since the stored encoding may differ byte for byte.
        EXPECT_EQ(Pixels(rows->Field("Pic")->PictureValue()), Pixels(main->CClassA[n]->Pic)) << n;
    }
}

TEST_F(WindowMainTest, FailedSaveKeepsTheOldBoardOnDiskAndTheNewOneOnScreen)
{
    MakeStore();
    auto main = Start();
    // Another connection holds the file's write lock.
    auto other = OpenStore();
    // The update changes nothing but opens a write transaction, which holds the lock until
    // Rollback below.
    other->SQLExecute("update Tabs set Text = Text where ID = 1");
    ASSERT_FALSE(other->Error());

    main->CClassA[4]->SpeakText = "changed";
    main->SavePrefs();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_NE(messages->texts[0].find("could not be saved"), std::string::npos) << messages->texts[0];
    EXPECT_EQ(main->CClassA[4]->SpeakText, "changed");
    other->Rollback();
    other->Close();
    // With the lock released, the disk still holds the text from before the failed save.
    EXPECT_EQ(StoredText("Pictures", 4), "Add Text Here");

    // Once the file is free again, the next save writes the change.
    main->CClassA[6]->SpeakText = "six";
    main->SavePrefs();
    EXPECT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(StoredText("Pictures", 4), "changed");
    EXPECT_EQ(StoredText("Pictures", 6), "six");
}

TEST_F(WindowMainTest, ResizeToTheSameSizeStillRedrawsTheWindow)
{
    auto main = Start();
    wltest::ProcessEvents();
    // Counts paint events reaching cell 1 without consuming them, since the filter returns false.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    main->CanvasClassN(1)->widget()->installEventFilter(&counter);
    // Setting the width to its own value and calling the resize handler directly must still lead
    // to a repaint.
    main->Width(main->Width());
    main->Event_Resized();
    // Several passes, since repaints can be queued only after the layout pass ends.
    for (int i = 0; i < 5; ++i)
        wltest::ProcessEvents();
    EXPECT_GT(counter.paints, 0);
}

TEST_F(WindowMainTest, OpenHandlerLoadsAndMaximisesBeforeTheFirstLayoutPass)
{
    MakeStore();
    // Startup with a do-nothing entry, so this test builds the main window itself.
    wl::RunStartup([] { return 0; });
    // Records what the window looked like at the end of its Open handler.
    struct ObservedMain : WindowMain {
        bool maximisedInHandler = false, loadedInHandler = false;
        int cellWidthInHandler = 0;
        void Open() override
        {
            WindowMain::Open();
            maximisedInHandler = IsMaximized() && Visible();
            loadedInHandler = CClassA[1] && CClassA[1]->SpeakText == "Add Text Here";
            cellWidthInHandler = CanvasClassN(1)->Width();
        }
    };
    auto main = std::make_shared<ObservedMain>();
    main->Constructor();
    EXPECT_TRUE(main->maximisedInHandler);
    EXPECT_TRUE(main->loadedInHandler);
    // The maximised size is laid out only once the handler has returned.
    EXPECT_EQ(main->cellWidthInHandler, 110);
    // Afterwards cells scale by the width as a whole percentage of 835: at width 1670 that is 200
    // %, so 220; at 1280 it is 153 %, so 168.
    EXPECT_EQ(main->CanvasClassN(1)->Width(), 110 * (main->Width() * 100 / 835) / 100);
}
