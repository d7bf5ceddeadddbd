// Starting on a store that is not what the program made: empty, random,
// truncated, bit-flipped, a folder, a link, other tables, missing rows, wrong
// kinds of value, huge values, many rows. The program starts, shows what it
// can, tells the user at most once, and writes nothing to the file until the
// user edits.

#include "board/window_main.h"
#include "platform/ui/application.h"
#include "support/board_fixture.h"
#include "support/fault_vfs.h"
#include "support/files_and_pictures.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

using wltest::ReadAll;

// Opens in binary mode and truncates, so an empty string leaves a zero-length file rather than no
// file.
void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs statements on a copy of a store through SQLite itself.
void RunSql(const fs::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Because ASSERT_EQ may only be used in a void function, a failed open returns from RunSql at
    // once. If nothing is at the path, sqlite3_open creates a new database, which the "other
    // tables only" case relies on after its folder is remade empty.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The error text is null on success, so an empty string is streamed instead.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// What is at a path, down to the link and the time it was last written.
std::string Fingerprint(const fs::path& path)
{
    struct stat status {};
    // lstat describes a link itself rather than what it points to, so replacing a link's target
    // with a file would change the print.
    if (::lstat(path.c_str(), &status) != 0)
        return "absent";
    // The nanosecond write time makes even a rewrite of identical bytes show up as a change.
    std::string print = std::to_string(status.st_mode) + "/" + std::to_string(status.st_size) + "/" +
                        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    if (S_ISLNK(status.st_mode))
        return print + " -> " + fs::read_symlink(path).string();
    // Only regular files add a hash of their bytes; folders and other kinds are judged by mode,
    // size and time alone.
    if (S_ISREG(status.st_mode))
        return print + "/" + std::to_string(std::hash<std::string>{}(ReadAll(path)));
    return print;
}

class MalformedStoreTest : public wltest::BoardTest {};

} // namespace

