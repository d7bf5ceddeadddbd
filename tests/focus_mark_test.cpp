// The keyboard focus as drawn: wherever it is, and from the moment a window
// opens, the control that has it is outlined by a band at least two pixels
// wide that stands out 3:1 from what lies on either side of it; once the
// focus leaves, the control looks as designed again.

#include "app/app.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"
#include "platform/ui/panels.h"
#include "support/board_fixture.h"

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace wordlark;

namespace {

class FocusMarkTest : public wltest::BoardTest {
protected:
    // Shows `window` as the active window.
    void Activate(wl::Window& window)
    {
        window.Show();
        window.frameWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.frameWidget()));
        wltest::ProcessEvents();
    }
};

// Relative luminance and contrast ratio as the usual accessibility rule
// defines them.
double Luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The widget that shows the focus of a control, and the part of it the mark
// goes round: a tab panel's tab bar and its current tab, otherwise the
// control's widget whole.
struct Marked {
    QWidget* widget;
    QRect area;
};

Marked MarkedPart(const wl::RectControl& control)
{
    if (auto* bar = control.widget()->findChild<QTabBar*>())
        return {bar, bar->tabRect(bar->currentIndex())};
    return {control.widget(), control.widget()->rect()};
}

// What the window shows on the screen, in its content's coordinates.
QImage Shown(const wl::Window& window)
{
    wltest::ProcessEvents();
    return wltest::ShownOnScreen(*window.contentWidget()).convertToFormat(QImage::Format_RGB32);
}

// Where the mark falls short in `shown`: each pixel of the band two pixels
// wide along the inside of `area` must stand out 3:1 from the pixel beside it
// outside the area and from the one beside it inside the band. Empty when
// the mark is there all round.
std::string WhereTheMarkFallsShort(const QImage& shown, const QRect& area)
{
    constexpr int band = 2;
    int faults = 0;
    std::string first;
    auto check = [&](QPoint at, QPoint outward) {
        const QPoint out = at + outward, in = at - outward * band;
        if (!shown.rect().contains(out) || !shown.rect().contains(in))
            return;
        for (int depth = 0; depth < band; ++depth) {
            const QPoint p = at - outward * depth;
            const QRgb pixel = shown.pixel(p);
            if ((Contrast(pixel, shown.pixel(out)) < 3.0 || Contrast(pixel, shown.pixel(in)) < 3.0) && !faults++)
                first = "at " + std::to_string(p.x()) + "," + std::to_string(p.y());
        }
    };
    const QRect r = area;
    // Corners aside: along each side, away from where the sides meet.
    for (int x = r.left() + band + 1; x <= r.right() - band - 1; ++x) {
        check({x, r.top()}, {0, -1});
        check({x, r.bottom()}, {0, 1});
    }
    for (int y = r.top() + band + 1; y <= r.bottom() - band - 1; ++y) {
        check({r.left(), y}, {-1, 0});
        check({r.right(), y}, {1, 0});
    }
    return faults ? std::to_string(faults) + " pixels, first " + first : std::string();
}

// The marked part of `control` within its window's content.
QRect InWindow(const wl::Window& window, const Marked& marked)
{
    return QRect(marked.widget->mapTo(window.contentWidget(), marked.area.topLeft()), marked.area.size());
}

} // namespace

// Each kind of control that takes the focus, focused and not: the mark comes
// with the focus, also when it comes by a click rather than by Tab, and goes
// with it, leaving the control as it was.
TEST_F(FocusMarkTest, TheFocusedControlIsMarkedAndOnlyWhileFocused)
{
    struct Case {
        const char* name;
        std::function<wl::Ref<wl::Window>()> open;
        const char* control;
        const char* elsewhere; // a control of the same window to leave the focus on
    };
    const Case cases[] = {
        {"push button", [] { return wl::Window::_GetImplicitWindow("WindowMain"); }, "PushButtonSpeak",
         "EditFieldSpeech"},
        {"text area", [] { return wl::Window::_GetImplicitWindow("WindowMain"); }, "EditFieldSpeech",
         "PushButtonSpeak"},
        {"tabs", [] { return wl::Window::_GetImplicitWindow("WindowMain"); }, "TabPanelMain", "PushButtonSpeak"},
        {"text field", [] { return wl::Ref<wl::Window>(global::WindowSetupTabs()); }, "EditField3",
         "PushButtonSave"},
        {"button of a dialog", [] { return wl::Ref<wl::Window>(global::WindowSetupPicture()); }, "PushButtonSave",
         "EditFieldSpeech"},
        {"read-only text", [] { return wl::Ref<wl::Window>(global::WindowHelp()); }, "TextArea1", "PushButtonClose"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = c.open();
        ASSERT_TRUE(window);
        Activate(*window);
        auto control = window->ControlAs<wl::RectControl>(c.control);
        auto other = window->ControlAs<wl::RectControl>(c.elsewhere);
        ASSERT_TRUE(control && other);
        QWidget* target = MarkedPart(*control).widget;

        other->widget()->setFocus(Qt::OtherFocusReason);
        const QImage before = Shown(*window);
        const QRect area = InWindow(*window, MarkedPart(*control));
        EXPECT_NE(WhereTheMarkFallsShort(before, area), "") << "marked without the focus";

        // As a click gives it: no Tab has been pressed in this window.
        target->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(target->hasFocus());
        EXPECT_EQ(WhereTheMarkFallsShort(Shown(*window), area), "");

        other->widget()->setFocus(Qt::OtherFocusReason);
        const QImage after = Shown(*window);
        EXPECT_EQ(after.copy(area.adjusted(-3, -3, 3, 3)), before.copy(area.adjusted(-3, -3, 3, 3)))
            << "the control does not look as before once the focus has left";
        if (window->ClassName() != "WindowMain")
            window->Close();
        wltest::ProcessEvents();
    }
}

// A window that opens gives the focus to its first control, and the mark is
// there at once, before any key is pressed.
TEST_F(FocusMarkTest, TheFirstControlIsMarkedAsTheWindowOpens)
{
    struct Case {
        const char* name;
        std::function<wl::Ref<wl::Window>()> open;
        const char* first;
    };
    const Case cases[] = {
        {"About", [] { return wl::Ref<wl::Window>(global::WindowAbout()); }, "PushButton1"},
        {"Tab Setup", [] { return wl::Ref<wl::Window>(global::WindowSetupTabs()); }, "PushButtonClearCancel"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = c.open();
        ASSERT_TRUE(window);
        Activate(*window);
        auto first = window->ControlAs<wl::RectControl>(c.first);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->widget()->hasFocus()) << "the focus is elsewhere";
        EXPECT_EQ(WhereTheMarkFallsShort(Shown(*window), InWindow(*window, MarkedPart(*first))), "");
        window->Close();
        wltest::ProcessEvents();
    }
}
