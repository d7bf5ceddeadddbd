// Spell checking as the user types: misspelt words underlined in red, in the
// text areas designed to check, without ever touching the text.

#include "app/startup.h"
#include "app/window_help.h"
#include "platform/ui/application.h"
#include "platform/core/background_work.h"
#include "platform/files/files.h"
#include "platform/spelling/spell_check.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"
#include "support/seams.h"
#include "support/wait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Wraps a single designed control in a window so each test can build exactly the control it needs:
// Layout sets a fixed size and makes the window visible, and CreateControls builds controls from a
// one-element design list.
class OneControlWindow : public wl::Window {
public:
    explicit OneControlWindow(wl::ControlDesign design) : wl::Window("OneControlWindow"), m_design(std::move(design)) {}

protected:
    void Layout() override { _SetProperties({{"Width", 600}, {"Height", 300}, {"Visible", true}}); }
    void CreateControls() override { CreateDesignedControls({m_design}); }

private:
    wl::ControlDesign m_design;
};

// The cast is static, so it relies on the area's widget being a QTextEdit, as it is for the
// multiline areas that Area() builds.
QTextEdit* EditorOf(const wl::TextArea& area) { return static_cast<QTextEdit*>(area.widget()); }

// The words drawn with the red spelling underline, in document order.
Words Marked(const QTextEdit* editor)
{
    // The result follows document order: blocks from first to last, and within each block the
    // ranges in the order the layout lists them.
    Words words;
    // Reads the layout's format ranges rather than the document's character formats, so it sees
    // marks drawn over the text and not formats stored in it. Range starts are relative to their
    // block: in a block "ab xy", a range with start 3 and length 2 yields "xy".
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline
                && range.format.underlineColor() == QColor(Qt::red))
                words.push_back(block.text().mid(range.start, range.length).toStdString());
    // A range counts only with both the spell-check underline style and a red colour, so other
    // underlines are never reported.
    return words;
}

// Lets the dictionary finish loading and the marks it brings be drawn.
void Settle()
{
    // The result is ignored, so Settle also serves the tests where no dictionary can load.
    wl::WaitForSpellingDictionary();
    // Drains queued events so that any re-marking triggered by the dictionary arriving has been
    // applied before Marked reads the layout.
    wltest::ProcessEvents();
}

// Sets environment variables for the test's length; empty means unset.
class ScopedEnvironment {
public:
    // Each old value is saved before it is overwritten, with nullopt when the variable was unset,
    // so the destructor can tell restoring a value apart from unsetting one. A std::map cannot
    // hold duplicate names, so every variable is saved exactly once.
    explicit ScopedEnvironment(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
        }
    }
    // Restores in the order the values were saved; a variable that was unset before is unset again
    // rather than left empty.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            Set(name, value);
    }
    // Copying is deleted so that only one object restores the environment, and only once.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Passing 1 as setenv's third argument overwrites any current value; a nullopt removes the
    // variable entirely instead.
    static void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A failed open makes ASSERT_TRUE return from this helper only, records the failure, and skips the
// write; QFile's destructor closes the file when the function returns.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test starts with the system spelling folders and a startup whose routine just returns 0.
// TearDown puts the system folders back, so a test that pointed the search at a temporary folder
// does not affect the tests after it.
class SpellCheckTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SearchSpellingFolders(wl::SystemSpellingFolders());
        wl::RunStartup([] { return 0; });
    }
    void TearDown() override
    {
        wl::SearchSpellingFolders(wl::SystemSpellingFolders());
        RuntimeTest::TearDown();
    }

    // Each call builds a fresh window. Assigning it to m_window releases the fixture's hold on any
    // earlier window. The area is multiline and unstyled; spelling checks are on or off from the
    // design.
    std::shared_ptr<wl::TextArea> Area(bool checkSpelling, const std::string& text)
    {
        m_window = std::make_shared<OneControlWindow>(wl::ControlDesign{
            wl::Make<wl::TextArea>, "Area",
            {{"Left", 10}, {"Top", 10}, {"Width", 500}, {"Height", 200}, {"Multiline", true}, {"Styled", false},
             {"AutomaticallyCheckSpelling", checkSpelling}},
            nullptr});
        // The controls exist only after Constructor runs; ControlAs looks the area up by its
        // design name "Area".
        m_window->Constructor();
        auto area = m_window->ControlAs<wl::TextArea>("Area");
        area->Text(text);
        return area;
    }

    // Holds dictionary files written by a test; the directory is removed when the fixture is
    // destroyed.
    QTemporaryDir folder;

