// The shipped pictures: read from the resources folder on first use, kept once
// read, looked for again while missing.

#include "app/shipped_pictures.h"
#include "platform/files/files.h"
#include "support/seams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kShipped = std::string(WORDLARK_BINARY_DIR) + "/share/wordlark/";

// The installed pictures as the build lays them out.
class ShippedPicturesBuildTest : public wltest::RuntimeTest {};

// A resources folder of the test's own, empty at first.
class ShippedPicturesTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SetResourcesFolderForTesting(dir.path().toStdString());
    }

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ShippedPicturesTest, MissingPictureIsLookedForAgainThenKept)
{
    struct Case {
        const char* file;
        wl::Ref<wl::Picture> (*accessor)();
    };
    const Case cases[] = {{"AddPicture.JPG", wordlark::global::AddPicture}, {"WLKLogoSM.jpg", wordlark::global::WLKLogoSM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(c.accessor());
        EXPECT_FALSE(c.accessor());

        fs::copy_file(kShipped + c.file, Path(c.file));
        auto first = c.accessor();
        ASSERT_TRUE(first) << "looked for again while missing";

        // Once read, the file is not read again: the same picture comes back
        // even after the file is gone.
        fs::remove(Path(c.file));
        EXPECT_EQ(c.accessor(), first);
        EXPECT_EQ(c.accessor(), first);
    }
}

TEST_F(ShippedPicturesTest, FileNamesMatchAsWritten)
{
    fs::copy_file(kShipped + std::string("AddPicture.JPG"), Path("AddPicture.jpg"));
    fs::copy_file(kShipped + std::string("WLKLogoSM.jpg"), Path("WLKLogoSM.JPG"));
    EXPECT_FALSE(wordlark::global::AddPicture());
    EXPECT_FALSE(wordlark::global::WLKLogoSM());
}

TEST_F(ShippedPicturesTest, UnreadablePictureIsNilAndTriedAgain)
{
    std::ofstream(Path("AddPicture.JPG")) << "not a picture";
    EXPECT_FALSE(wordlark::global::AddPicture());
    fs::copy_file(kShipped + std::string("AddPicture.JPG"), Path("AddPicture.JPG"), fs::copy_options::overwrite_existing);
    EXPECT_TRUE(wordlark::global::AddPicture());
}

TEST_F(ShippedPicturesBuildTest, BuildInstallsSquareDefaultPictureAndSmallLogo)
{
    auto add = wordlark::global::AddPicture();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->Width(), add->Height());
    EXPECT_GE(add->Width(), 110) << "a cell draws it at 110 x 110";
    auto logo = wordlark::global::WLKLogoSM();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->Width(), logo->Height());
    EXPECT_LE(logo->Width(), 128);
}
