// File types: registration on conversion, un-registration when a field is set
// again, and the picture file type set the open-file dialog offers.

#include "app/file_types_pics.h"
#include "platform/files/filetype.h"
#include "support/seams.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts registry entries under `name`; each match adds the bool as 0 or 1, so a count above one
// shows a double registration.
int CountRegistered(const std::string& name)
{
    int count = 0;
    for (const auto& type : wl::RegisteredFileTypes())
        count += type.name == name;
    return count;
}

class FileTypeTest : public wltest::RuntimeTest {};
class FileTypesPicsTest : public wltest::RuntimeTest {};

} // namespace

TEST_F(FileTypeTest, ConversionRegistersOnceAndSettingAFieldUnregisters)
{
    wl::FileType type;
    type.Name("Text/Plain");
    type.Extensions(".txt");
    EXPECT_FALSE(type.Registered());
    EXPECT_EQ(CountRegistered("Text/Plain"), 0);

    // Both conversions return the name, yet the count stays at one: only the first conversion
    // registers.
    EXPECT_EQ(std::string(type), "Text/Plain");
    EXPECT_EQ(type.Operator_Convert(), "Text/Plain");
    EXPECT_EQ(CountRegistered("Text/Plain"), 1);
    EXPECT_EQ(wl::FileTypeExtensions("Text/Plain"), std::vector<std::string>{".txt"});

    struct Case {
        const char* field;
        std::function<void(wl::FileType&)> set;
    };
    // Setting Name to the value it already has still unregisters, so a setter unregisters whether
    // or not the value changes.
    const Case cases[] = {
        {"Name", [](wl::FileType& t) { t.Name("Text/Plain"); }},
        {"Extensions", [](wl::FileType& t) { t.Extensions(".txt;.text"); }},
        {"MacType", [](wl::FileType& t) { t.MacType("TEXT"); }},
        {"MacCreator", [](wl::FileType& t) { t.MacCreator("ttxt"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        c.set(type);
        EXPECT_FALSE(type.Registered());
        EXPECT_EQ(CountRegistered("Text/Plain"), 0);
        type.Operator_Convert();
        EXPECT_EQ(CountRegistered("Text/Plain"), 1);
    }
    // After the loop only one entry remains, and it holds the values of the last setters, so
    // registering again replaces the old entry.
    const auto registered = wl::RegisteredFileTypes();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].extensions, ".txt;.text") << "registered anew with the fields as they are now";
    EXPECT_EQ(registered[0].macType, "TEXT");
    EXPECT_EQ(registered[0].macCreator, "ttxt");
}

// The registration lasts only as long as the object: once `type` goes at the closing brace, the
// name has no extensions.
TEST_F(FileTypeTest, ReleasedTypeIsNoLongerOffered)
{
    {
        wl::FileType type;
        type.Name("Gone");
        type.Extensions(".g");
        type.Operator_Convert();
        EXPECT_EQ(wl::FileTypeExtensions("Gone").size(), 1u);
    }
    EXPECT_TRUE(wl::FileTypeExtensions("Gone").empty());
}

TEST_F(FileTypesPicsTest, ImageAllStandsForTheFourteenExtensionsInOrder)
{
    // AllSupport is null until _Initialize builds the picture type.
    EXPECT_FALSE(wordlark::FileTypesPics::AllSupport()) << "nothing before start-up builds it";
    wordlark::FileTypesPics::_Initialize();
    auto type = wordlark::FileTypesPics::AllSupport();
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->Registered());
    EXPECT_EQ(type->MacType(), "");
    EXPECT_EQ(type->MacCreator(), "");
    EXPECT_EQ(std::string(*type), "Image/All");
    EXPECT_EQ(CountRegistered("Image/All"), 1) << "later conversions do not register again";
    // The list must match in this order as well as in content.
    EXPECT_EQ(wl::FileTypeExtensions("Image/All"),
              (std::vector<std::string>{".jfif", ".jpe", ".jpeg", ".jpg", ".png", ".gif", ".tif", ".tiff", ".mac",
                                        ".pict", ".pic", ".pct", ".bmp", ".dib"}));

    // The test drops its own reference first; Release then leaves AllSupport null and no Image/All
    // entry, as the end of scope did for "Gone" above.
    type.reset();
    wordlark::FileTypesPics::Release();
    EXPECT_FALSE(wordlark::FileTypesPics::AllSupport());
    EXPECT_EQ(CountRegistered("Image/All"), 0);
}
