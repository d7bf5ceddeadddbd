// The About and Help windows, opened from their menu commands.

#include "app/app.h"
#include "app/startup.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "platform/ui/application.h"
#include "platform/files/files.h"
#include "platform/ui/url.h"
#include "support/seams.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

using namespace wordlark;

namespace {

// Records each address it is handed, in order, instead of opening it, so the length of opened
// counts clicks and its items show what each click asked for.
class RecordingUrlOpener : public wl::UrlOpener {
public:
    void Open(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// The URL opener and the resources folder are set before RunStartup, so anything startup builds
// and every window a test opens later use them.
class AboutHelpTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SetUrlOpener(urls);
        wl::SetResourcesFolderForTesting(WORDLARK_BINARY_DIR "/share/wordlark");
        wl::RunStartup(_Startup);
    }

    // Shared with wl::SetUrlOpener, so the test can still read what the windows asked to open.
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
};

// Returns the open window of that class as W, or null if there is none or it is of another type.
// The pointer does not hold the window, so it is only good while the window is kept alive
// elsewhere.
template <class W>
W* Live(const char* className)
{
    return dynamic_cast<W*>(wl::Window::_GetImplicitWindow(className).get());
}

QWidget* WidgetOf(const wl::Ref<wl::RectControl>& control) { return wl::Deref(control).widget(); }

} // namespace

// A menu command does not return while its window is open modally, so the checks and the close run
// in a RunLater callback from inside that wait. Only after the close does the command return, and
// it returns false.
TEST_F(AboutHelpTest, MenuCommandsShowTheWindowsModallyUntilClosed)
{
    struct Case {
        const char* className;
        bool (App::*command)();
        std::function<void()> close;
    };
    // Each window is closed two ways: by its own button, and by closing its frame as the title bar
    // would.
    const Case cases[] = {
        {"WindowAbout", &App::_MenuAbout_Action,
         [] { Live<WindowAbout>("WindowAbout")->PushButton1()->Push(); }},
        {"WindowAbout", &App::_MenuAbout_Action,
         [] { Live<WindowAbout>("WindowAbout")->frameWidget()->close(); }},
        {"WindowHelp", &App::_MenuHelp_Action,
         [] { Live<WindowHelp>("WindowHelp")->PushButtonClose()->Push(); }},
        {"WindowHelp", &App::_MenuHelp_Action, [] { Live<WindowHelp>("WindowHelp")->frameWidget()->close(); }},
    };
    // Weak pointers do not keep the windows alive, so expired() shows that a closed window was
    // really let go.
    std::vector<std::weak_ptr<wl::Window>> earlier;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        bool wasModal = false;
        wltest::RunLater([&] {
            auto window = wl::Window::_GetImplicitWindow(c.className);
            ASSERT_TRUE(window);
            // Visible alone is not enough: the frame must also be the application's active modal
            // widget.
            wasModal = window->frameWidget()->isVisible() && QApplication::activeModalWidget() == window->frameWidget();
            earlier.push_back(window);
            c.close();
        });
        // The command is called through a pointer to a member of App, so one loop covers both menu
        // commands.
        EXPECT_FALSE((global::App().get()->*c.command)());
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(wl::Window::_GetImplicitWindow(c.className));
        wltest::ProcessEvents();
        // A closed window is gone: the next command builds a new one.
        EXPECT_TRUE(earlier.back().expired());
    }
    // One entry per case, and each is pushed only inside its callback, so four entries show that
    // every callback ran.
    EXPECT_EQ(earlier.size(), 4u);
}

