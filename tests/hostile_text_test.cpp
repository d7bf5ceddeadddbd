// Words and tab names that could harm a program that builds its statements
// from them, or that mangles text: SQL, NUL characters, invalid UTF-8,
// right-to-left text, combining marks and emoji. They are stored and shown
// back exactly; invalid UTF-8 typed into a field comes back replaced the same
// way every time.

#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/ui/msgbox.h"
#include "platform/speech/speech.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"
#include "support/fault_vfs.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QString>
#include <QTabBar>
#include <QWidget>

using namespace wordlark;

namespace {

using namespace std::string_literals;

const std::string kHostile[] = {
    "'); drop table Tabs; --",
    "\"; delete from Pictures where 1; select \"",
    "NUL\0inside"s,
    "\xff\xfe broken \xc3 UTF-8 \xed\xa0\x80",
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\x8f\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
    "e\xcc\x81\xcc\xa7 a\xcc\x8a",
    "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x8d\x95",
};

// How a text field keeps a text: valid UTF-8 unchanged, anything else with
// each bad sequence replaced by U+FFFD.
std::string AsAFieldKeepsIt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

class HostileTextTest : public wltest::BoardTest {};

} // namespace

TEST_F(HostileTextTest, WordsAreStoredAndLoadedExactly)
{
    MakeStore();
    auto main = Start();
    const std::string board = wltest::BoardDigest(StorePath().string());
    int n = 1;
    for (const auto& text : kHostile)
        main->CClassA[n++]->SpeakText = text;
    main->SavePrefs();
    EXPECT_TRUE(messages->texts.empty());
    main->Close();
    wltest::ProcessEvents();

    auto again = global::WindowMain();
    n = 1;
    for (const auto& text : kHostile) {
        SCOPED_TRACE(n);
        EXPECT_EQ(again->CClassA[n]->SpeakText, text);
        EXPECT_EQ(StoredText("Pictures", n), text);
        // Spoken without harm.
        EXPECT_NO_THROW(wl::Speak(again->CClassA[n]->SpeakText, true));
        ++n;
    }
    EXPECT_EQ(StoredText("Tabs", 1), "Tab 1");
    EXPECT_EQ(StoredText("Pictures", 154), "Add Text Here");
    EXPECT_EQ(wltest::IntegrityCheck(StorePath().string()), "ok");
}

TEST_F(HostileTextTest, TabNamesTypedAreStoredAndShownAsTheFieldHoldsThem)
{
    MakeStore();
    auto main = Start();
    auto tabs = global::WindowSetupTabs();
    int n = 1;
    for (const auto& text : kHostile)
        tabs->EditFieldN(n++)->Text(text);
    tabs->PushButtonSave_Action(*tabs->ControlAs<wl::PushButton>("PushButtonSave"));
    wltest::ProcessEvents();
    main->LoadTabs();
    EXPECT_TRUE(messages->texts.empty());

    n = 1;
    for (const auto& text : kHostile) {
        SCOPED_TRACE(n);
        const std::string kept = AsAFieldKeepsIt(text);
        EXPECT_EQ(StoredText("Tabs", n), kept);
        EXPECT_EQ(main->TabPanelMain()->Caption(n - 1), kept);
        ++n;
    }
    // The replacement is visible, and the same every time.
    EXPECT_NE(StoredText("Tabs", 4).find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(AsAFieldKeepsIt(StoredText("Tabs", 4)), StoredText("Tabs", 4));
    EXPECT_EQ(StoredText("Tabs", 11), "Tab 11");
    EXPECT_EQ(StoredText("Pictures", 1), "Add Text Here");
}

namespace {

// Pixels darker than mid-grey: the ink of a control's text.
int Ink(const QImage& shown)
{
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

// Pixels where red clearly leads: markup's <font color=red> drawn as markup.
int Reddish(const QImage& shown)
{
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
        }
    return red;
}

// The ink of `text` drawn alone in `font`.
int InkOf(const QString& text, const QFont& font)
{
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return Ink(image);
}

QString AccessibleName(QWidget* widget, int child)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
    if (!shown)
        return {};
    if (child >= 0)
        shown = shown->child(child);
    return shown ? shown->text(QAccessible::Name) : QString();
}

} // namespace

// An "&" is no shortcut mark and markup is no format: the tab bar, the Tab
// Setup dialog's labels and assistive technology show the names as typed.
TEST_F(HostileTextTest, TabNamesLookingLikeShortcutsOrMarkupAreShownAsTyped)
{
    const std::string ampersand = "Salt & Pepper", markup = "<font color=red>Red</font>", bold = "<b>Big</b>";
    MakeStore();
    ChangeStore("update Tabs set Text = 'Salt Pepper' where ID = 1");
    ChangeStore("update Tabs set Text = '" + ampersand + "' where ID = 2");
    ChangeStore("update Tabs set Text = '" + markup + "' where ID = 3");
    ChangeStore("update Tabs set Text = '" + bold + "' where ID = 4");
    auto main = Start();
    wltest::ProcessEvents();

    auto* bar = main->TabPanelMain()->widget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(main->TabPanelMain()->Caption(1), ampersand);
    EXPECT_EQ(AccessibleName(bar, 1).toStdString(), ampersand);
    EXPECT_EQ(AccessibleName(bar, 2).toStdString(), markup);
    // The "&" is drawn: its tab holds the ink of "Salt Pepper" and of an "&".
    const int withAmpersand = Ink(bar->grab(bar->tabRect(1)).toImage());
    const int without = Ink(bar->grab(bar->tabRect(0)).toImage());
    EXPECT_GT(withAmpersand - without, InkOf("&", bar->font()) * 2 / 3);

    auto tabs = global::WindowSetupTabs();
    wltest::ProcessEvents();
    const struct {
        int row;
        const std::string& name;
    } shown[] = {{2, ampersand}, {3, markup}, {4, bold}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.name);
        auto label = tabs->ControlAs<wl::Label>("StaticText" + std::to_string(s.row));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Text(), s.name);
        EXPECT_EQ(AccessibleName(label->widget(), -1).toStdString(), s.name);
        const QImage drawn = label->widget()->grab().toImage();
        EXPECT_EQ(Reddish(drawn), 0) << "markup drawn as formatted text";
        // Drawn as its characters, tags and all.
        EXPECT_GT(Ink(drawn), InkOf(QString::fromStdString(s.name), label->widget()->font()) * 2 / 3);
    }
    tabs->Close();
}

// A message box quotes names as they are, never as markup.
TEST_F(HostileTextTest, MessageBoxesShowMarkupAsText)
{
    wl::SetMessageBoxPresenter(nullptr);
    QImage drawn;
    QString text;
    wltest::RunLater([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        text = label->text();
        drawn = label->grab().toImage();
        box->accept();
    });
    wl::MsgBox("\u201c<font color=red>Red</font>.png\u201d could not be read as a picture.");
    EXPECT_EQ(Reddish(drawn), 0);
    EXPECT_GT(Ink(drawn), InkOf(text, QApplication::font()) * 2 / 3);
}
