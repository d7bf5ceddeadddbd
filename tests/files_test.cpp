// File references, the preferences folder and the resources folder.

#include "platform/files/files.h"
#include "support/seams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The test changes HOME and XDG_CONFIG_HOME; the fixture puts them back.
class FilesTest : public wltest::RuntimeTest {
protected:
    // Joins `name` onto the fixture's temporary folder, which is new for each test and removed
    // with the fixture, so tests never see each other's files.
    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir;
};

} // namespace

// A child must be one plain name: empty, ".", "..", a name with a slash or an absolute path all
// give null, and the root folder has no parent.
TEST_F(FilesTest, ChildAndParentWalkThePath)
{
    wl::FolderItem root(dir.path().toStdString());
    auto child = root.Child("WLKE");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->NativePath(), Path("WLKE"));
    EXPECT_EQ(child->Name(), "WLKE");
    EXPECT_EQ(wl::Deref(child->Parent()).NativePath(), root.NativePath());
    EXPECT_FALSE(wl::FolderItem("/").Parent());

    for (const char* bad : {"", ".", "..", "a/b", "/etc"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(root.Child(bad));
    }
    // The length 8 keeps the NUL inside the string; built from a plain C string, the name would
    // end at it and read "nul".
    EXPECT_FALSE(root.Child(std::string("nul\0byte", 8)));
}

TEST_F(FilesTest, CopiedReferenceNamesTheSameItem)
{
    auto original = wl::FolderItem(dir.path().toStdString()).Child("WLKDB.rsd");
    // The copy is made with the copy constructor; that it later sees the file written through the
    // original's path shows that Exists looks at the disk on each call.
    auto copy = std::make_shared<wl::FolderItem>(*original);
    EXPECT_EQ(copy->NativePath(), original->NativePath());
    EXPECT_FALSE(copy->Exists());
    std::ofstream(original->NativePath()) << "x";
    EXPECT_TRUE(copy->Exists());
}

// CreateAsFolder makes one level only: it returns false when the folder is already there and when
// its parent is missing.
TEST_F(FilesTest, CreateAsFolderMakesOneLevelAndReportsFailure)
{
    wl::FolderItem folder(Path("WLKE"));
    EXPECT_FALSE(folder.Exists());
    EXPECT_TRUE(folder.CreateAsFolder());
    EXPECT_TRUE(folder.Exists());
    EXPECT_TRUE(folder.Directory());
    EXPECT_FALSE(folder.CreateAsFolder()) << "it exists already";
    EXPECT_FALSE(wl::FolderItem(Path("missing/WLKE")).CreateAsFolder());
}

// The first move must fail and leave "old" holding "old"; the move to the free name "store" then
// succeeds, and a second Delete of the same name returns false.
TEST_F(FilesTest, MoveToNeverReplacesAnExistingItem)
{
    std::ofstream(Path("new")) << "new";
    std::ofstream(Path("old")) << "old";
    wl::FolderItem moving(Path("new"));
    EXPECT_FALSE(moving.MoveTo(wl::FolderItem(Path("old"))));
    std::ifstream old(Path("old"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");

    EXPECT_TRUE(moving.MoveTo(wl::FolderItem(Path("store"))));
    EXPECT_FALSE(moving.Exists());
    EXPECT_TRUE(wl::FolderItem(Path("store")).Exists());
    EXPECT_TRUE(wl::FolderItem(Path("store")).Delete());
    EXPECT_FALSE(wl::FolderItem(Path("store")).Delete());
}

// XDG_CONFIG_HOME counts only when it is set, non-empty and absolute; in each other case the
// preferences folder is $HOME/.config.
TEST_F(FilesTest, PreferencesFollowTheXdgRule)
{
    const std::string home = Path("home");
    const std::string config = Path("config");
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* name;
        std::optional<std::string> xdgConfigHome;
        std::string expected;
    };
    const Case cases[] = {
        {"set", config, config},
        {"unset", std::nullopt, home + "/.config"},
        {"empty", "", home + "/.config"},
        {"relative", "relative/config", home + "/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgConfigHome)
            setenv("XDG_CONFIG_HOME", c.xdgConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        auto preferences = wl::SpecialFolder::Preferences();
        ASSERT_TRUE(preferences);
        EXPECT_EQ(preferences->NativePath(), c.expected);
        // In the unset case HOME has no .config yet, so this check shows Preferences making the
        // folder.
        EXPECT_TRUE(preferences->Directory()) << "made when missing";
    }
}

TEST_F(FilesTest, ResourcesFolderIsShareWordlarkBesideTheExecutablesBin)
{
    // Test programs are built into bin/, like the program itself.
    auto executable = wl::ApplicationFile();
    ASSERT_TRUE(executable);
    EXPECT_EQ(wl::Deref(executable->Parent()).Name(), "bin");
    auto resources = wl::ResourcesFolder();
    ASSERT_TRUE(resources);
    // Both sides go through canonical, so links or ".." in either path do not make equal folders
    // compare unequal.
    EXPECT_EQ(fs::canonical(resources->NativePath()), fs::canonical(std::string(WORDLARK_BINARY_DIR) + "/share/wordlark"));

    // An override that names a missing folder makes ResourcesFolder null rather than falling back;
    // once the folder exists it is returned as given.
    wl::SetResourcesFolderForTesting(Path("elsewhere"));
    EXPECT_FALSE(wl::ResourcesFolder()) << "a folder that does not exist is not found";
    fs::create_directories(Path("elsewhere"));
    ASSERT_TRUE(wl::ResourcesFolder());
    EXPECT_EQ(wl::ResourcesFolder()->NativePath(), Path("elsewhere"));
    // Setting an empty path clears the override, so the folder found beside the executable comes
    // back.
    wl::SetResourcesFolderForTesting("");
    EXPECT_EQ(fs::canonical(wl::Deref(wl::ResourcesFolder()).NativePath()), fs::canonical(resources->NativePath()));
}