TEST_F(MalformedStoreTest, StartsShowsWhatItCanTellsAtMostOnceAndWritesNothing)
{
    MakeStore();
    const std::string good = ReadAll(StorePath());
    const fs::path folder = StorePath().parent_path();
    // This lies outside the store's folder, so the remove_all at the top of each case leaves it
    // alone and it is removed separately.
    const fs::path elsewhere = fs::path(m_preferences.path().toStdString()) / "elsewhere.rsd";
    // A fixed seed makes the random bytes the same on every run, so a failing case can be
    // repeated.
    std::mt19937 random(154);
    auto randomBytes = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(random() & 0xff);
        return bytes;
    };
    // Starting at byte 100 leaves SQLite's 100-byte header untouched. Each step flips bit at % 8,
    // so byte 100 is XORed with 0x10 and byte 101 with 0x20.
    auto flipped = [&](std::size_t every) {
        std::string bytes = good;
        for (std::size_t at = 100; at < bytes.size(); at += every)
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (at % 8)));
        return bytes;
    };
    auto changed = [&](const std::string& sql) {
        // The good bytes are captured by reference because they outlive every case, while the SQL
        // is copied because the argument is a temporary.
        return [&good, sql](const fs::path& store) {
            WriteAll(store, good);
            RunSql(store, sql);
        };
    };

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // Told exactly once; otherwise at most once.
        bool told;
        // What the first cell then holds, where it is known.
        const char* firstWords;
    };
    // In "50,000 rows" the recursive query counts from 155 to 50154, which gives 50154 - 155 + 1 =
    // 50000 new IDs above the default cells. In "10 MB of words", printf pads one 'w' to
    // 10,000,000 characters.
    const Case cases[] = {
        {"empty", [](const fs::path& store) { WriteAll(store, ""); }, true, ""},
        {"random bytes", [&](const fs::path& store) { WriteAll(store, randomBytes(64 * 1024)); }, true, ""},
        {"random bytes after a database header",
         [&](const fs::path& store) { WriteAll(store, good.substr(0, 100) + randomBytes(good.size() - 100)); }, true, ""},
        {"truncated to half", [&](const fs::path& store) { WriteAll(store, good.substr(0, good.size() / 2)); }, false,
         nullptr},
        {"truncated to one page", [&](const fs::path& store) { WriteAll(store, good.substr(0, 4096)); }, true, ""},
        {"a bit flipped now and then", [&](const fs::path& store) { WriteAll(store, flipped(40000)); }, false, nullptr},
        {"bits flipped all over", [&](const fs::path& store) { WriteAll(store, flipped(997)); }, false, nullptr},
        {"a folder", [](const fs::path& store) { fs::create_directory(store); }, true, ""},
        {"a link to a good store",
         [&](const fs::path& store) {
             // The good store is written outside the folder, and the link is the only thing at the
             // store path.
             WriteAll(elsewhere, good);
             fs::create_symlink(elsewhere, store);
         },
         false, "Add Text Here"},
        {"a link to nothing", [&](const fs::path& store) { fs::create_symlink(folder / "nothing.rsd", store); }, true, ""},
        {"other tables only", [](const fs::path& store) { RunSql(store, "create table Notes (Body text); insert into Notes values ('x')"); },
         true, ""},
        {"missing rows", changed("delete from Pictures where ID % 2 = 0; delete from Tabs where ID > 5"), true,
         "Add Text Here"},
        {"text where a picture belongs", changed("update Pictures set Pic = 'not a picture'"), false, "Add Text Here"},
        {"a picture that does not decode",
         changed("update Pictures set Pic = x'89504E470D0A1A0A0000000D49484452FFFFFFFF'"), false, "Add Text Here"},
        {"a number where words belong", changed("update Pictures set Text = 42 where ID = 1"), false, "42"},
        {"10 MB of words", changed("update Pictures set Text = printf('%.*c', 10000000, 'w') where ID = 1"), false,
         nullptr},
        {"50,000 rows",
         changed("insert into Pictures (ID, Pic, Text) with recursive n(i) as (select 155 union all select i + 1 "
                 "from n where i < 50154) select i, randomblob(64), 'row ' || i from n"),
         false, "Add Text Here"},
        {"columns missing",
         changed("alter table Pictures rename to Old; create table Pictures (ID integer primary key, Text varchar); "
                 "insert into Pictures select ID, Text from Old; drop table Old"),
         true, nullptr},
    };

    // Each case starts from a freshly made, empty folder, and any earlier link target is removed
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove(elsewhere);
        fs::create_directories(folder);
        c.make(StorePath());
        const std::string before = Fingerprint(StorePath());
        // The link's target is fingerprinted too, so a write that follows the link is also caught.
        const std::string target = Fingerprint(elsewhere);
        // Clearing the messages makes the count below apply to this case only.
        messages->texts.clear();

        wl::Ref<WindowMain> main;
        ASSERT_NO_THROW(main = Start());
        ASSERT_TRUE(main);
        EXPECT_TRUE(main->IsMaximized());
        if (c.told) {
            EXPECT_EQ(messages->texts.size(), 1u);
        } else {
            EXPECT_LE(messages->texts.size(), 1u);
        }
        // Whoever tells, start-up or the board, names the store.
        for (const auto& text : messages->texts)
            EXPECT_NE(text.find("WLKDB.rsd"), std::string::npos) << text;
        if (c.firstWords) {
            EXPECT_EQ(main->CClassA[1]->SpeakText, c.firstWords);
        }

        // A save with nothing edited, as after a cancelled picture dialog,
        // writes nothing either.
        main->SavePrefs();
        // The shutdown and runtime reset give the next case a fresh start. The presenter is set
        // again afterwards so later messages still reach the same collector.
        main->Close();
        wltest::ProcessEvents();
        wordlark::Finalise();
        wl::ResetRuntimeForTesting();
        wl::SetMessageBoxPresenter(messages);
        // The check comes after closing, so a write made during shutdown would also change the
        // print.
        EXPECT_EQ(Fingerprint(StorePath()), before);
        EXPECT_EQ(Fingerprint(elsewhere), target);
    }
}

TEST_F(MalformedStoreTest, AnEditOnAStoreWithMissingRowsIsSavedWhole)
{
    MakeStore();
    // Only cells 1 to 100 remain, so cell 120 has no row in the store while cell 3 does.
    ChangeStore("delete from Pictures where ID > 100");
    auto main = Start();
    // Exactly one message is expected at start for the missing rows.
    ASSERT_EQ(messages->texts.size(), 1u);
    main->CClassA[120]->SpeakText = "one hundred and twenty";
    main->CClassA[3]->SpeakText = "three";
    main->SavePrefs();
    // The save itself must add no further message.
    EXPECT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(wltest::IntegrityCheck(StorePath().string()), "ok");
    EXPECT_EQ(StoredText("Pictures", 120), "one hundred and twenty");
    EXPECT_EQ(StoredText("Pictures", 3), "three");
    // Cell 121 was deleted and never edited, so after the save it is still expected to have no
    // row.
    EXPECT_EQ(StoredText("Pictures", 121), "<missing>");
}
