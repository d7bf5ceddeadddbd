// The open-file dialog as the user meets it: the folder it opens in, and its
// filter, which reads as a person writes extensions yet takes names in any
// case.

#include "app/file_types_pics.h"
#include "platform/ui/file_dialog.h"
#include "support/board_fixture.h"
#include "support/wait.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QSignalSpy>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileDialogTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SetFileChooser(files);
    }
    void TearDown() override
    {
        wl::SetFileChooser(nullptr);
        RuntimeTest::TearDown();
    }

    // The folder the next dialog opens in.
    std::string NextFolder()
    {
        (void)wl::GetOpenFolderItem("Image/All");
        return files->setups.back().folder;
    }

    std::shared_ptr<wltest::PreparedFileChooser> files = std::make_shared<wltest::PreparedFileChooser>();
};

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

} // namespace

// The first dialog of a run opens where the user keeps pictures; each later
// one where the last picture was chosen, which a cancel does not change.
TEST_F(FileDialogTest, OpensInThePicturesFolderThenWhereTheLastPictureWasChosen)
{
    const fs::path top = TempPath("homes");
    struct Case {
        const char* name;
        // The XDG_PICTURES_DIR line of user-dirs.dirs, none when null.
        const char* userDirsLine;
        // The folders made in the home folder.
        std::vector<std::string> made;
        // Where the first dialog opens, in the home folder.
        std::string first;
    };
    const Case cases[] = {
        {"XDG pictures folder", "XDG_PICTURES_DIR=\"$HOME/Photos\"", {"Photos", "Pictures"}, "Photos"},
        {"no user-dirs.dirs: the usual Pictures", nullptr, {"Pictures"}, "Pictures"},
        {"XDG pictures folder missing", "XDG_PICTURES_DIR=\"$HOME/Photos\"", {}, ""},
        {"no pictures folder at all", nullptr, {}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wl::ForgetChosenFolderForTesting();
        const fs::path home = top / std::to_string(++n) / "home", config = top / std::to_string(n) / "config";
        fs::create_directories(home);
        fs::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (c.userDirsLine)
            std::ofstream(config / "user-dirs.dirs") << c.userDirsLine << "\n";
        for (const auto& folder : c.made)
            fs::create_directories(home / folder);
        wordlark::FileTypesPics::_Initialize();
        const fs::path first = c.first.empty() ? home : home / c.first;

        EXPECT_EQ(fs::path(NextFolder()), first);
        const fs::path chosen = top / std::to_string(n) / "elsewhere" / "juice.png";
        Touch(chosen);
        files->answers = {chosen.string()};
        (void)wl::GetOpenFolderItem("Image/All");
        EXPECT_EQ(fs::path(NextFolder()), chosen.parent_path()) << "after a file was chosen";
        EXPECT_EQ(fs::path(NextFolder()), chosen.parent_path()) << "after a cancel";
        // A folder that has gone since is not offered.
        fs::remove_all(chosen.parent_path());
        EXPECT_EQ(fs::path(NextFolder()), first) << "after the folder went";
    }
}

// The filter shows each extension once, as written, and the dialog lists the
// files of every listed extension whatever their case, and no others.
TEST_F(FileDialogTest, TheFilterReadsAsWrittenAndTakesNamesInAnyCase)
{
    wordlark::FileTypesPics::_Initialize();
    const wl::OpenFileDialogSetup setup = wl::OpenFileDialogFor("Image/All");
    std::string patterns;
    for (const std::string& extension : wl::FileTypeExtensions("Image/All"))
        patterns += (patterns.empty() ? "*" : " *") + extension;
    EXPECT_EQ(setup.nameFilter, "Image/All (" + patterns + ")");

    const fs::path folder = TempPath("photos");
    const std::set<std::string> offered = {"PHOTO.JPG", "cat.jpeg", "Scan.Tiff", "old.PICT", "x.mac", "y.Dib",
                                           "z.gif"};
    for (const auto& name : offered)
        Touch(folder / name);
    for (const char* name : {"notes.txt", "jpg", "photo.jpg.bak"})
        Touch(folder / name);

    auto dialog = wl::MakeOpenFileDialog({folder.string(), setup.nameFilter}, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    auto* list = dialog->findChild<QListView*>("listView");
    ASSERT_TRUE(model && list);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog->show();
    std::set<std::string> listed;
    ASSERT_TRUE(wltest::WaitUntil([&] {
        QCoreApplication::processEvents();
        listed.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            listed.insert(list->model()->index(row, 0, root).data().toString().toStdString());
        return !loaded.isEmpty() && listed == offered;
    })) << "listed: " << ::testing::PrintToString(listed);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.string());
}