private:
    // Keeps the window alive for the rest of the test, so the area's widget stays valid after Area
    // returns.
    std::shared_ptr<OneControlWindow> m_window;
};

} // namespace

TEST_F(SpellCheckTest, MisspeltWordsAreUnderlinedAndCorrectOnesAreNot)
{
    // Waits before building the area, so this test depends on the system en_US dictionary; the
    // message names what to install when the wait fails.
    ASSERT_TRUE(wl::WaitForSpellingDictionary()) << "the en_US dictionary (hunspell-en-us) is missing";
    auto area = Area(true, "The quick brown fox jumpd ovr the lazy dog");
    Settle();
    EXPECT_EQ(Marked(EditorOf(*area)), (Words{"jumpd", "ovr"}));
}

TEST_F(SpellCheckTest, MarksArriveWhenTheDictionaryHasLoaded)
{
    // Opening the area does not wait for the dictionary; it is marked once ready.
    auto area = Area(true, "I want a drnk");
    // Unlike the test before it, nothing waits for the dictionary before the area is built, so the
    // marks can only come from the load finishing afterwards.
    Settle();
    EXPECT_EQ(Marked(EditorOf(*area)), (Words{"drnk"}));
}

// Waiting for the dictionary never waits on the worker pool: with the pool
// stopped, or every worker busy, the wait loads it itself.
TEST_F(SpellCheckTest, MarksArriveWhenThePoolCannotLoadTheDictionary)
{
    // The same check runs twice: first with the background pool stopped, then with every worker
    // held busy.
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "pool stopped" : "every worker busy");
        wl::SearchSpellingFolders(wl::SystemSpellingFolders());
        // The flag is shared with the occupied workers, which stay busy until it turns true. In
        // the stopped pass it is never read.
        auto release = std::make_shared<std::atomic<bool>>(false);
        if (stopped) {
            wl::StopBackgroundWork();
        } else {
            wltest::OccupyEveryWorker(release);
        }
        auto area = Area(true, "I want a drnk");
        Settle();
        EXPECT_EQ(Marked(EditorOf(*area)), (Words{"drnk"}));
        *release = true;
        // Releases the busy workers, lets all queued work finish and restarts the pool, so the
        // next pass and later tests find a running pool.
        wl::FinishBackgroundWorkForTesting();
        wl::RestartBackgroundWorkForTesting();
    }
}

TEST_F(SpellCheckTest, WordsAreTakenAsTheWriterMeansThem)
{
    // The dictionary is ready before the cases run, so each case only needs its events processed,
    // not Settle.
    ASSERT_TRUE(wl::WaitForSpellingDictionary());
    struct Case {
        const char* name;
        const char* text;
        Words marked;
    };
    // Apostrophes, digits, links and addresses, hyphenated compounds and words in other scripts
    // must never be marked. Only misspelt plain words are marked, even inside quotes or
    // punctuation. In "several lines", '\r' separates the lines, and the marks come from different
    // blocks.
    const Case cases[] = {
        {"apostrophes inside words", "don't you'll I'm", {}},
        {"typographic apostrophe", "I can\u2019t go", {}},
        {"quotes around a word", "'hello' she said, 'helo'", {"helo"}},
        {"numbers and words with digits", "3 apples at 12:30 on the 42nd floor, 1999 or 3.14", {}},
        {"addresses", "see https://exmaple.com/wrng or mail me@exmaple.org at www.exmaple.net or wordlark.org", {}},
        {"punctuation around words", "Hello, wrold! (Fine?) \"recieve\"", {"wrold", "recieve"}},
        {"hyphenated words", "a well-known teh", {"teh"}},
        {"several lines", "first line\rsecnd line\r\rthrid", {"secnd", "thrid"}},
        {"words in another script", "\u4e2d\u6587 \u043f\u0440\u0438\u0432\u0435\u0442 \u03b3\u03b5\u03b9\u03ac", {}},
    };
    // One area is reused for every case; each Text call replaces the whole text, so marks from the
    // case before must not remain.
    auto area = Area(true, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->Text(c.text);
        wltest::ProcessEvents();
        EXPECT_EQ(Marked(EditorOf(*area)), c.marked);
    }
}

TEST_F(SpellCheckTest, AreaDesignedNotToCheckMarksNothing)
{
    // The area is designed with checking off, and its text is full of misspellings that would be
    // marked if checking ran.
    auto area = Area(false, "Helo wrold, this is mispelt");
    Settle();
    EXPECT_FALSE(wl::IsCheckingSpelling(EditorOf(*area)->document()));
    EXPECT_TRUE(Marked(EditorOf(*area)).empty());
}

