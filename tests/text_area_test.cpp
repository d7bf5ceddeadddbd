// The main window's text area: many lines, wrapped, plain text, the Tab key
// moving the focus, no length limit, Return a new line.

#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"
#include "support/board_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// Starts the board for every test and keeps its main window and speech text area; setup fails if
// either is missing.
class TextAreaTest : public wltest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        main = Start();
        ASSERT_TRUE(main);
        area = main->EditFieldSpeech();
        ASSERT_TRUE(area);
    }

    QTextEdit* Editor() const { return static_cast<QTextEdit*>(area->widget()); }

    // The area with the keyboard focus in the shown, active window.
    void Focus()
    {
        main->Show();
        QWidget* frame = main->frameWidget();
        frame->activateWindow();
        // Keyboard focus only lands in an active window, so the test waits for activation before
        // giving the editor focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        Editor()->setFocus();
        ASSERT_TRUE(Editor()->hasFocus());
    }

    wl::Ref<wordlark::WindowMain> main;
    wl::Ref<wl::TextArea> area;
};

} // namespace

TEST_F(TextAreaTest, TheTabKeyMovesTheFocusAndTypesNothing)
{
    Focus();
    QTest::keyClicks(Editor(), "hi");
    // Tab must leave the typed text unchanged and move the focus instead of inserting a tab
    // character.
    QTest::keyClick(Editor(), Qt::Key_Tab);
    EXPECT_EQ(area->Text(), "hi");
    EXPECT_FALSE(Editor()->hasFocus());
    // The focus goes on to another control of the window, not out of it.
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, Editor());
    EXPECT_EQ(next->window(), main->frameWidget());
}

TEST_F(TextAreaTest, ReturnStartsANewLineAndPressesNoButton)
{
    Focus();
    QTest::keyClicks(Editor(), "I want");
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), "water");
    // The area reports the line break made by Return as a carriage return.
    EXPECT_EQ(area->Text(), "I want\rwater");
    // Neither Speak nor Clear nor any other button was pressed.
    EXPECT_TRUE(speech->Calls().empty());
    EXPECT_TRUE(Editor()->hasFocus());
}

TEST_F(TextAreaTest, PastedRichTextArrivesAsPlainText)
{
    struct Case {
        const char* name;
        bool withPlainForm;
    };
    // With a plain form the paste could take that text directly; the html-only case checks that
    // the markup itself is dropped.
    for (const Case c : {Case{"html and plain", true}, Case{"html only", false}}) {
        SCOPED_TRACE(c.name);
        area->Text("");
        // The clipboard takes ownership of the data passed to setMimeData, so it is not deleted
        // here.
        auto* pasted = new QMimeData; // the clipboard takes it
        pasted->setHtml("<b>big</b> <span style=\"color:red; font-size:40pt\">red</span> cup");
        if (c.withPlainForm)
            pasted->setText("big red cup");
        QApplication::clipboard()->setMimeData(pasted);
        Editor()->paste();
        EXPECT_EQ(area->Text(), "big red cup");
        QTextCursor cursor(Editor()->document());
        // Position 2 lies inside "big", which the html made bold, so its format shows whether any
        // styling came through.
        cursor.setPosition(2);
        EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
        EXPECT_FALSE(cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
}

TEST_F(TextAreaTest, ALimitOfZeroHoldsAnyLength)
{
    // 40000 characters must come back whole, with the area's limit read as 0, meaning none.
    const std::string longText(40000, 'a'); // past the toolkit's usual 32767
    area->Text(longText);
    EXPECT_EQ(area->LimitText(), 0);
    EXPECT_EQ(area->Text().size(), longText.size());
}

TEST_F(TextAreaTest, LongLinesWrapAndOnlyTheVerticalScrollBarShows)
{
    main->Show();
    area->Text(std::string(60, ' ') + "one long sentence of many words that cannot fit on a single line of the area "
                                      "however wide its font may be drawn by the desktop");
    // Lets the layout run so lineCount reflects the wrapped lines rather than an unlaid document.
    QCoreApplication::processEvents();
    const QTextBlock first = Editor()->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_GT(first.layout()->lineCount(), 1);
    EXPECT_EQ(Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}