TEST_F(AboutHelpTest, HelpTextIsShownWholeAndScrollsToItsEnd)
{
    auto help = global::WindowHelp();
    help->Show();
    // Relies on the text area's widget being a QTextEdit; the cast is not checked.
    auto* area = static_cast<QTextEdit*>(WidgetOf(help->TextArea1()));
    // Waiting until the window is exposed lets the area lay out its text, so the scroll range read
    // below is real.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help->frameWidget()));
    wltest::ProcessEvents();

    // Every line of the help, as the area shows it: paragraphs with an empty
    // line between them, none lost at either end.
    EXPECT_EQ(help->TextArea1()->Text(), kHelpText);
    const QString shown = area->toPlainText();
    QString expected = QString::fromUtf8(kHelpText);
    // kHelpText breaks lines with '\r' while the area's plain text uses '\n', so the expected text
    // is converted before the two are compared.
    expected.replace('\r', '\n');
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
    const QStringList lines = shown.split('\n');
    ASSERT_GT(lines.size(), 2);
    // Even indexes must hold text and odd ones must be empty. With three lines that is text,
    // empty, text, so a trailing break would leave an empty line at an even index and fail here.
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].isEmpty(), i % 2 == 1) << "line " << i + 1;
    EXPECT_TRUE(help->TextArea1()->ReadOnly());

    // The text is longer than the area: scrolled to its end, the last line of
    // the help is drawn inside the area.
    QScrollBar* scroll = area->verticalScrollBar();
    // If the whole help fits, there is nothing to scroll and the checks below would prove nothing.
    ASSERT_GT(scroll->maximum(), 0) << "the help fits without scrolling; this test needs a longer text";
    scroll->setValue(scroll->maximum());
    wltest::ProcessEvents();
    QTextCursor end(area->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::StartOfBlock);
    // Steps back from the last block over any empty blocks, stopping at the first block with text
    // or at the start of the document.
    while (end.block().text().isEmpty() && end.movePosition(QTextCursor::PreviousBlock)) {
    }
    ASSERT_FALSE(end.block().text().isEmpty());
    const QRect lastLine = area->cursorRect(end);
    const QRect viewport = area->viewport()->rect();
    // cursorRect gives the line in viewport coordinates, so the whole line must lie inside the
    // visible area.
    EXPECT_TRUE(viewport.contains(lastLine)) << "the last line is not within the area when scrolled to the end";
    const QImage drawn = area->viewport()->grab().toImage();
    int ink = 0;
    // Only the last line's rows are scanned, clipped to the image. A pixel darker than mid grey
    // counts as ink, which assumes dark text on a light background.
    for (int y = std::max(lastLine.top(), 0); y <= std::min(lastLine.bottom(), drawn.height() - 1); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ink += qGray(drawn.pixel(x, y)) < 128;
    EXPECT_GT(ink, 10) << "the last line of the help is not drawn";
    help->Close();
}

TEST_F(AboutHelpTest, HelpControlsKeepTheirPlaceWhenTheWindowIsResized)
{
    auto help = global::WindowHelp();
    wltest::ProcessEvents();
    struct Box {
        int left, top, width, height;
    };
    auto box = [](const wl::Ref<wl::RectControl>& c) { return Box{c->Left(), c->Top(), c->Width(), c->Height()}; };
    // The controls have no edge locks, so every size keeps their designed frames, even 64 x 64,
    // where the window is smaller than the controls.
    for (auto [w, h] : {std::pair{900, 700}, std::pair{300, 200}, std::pair{64, 64}}) {
        SCOPED_TRACE(w);
        help->Width(w);
        help->Height(h);
        wltest::ProcessEvents();
        const Box text = box(help->TextArea1()), close = box(help->PushButtonClose());
        EXPECT_EQ(std::make_tuple(text.left, text.top, text.width, text.height), std::make_tuple(0, 0, 600, 333));
        EXPECT_EQ(std::make_tuple(close.left, close.top, close.width, close.height), std::make_tuple(234, 345, 132, 46));
    }

    // A closed window comes back at its designed size.
    help->Close();
    wltest::ProcessEvents();
    auto again = global::WindowHelp();
    // A different object shows that the window was built again rather than reused.
    EXPECT_NE(again, help);
    EXPECT_EQ(again->Width(), 600);
    EXPECT_EQ(again->Height(), 400);
}