TEST_F(SpellCheckTest, HelpWindowMarksNothing)
{
    // The real startup needs the program's resources, taken from the build tree.
    wl::SetResourcesFolderForTesting(WORDLARK_BINARY_DIR "/share/wordlark");
    wl::RunStartup(wordlark::_Startup);
    auto help = wordlark::global::WindowHelp();
    help->TextArea1()->Text("Helo wrold, this is mispelt");
    Settle();
    auto* editor = static_cast<QTextEdit*>(help->TextArea1()->widget());
    EXPECT_FALSE(wl::IsCheckingSpelling(editor->document()));
    EXPECT_TRUE(Marked(editor).empty());
    // Closing the help window keeps it from outliving the test.
    help->Close();
}

TEST_F(SpellCheckTest, OlderMultilineEditFieldChecksAsDesigned)
{
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check);
        // The older EditField control is checked as well; its text editor is a child widget, so
        // findChild looks it up. Each pass builds its own window.
        auto window = std::make_shared<OneControlWindow>(wl::ControlDesign{
            wl::Make<wl::EditField>, "Field",
            {{"Width", 300}, {"Height", 100}, {"Multiline", true}, {"AutomaticallyCheckSpelling", check}}, nullptr});
        window->Constructor();
        auto field = window->ControlAs<wl::EditField>("Field");
        field->Text("Helo wrold");
        Settle();
        // With checking on, both words are marked; with it off, none are.
        EXPECT_EQ(Marked(field->widget()->findChild<QTextEdit*>()), check ? (Words{"Helo", "wrold"}) : Words{});
    }
}

TEST_F(SpellCheckTest, TypingUpdatesTheMarks)
{
    auto area = Area(true, "");
    // Settle runs once before typing, so the dictionary is ready; after that, each key click must
    // update the marks with no further wait.
    Settle();
    QTextEdit* editor = EditorOf(*area);

    QTest::keyClicks(editor, "Hello wrold");
    EXPECT_EQ(Marked(editor), (Words{"wrold"}));

    // Five backspaces remove exactly "wrold" and leave "Hello " to type after.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, "world, and a speling");
    // The typed text comes back as plain text, with no trace of the marks.
    EXPECT_EQ(area->Text(), "Hello world, and a speling");
    EXPECT_EQ(Marked(editor), (Words{"speling"}));

    // Return starts a new block, so the marks come from two blocks, still in document order.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "secnd");
    EXPECT_EQ(Marked(editor), (Words{"speling", "secnd"}));
}

TEST_F(SpellCheckTest, MarkingNeverChangesTheText)
{
    const std::string text = "Helo wrold\rsecnd line";
    // Checking starts off, so the HTML captured next is the document before any mark was ever
    // drawn.
    auto area = Area(false, text);
    QTextEdit* editor = EditorOf(*area);
    const QString html = editor->document()->toHtml();
    int changes = 0;
    // Counts every text-change event; turning checking on and off must raise none.
    area->TextChange = [&](wl::TextEdit&) { ++changes; };

    // Checking is turned on, then off, then on again, so drawing marks, clearing them and drawing
    // them again are all covered.
    area->AutomaticallyCheckSpelling(true);
    Settle();
    EXPECT_EQ(Marked(editor), (Words{"Helo", "wrold", "secnd"}));
    area->AutomaticallyCheckSpelling(false);
    wltest::ProcessEvents();
    area->AutomaticallyCheckSpelling(true);
    wltest::ProcessEvents();

    EXPECT_EQ(area->Text(), text);
    EXPECT_EQ(editor->document()->toHtml(), html);
    EXPECT_EQ(changes, 0);
    // Neither an undo step nor the modified flag may come from marking, or the user could undo a
    // mark or be asked to save unchanged text.
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_FALSE(editor->document()->isModified());
}

TEST_F(SpellCheckTest, TurningCheckingOffClearsTheMarks)
{
    auto area = Area(true, "Helo wrold");
    Settle();
    ASSERT_EQ(Marked(EditorOf(*area)).size(), 2u);

    ASSERT_TRUE(area->SetProperty({"AutomaticallyCheckSpelling", false}));
    EXPECT_FALSE(area->AutomaticallyCheckSpelling());
    // No events are processed first, so the marks must be cleared at once.
    EXPECT_TRUE(Marked(EditorOf(*area)).empty());
    area->Text("more mispelt txt");
    wltest::ProcessEvents();
    // While checking is off, new text stays unmarked even after events are processed.
    EXPECT_TRUE(Marked(EditorOf(*area)).empty());

    area->AutomaticallyCheckSpelling(true);
    // Turning checking back on marks the text already there, again with no wait.
    EXPECT_EQ(Marked(EditorOf(*area)), (Words{"mispelt", "txt"}));
}

