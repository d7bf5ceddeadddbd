// The About and Help windows, opened from their menu commands.

#include "app/app.h"
#include "app/startup.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/url.h"
#include "support/seams.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

using namespace wordlark;

namespace {

class RecordingUrlOpener : public wl::UrlOpener {
public:
    void Open(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

class AboutHelpTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SetUrlOpener(urls);
        wl::SetResourcesFolderForTesting(WORDLARK_BINARY_DIR "/share/wordlark");
        wl::RunStartup(_Startup);
    }

    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
};

template <class W>
W* Live(const char* className)
{
    return dynamic_cast<W*>(wl::Window::_GetImplicitWindow(className).get());
}

QWidget* WidgetOf(const wl::Ref<wl::RectControl>& control) { return wl::Deref(control).widget(); }

} // namespace

TEST_F(AboutHelpTest, MenuCommandsShowTheWindowsModallyUntilClosed)
{
    struct Case {
        const char* className;
        bool (App::*command)();
        std::function<void()> close;
    };
    const Case cases[] = {
        {"WindowAbout", &App::_MenuAbout_Action,
         [] { Live<WindowAbout>("WindowAbout")->PushButton1()->Push(); }},
        {"WindowAbout", &App::_MenuAbout_Action,
         [] { Live<WindowAbout>("WindowAbout")->frameWidget()->close(); }},
        {"WindowHelp", &App::_MenuHelp_Action,
         [] { Live<WindowHelp>("WindowHelp")->PushButtonClose()->Push(); }},
        {"WindowHelp", &App::_MenuHelp_Action, [] { Live<WindowHelp>("WindowHelp")->frameWidget()->close(); }},
    };
    std::vector<std::weak_ptr<wl::Window>> earlier;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        bool wasModal = false;
        wltest::RunLater([&] {
            auto window = wl::Window::_GetImplicitWindow(c.className);
            ASSERT_TRUE(window);
            wasModal = window->frameWidget()->isVisible() && QApplication::activeModalWidget() == window->frameWidget();
            earlier.push_back(window);
            c.close();
        });
        EXPECT_FALSE((global::App().get()->*c.command)());
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(wl::Window::_GetImplicitWindow(c.className));
        wltest::ProcessEvents();
        // A closed window is gone: the next command builds a new one.
        EXPECT_TRUE(earlier.back().expired());
    }
    EXPECT_EQ(earlier.size(), 4u);
}

TEST_F(AboutHelpTest, HelpTextIsTenParagraphsSeparatedByEmptyLines)
{
    const std::string text = kHelpText;
    EXPECT_EQ(text.size(), 1048u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 19);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.back(), '\r');

    auto help = global::WindowHelp();
    EXPECT_EQ(help->TextArea1()->Text(), text);
    const QStringList lines = static_cast<QTextEdit*>(WidgetOf(help->TextArea1()))->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(lines[i].isEmpty(), i % 2 == 1) << "line " << i + 1;
    EXPECT_EQ(lines[0], "User Mode:");
    EXPECT_TRUE(help->TextArea1()->ReadOnly());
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
    EXPECT_NE(again, help);
    EXPECT_EQ(again->Width(), 600);
    EXPECT_EQ(again->Height(), 400);
}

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

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(about->MouseCursor(), wl::MouseCursor::FingerPointer);
    EXPECT_EQ(about->frameWidget()->cursor().shape(), Qt::PointingHandCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(about->MouseCursor(), wl::MouseCursor::StandardPointer);
    EXPECT_EQ(about->frameWidget()->cursor().shape(), Qt::ArrowCursor);
}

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
    EXPECT_EQ(about->StaticText5()->Text(), " Please Support Us By Making A Contribution At:\r");
    EXPECT_EQ(about->StaticText5()->Text().size(), 48u);
}

TEST_F(AboutHelpTest, AboutOpensWithAnEmptyLogoAreaWhenTheLogoIsMissing)
{
    wl::SetResourcesFolderForTesting(WORDLARK_FIXTURES_DIR "/no-such-folder");
    auto bare = global::WindowAbout();
    EXPECT_FALSE(bare->IsClosed());
    EXPECT_FALSE(bare->Canvas1()->Backdrop());
}