// Each click on the link must open the site exactly once, and the window must stay open
// afterwards.
TEST_F(AboutHelpTest, LinkOpensTheSiteOncePerClickAndLeavesTheWindowOpen)
{
    auto about = global::WindowAbout();
    QWidget* link = WidgetOf(about->Label1());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(urls->opened, std::vector<std::string>{kMakerWebAddress});
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(urls->opened.size(), 2u);
    EXPECT_FALSE(about->IsClosed());

    // Nothing else opens the site.
    QTest::mouseClick(WidgetOf(about->StaticText1()), Qt::LeftButton);
    EXPECT_EQ(urls->opened.size(), 2u);
}

TEST_F(AboutHelpTest, PointerOverTheLinkIsAPointingHand)
{
    auto about = global::WindowAbout();
    QWidget* link = WidgetOf(about->Label1());
    EXPECT_EQ(about->MouseCursor(), wl::MouseCursor::StandardPointer);

    // sendEvent delivers synchronously, so the cursor can be checked right after it, without
    // processing events.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(about->MouseCursor(), wl::MouseCursor::FingerPointer);
    EXPECT_EQ(about->frameWidget()->cursor().shape(), Qt::PointingHandCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(about->MouseCursor(), wl::MouseCursor::StandardPointer);
    EXPECT_EQ(about->frameWidget()->cursor().shape(), Qt::ArrowCursor);
}

// Neither window has a default or cancel button, so none of these keys may close it.
TEST_F(AboutHelpTest, ReturnAndEscapePressNoButton)
{
    for (const char* className : {"WindowAbout", "WindowHelp"}) {
        SCOPED_TRACE(className);
        wl::Ref<wl::Window> window = std::string(className) == "WindowAbout"
                                         ? wl::Ref<wl::Window>(global::WindowAbout())
                                         : wl::Ref<wl::Window>(global::WindowHelp());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(window->frameWidget(), key);
        EXPECT_FALSE(window->IsClosed());
        window->Close();
    }
}

TEST_F(AboutHelpTest, AboutShowsTheProgramsVersionAsTheBuildDefinesIt)
{
    auto about = global::WindowAbout();
    about->Show();
    wltest::ProcessEvents();
    const auto* version = qobject_cast<QLabel*>(WidgetOf(about->StaticText2()));
    ASSERT_NE(version, nullptr);
    // The expected text is built at compile time from the build's WORDLARK_VERSION macro.
    EXPECT_EQ(version->text(), QStringLiteral("v. " WORDLARK_VERSION));
    EXPECT_TRUE(version->isVisible());
}

TEST_F(AboutHelpTest, AboutShowsItsLogoAndOpensWithoutIt)
{
    auto about = global::WindowAbout();
    ASSERT_TRUE(about->Canvas1()->Backdrop());
    EXPECT_EQ(about->Canvas1()->Backdrop()->Width(), 128);
    // The three wide labels centre their text on x 240, not on the window.
    for (const auto& label : {about->StaticText1(), about->StaticText2(), about->StaticText4()}) {
        EXPECT_EQ(label->Left(), 0);
        EXPECT_EQ(label->Width(), 480);
    }
    // The invitation to contribute stands above the link, and fits its line.
    const auto invitation = about->StaticText5();
    EXPECT_LE(invitation->Top() + invitation->Height(), about->Label1()->Top());
    const auto* drawn = qobject_cast<QLabel*>(WidgetOf(invitation));
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->text().trimmed().isEmpty());
    // The surrounding spaces are trimmed before measuring, so only the visible words must fit the
    // label's width in its own font.
    EXPECT_LE(drawn->fontMetrics().horizontalAdvance(drawn->text().trimmed()), invitation->Width());
}

TEST_F(AboutHelpTest, AboutOpensWithAnEmptyLogoAreaWhenTheLogoIsMissing)
{
    // Overrides the folder set in SetUp before the window is built, so the logo cannot be found.
    wl::SetResourcesFolderForTesting(WORDLARK_FIXTURES_DIR "/no-such-folder");
    auto bare = global::WindowAbout();
    EXPECT_FALSE(bare->IsClosed());
    EXPECT_FALSE(bare->Canvas1()->Backdrop());
}