TEST_F(SpellCheckTest, WithoutAUsableDictionaryNothingIsMarked)
{
    struct Case {
        const char* name;
        std::map<QString, QByteArray> files;
    };
    // Each case's map gives the files to write: nothing, unreadable bytes, empty files, or a word
    // list with no affix file.
    const Case cases[] = {
        {"no dictionary", {}},
        {"damaged dictionary", {{"en_US.aff", QByteArray("\x00\xff\xfe SET", 8)}, {"en_US.dic", "\xff\xfe\x00garbage"}}},
        {"empty dictionary", {{"en_US.aff", ""}, {"en_US.dic", ""}}},
        {"word list without its affixes", {{"en_US.dic", "1\nhello\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own directory, removed at the end of its pass, so files from one case
        // never reach the next.
        QTemporaryDir dir;
        for (const auto& [name, bytes] : c.files)
            WriteFile(dir.filePath(name), bytes);
        wl::SearchSpellingFolders({dir.path().toStdString()});
        // Every case must make the wait report that no dictionary loaded.
        EXPECT_FALSE(wl::WaitForSpellingDictionary());

        auto area = Area(true, "Helo wrold");
        Settle();
        EXPECT_TRUE(Marked(EditorOf(*area)).empty());
        // Text is unchanged even when the dictionary fails to load.
        EXPECT_EQ(area->Text(), "Helo wrold");
    }
}

TEST_F(SpellCheckTest, EightBitDictionaryOfTheUsersLanguageJudgesAccentedWords)
{
    // A Latin-1 dictionary, found for fr_CA through its language's fr_FR.
    WriteFile(folder.filePath("fr_FR.aff"), "SET ISO8859-1\nTRY esaitnrulo\n");
    // The words are stored as Latin-1 bytes, as the affix file's SET line declares; the area's
    // text writes the same words in Unicode. Matching them shows the dictionary's text is
    // converted before words are compared.
    WriteFile(folder.filePath("fr_FR.dic"), "3\nbonjour\ncaf\xe9\nna\xefve\n");
    WriteFile(folder.filePath("en_US.aff"), "SET UTF-8\n");
    WriteFile(folder.filePath("en_US.dic"), "1\nhello\n");
    // LC_MESSAGES and LANG are unset, so LC_ALL alone decides the language.
    const ScopedEnvironment locale({{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", ""}, {"LANG", ""}});
    wl::SearchSpellingFolders({folder.path().toStdString()});

    auto area = Area(true, "bonjour caf\u00e9 na\u00efve hello caf\u00e8 bonjuor \u4e2d\u6587");
    Settle();
    // "hello" is marked although an en_US dictionary sits in the same folder, so only the user's
    // language judges the text. The Chinese word is never marked.
    EXPECT_EQ(Marked(EditorOf(*area)), (Words{"hello", "caf\u00e8", "bonjuor"}));
}

TEST_F(SpellCheckTest, LanguageFollowsTheLocale)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        Words languages;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. A full locale name gives itself, then
    // its language, then en_US; encoding and modifier suffixes are dropped. English lists en_US
    // only once. C, nothing set, and a value that is not a locale name give en_US alone.
    const Case cases[] = {
        {"LANG", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_DE.UTF-8"}}, {"de_DE", "de", "en_US"}},
        {"LC_MESSAGES before LANG",
         {{"LC_ALL", ""}, {"LC_MESSAGES", "pt_BR.UTF-8@latin"}, {"LANG", "de_DE.UTF-8"}},
         {"pt_BR", "pt", "en_US"}},
        {"LC_ALL before all", {{"LC_ALL", "sv_SE"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "de_DE"}}, {"sv_SE", "sv", "en_US"}},
        {"C locale", {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", ""}, {"LANG", "de_DE"}}, {"en_US"}},
        {"nothing set", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}}, {"en_US"}},
        {"English", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US.UTF-8"}}, {"en_US", "en"}},
        {"not a name", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "../../tmp/x"}}, {"en_US"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is restored at the end of each pass, before the next case sets its own.
        const ScopedEnvironment environment(c.environment);
        EXPECT_EQ(wl::SpellingLanguages(), c.languages);
    }
}
