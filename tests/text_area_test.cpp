// The text area as the main window designs it: many lines, wrapped, plain
// text, the Tab key moving the focus, no length limit, Return a new line.

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/text_controls.h"
#include "platform/window.h"
#include "support/seams.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

namespace {

class TextAreaWindow : public wl::Window {
public:
    explicit TextAreaWindow(std::vector<wl::ControlDesign> design)
        : wl::Window("TextAreaWindow"), m_design(std::move(design))
    {
    }

protected:
    void Layout() override { _SetProperties({{"Width", 600}, {"Height", 300}}); }
    void CreateControls() override { CreateDesignedControls(m_design); }

private:
    std::vector<wl::ControlDesign> m_design;
};

// The values the main window designs for its text area.
wl::PropertyList SpeechAreaDesign(int top)
{
    return {{"Left", 14},
            {"Top", top},
            {"Width", 553},
            {"Height", 145},
            {"Text", std::string()},
            {"Multiline", true},
            {"Border", true},
            {"ScrollbarVertical", true},
            {"ScrollbarHorizontal", false},
            {"Styled", false},
            {"ReadOnly", false},
            {"LimitText", 0},
            {"AcceptTabs", false},
            {"Alignment", 0},
            {"AutomaticallyCheckSpelling", true},
            {"HideSelection", true},
            {"UseFocusRing", true},
            {"TextColor", wl::RGB(0, 0, 0)},
            {"BackColor", wl::RGB(255, 255, 255)},
            {"Format", std::string()},
            {"Mask", std::string()},
            {"TabStop", true}};
}

class TextAreaTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::RunStartup([] { return 0; });
        window = std::make_shared<TextAreaWindow>(std::vector<wl::ControlDesign>{
            {wl::Make<wl::TextArea>, "EditFieldSpeech", SpeechAreaDesign(10), nullptr},
            {wl::Make<wl::TextArea>, "Next", SpeechAreaDesign(160), nullptr},
            {wl::Make<wl::PushButton>, "Speak",
             {{"Left", 400}, {"Top", 10}, {"Width", 100}, {"Height", 30}, {"Caption", std::string("Speak")},
              {"Default", true}},
             [this](wl::Control& c) { static_cast<wl::PushButton&>(c).Action = [this](wl::PushButton&) { ++pushes; }; }},
        });
        window->Constructor();
        area = window->ControlAs<wl::TextArea>("EditFieldSpeech");
    }

    QTextEdit* Editor() const { return static_cast<QTextEdit*>(area->widget()); }

    // The area with the keyboard focus in the shown, active window.
    void Focus()
    {
        window->Show();
        QWidget* frame = window->frameWidget();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        Editor()->setFocus();
        ASSERT_TRUE(Editor()->hasFocus());
    }

    std::shared_ptr<TextAreaWindow> window;
    wl::Ref<wl::TextArea> area;
    int pushes = 0;
};

} // namespace

TEST_F(TextAreaTest, TheTabKeyMovesTheFocusAndTypesNothing)
{
    Focus();
    QTest::keyClicks(Editor(), "hi");
    QTest::keyClick(Editor(), Qt::Key_Tab);
    EXPECT_EQ(area->Text(), "hi");
    EXPECT_FALSE(Editor()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), window->ControlAs<wl::TextArea>("Next")->widget());
}

TEST_F(TextAreaTest, ReturnStartsANewLineAndPressesNoButton)
{
    Focus();
    QTest::keyClicks(Editor(), "I want");
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), "water");
    EXPECT_EQ(area->Text(), "I want\rwater");
    EXPECT_EQ(pushes, 0);
}

TEST_F(TextAreaTest, PastedRichTextArrivesAsPlainText)
{
    struct Case {
        const char* name;
        bool withPlainForm;
    };
    for (const Case c : {Case{"html and plain", true}, Case{"html only", false}}) {
        SCOPED_TRACE(c.name);
        area->Text("");
        auto* pasted = new QMimeData; // the clipboard takes it
        pasted->setHtml("<b>big</b> <span style=\"color:red; font-size:40pt\">red</span> cup");
        if (c.withPlainForm)
            pasted->setText("big red cup");
        QApplication::clipboard()->setMimeData(pasted);
        Editor()->paste();
        EXPECT_EQ(area->Text(), "big red cup");
        QTextCursor cursor(Editor()->document());
        cursor.setPosition(2);
        EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
        EXPECT_FALSE(cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
}

TEST_F(TextAreaTest, ALimitOfZeroHoldsAnyLength)
{
    const std::string longText(40000, 'a'); // past the toolkit's usual 32767
    area->Text(longText);
    EXPECT_EQ(area->LimitText(), 0);
    EXPECT_EQ(area->Text().size(), longText.size());
}

TEST_F(TextAreaTest, LongLinesWrapAndOnlyTheVerticalScrollBarShows)
{
    window->Show();
    area->Text(std::string(60, ' ') + "one long sentence of many words that cannot fit on a single line of the area "
                                      "however wide its font may be drawn by the desktop");
    QCoreApplication::processEvents();
    const QTextBlock first = Editor()->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_GT(first.layout()->lineCount(), 1);
    EXPECT_EQ(Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}
