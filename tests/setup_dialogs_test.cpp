// Editing the board: the picture setup dialog reached from a cell in edit
// mode, the tab setup dialog from Edit Tabs, the open-file dialog's filter,
// and the edit mode switch.

#include "app/app.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"

#include <QAccessible>
#include <QWidget>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <filesystem>
#include <fstream>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

class SetupDialogsTest : public wltest::BoardTest {
protected:
    wl::Ref<WindowMain> StartInEditMode()
    {
        auto main = Start();
        global::App()->_MenuEditMode_Action();
        return main;
    }

    // Presses cell n, and while the picture setup dialog is shown runs `inDialog`.
    void EditCell(WindowMain& main, int n, std::function<void(WindowSetupPicture&)> inDialog)
    {
        bool ran = false;
        wltest::RunLater([&] {
            auto dialog = wl::Window::_GetImplicitWindow("WindowSetupPicture");
            ASSERT_NE(dialog, nullptr);
            ran = true;
            inDialog(static_cast<WindowSetupPicture&>(*dialog));
        });
        main.CClassA[n]->press(3, 3);
        EXPECT_TRUE(ran);
        EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupPicture"), nullptr);
    }

    std::string WritePicture(const char* name, int width, int height, const char* format = "PNG")
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const std::string path = (fs::path(m_preferences.path().toStdString()) / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
};

} // namespace

TEST_F(SetupDialogsTest, SaveHandsBackTheWordsAndOnlyAChosenPicture)
{
    auto main = StartInEditMode();
    auto before = main->CClassA[3]->Pic;
    EditCell(*main, 3, [](WindowSetupPicture& d) {
        EXPECT_EQ(d.EditFieldSpeech()->Text(), "Add Text Here");
        d.EditFieldSpeech()->Text("  I want a drink\r");
        d.PushButtonSave()->Push();
    });
    EXPECT_EQ(main->CClassA[3]->SpeakText, "  I want a drink\r");
    EXPECT_EQ(main->CClassA[3]->Pic, before);
    EXPECT_EQ(StoredText("Pictures", 3), "  I want a drink\r");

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
    EXPECT_EQ(files->filters.at(0), wl::OpenFileNameFilter("Image/All"));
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
        main->CClassA[6]->SpeakText = c.stored;
        EditCell(*main, 6, [&](WindowSetupPicture& d) {
            if (c.typed) {
                auto* area = qobject_cast<QTextEdit*>(d.EditFieldSpeech()->widget());
                ASSERT_NE(area, nullptr);
                area->setFocus();
                area->moveCursor(QTextCursor::End);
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
    EXPECT_EQ(StoredPicBytes(5), storedBefore);
}

TEST_F(SetupDialogsTest, AFileThatIsNoPictureIsNamedToTheUser)
{
    auto main = StartInEditMode();
    const std::string notAPicture = (fs::path(m_preferences.path().toStdString()) / "notes.JPG").string();
    std::ofstream(notAPicture) << "just words";
    files->answers = {notAPicture};
    EditCell(*main, 6, [](WindowSetupPicture& d) {
        d.PushButtonChangePicture()->Push();
        EXPECT_EQ(d.Pics, nullptr);
        d.PushButtonSave()->Push();
    });
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_NE(messages->texts[0].find("notes.JPG"), std::string::npos);
    EXPECT_NE(messages->texts[0].find("could not be read as a picture"), std::string::npos);
    EXPECT_EQ(main->CClassA[6]->Pic, nullptr);
}

TEST_F(SetupDialogsTest, ACancelledSecondChoiceKeepsTheFirstPicture)
{
    auto main = StartInEditMode();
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
    for (const Case& c : {Case{500, 200, {0, 75, 250, 100}}, Case{200, 500, {75, 0, 100, 250}},
                          Case{100, 40, {0, 75, 250, 100}}, Case{50, 50, {0, 0, 250, 250}},
                          Case{0, 50, {0, 0, 0, 0}}, Case{50, 0, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PreviewPlacement(250, 250, c.width, c.height), c.expected);
    }
}

TEST_F(SetupDialogsTest, TheFileDialogOffersEveryExtensionInAnyCase)
{
    Start();
    const std::string filter = wl::OpenFileNameFilter("Image/All");
    const auto open = filter.find('('), close = filter.rfind(')');
    ASSERT_NE(open, std::string::npos);
    const QStringList patterns =
        QString::fromStdString(filter.substr(open + 1, close - open - 1)).split(' ', Qt::SkipEmptyParts);
    auto offered = [&](const char* name) {
        for (const QString& pattern : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    for (const char* name : {"PHOTO.JPG", "photo.Tiff", "cat.jpeg", "Old.PICT", "x.mac", "y.Dib", "z.gif"})
        EXPECT_TRUE(offered(name)) << name;
    EXPECT_FALSE(offered("notes.txt"));
}

TEST_F(SetupDialogsTest, TabSetupShowsTheCaptionsAndSavesNamesExactly)
{
    auto main = StartInEditMode();
    main->TabPanelMain()->Caption(1, "Shown only");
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
    other->SQLExecute("update Pictures set Text = Text where ID = 1");
    bool stillOpen = false;
    wltest::RunLater([&] {
        auto tabs = global::WindowSetupTabs();
        tabs->EditFieldN(1)->Text("Drinks");
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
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

    // A missing row is written back with the others.
    ChangeStore("delete from Tabs where ID = 9");
    wltest::RunLater([] { global::WindowSetupTabs()->ControlAs<wl::PushButton>("PushButtonSave")->Push(); });
    main->PushButtonEditTabs()->Push();
    EXPECT_EQ(StoredText("Tabs", 9), "Tab 9");
}

TEST_F(SetupDialogsTest, TwoSwitchesRestoreEverythingButTheItemText)
{
    auto main = Start();
    auto& app = *global::App();
    auto item = global::MenuEditMode();
    EXPECT_EQ(item->Text(), "&Edit Mode");

    app._MenuEditMode_Action();
    EXPECT_TRUE(app.EditMode);
    EXPECT_EQ(item->Text(), "User Mode");
    EXPECT_EQ(main->StaticTextUserMode()->Text(), "Edit Mode");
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
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.frameWidget());
        return frame ? Seen{frame->role(), frame->text(QAccessible::Name)} : Seen{};
    };
    Seen picture, tabs;
    wltest::RunLater([&] {
        auto dialog = global::WindowSetupPicture();
        picture = announced(*dialog);
        dialog->PushButtonCancel()->Push();
    });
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
