// Reading pictures of every offered format by their content, refusing what is
// no complete picture, encoding for the store, and drawing scaled.

#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/picture.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

const std::string kPictures = std::string(WORDLARK_FIXTURES_DIR) + "/pictures/";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    QTemporaryDir dir;
};

bool Near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 48 && std::abs(actual.green() - expected.green()) < 48 &&
           std::abs(actual.blue() - expected.blue()) < 48;
}

// Every fixture but MacPaint is 16 x 12, red on the left, blue on the right.
void ExpectRedBlue(const wl::Ref<wl::Picture>& picture)
{
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 16);
    EXPECT_EQ(picture->Height(), 12);
    EXPECT_TRUE(Near(picture->_Image().pixelColor(2, 6), Qt::red)) << picture->_Image().pixelColor(2, 6).name().toStdString();
    EXPECT_TRUE(Near(picture->_Image().pixelColor(13, 6), Qt::blue)) << picture->_Image().pixelColor(13, 6).name().toStdString();
}

// 576 x 720, black top-left quarter.
void ExpectMacPaint(const wl::Ref<wl::Picture>& picture)
{
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 576);
    EXPECT_EQ(picture->Height(), 720);
    EXPECT_TRUE(Near(picture->_Image().pixelColor(10, 10), Qt::black));
    EXPECT_TRUE(Near(picture->_Image().pixelColor(500, 10), Qt::white));
    EXPECT_TRUE(Near(picture->_Image().pixelColor(10, 700), Qt::white));
}

const char* const kFixtures[] = {
    "sample.jfif", "sample.jpe", "sample.jpeg", "sample.jpg", "sample.png", "sample.gif", "sample.tif", "sample.tiff",
    "sample.mac",  "sample.pict", "sample.pic", "sample.pct", "sample.bmp", "sample.dib", "sample-macbinary.mac",
};

bool IsMacPaint(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".mac"; }

} // namespace

TEST_F(PictureTest, EveryOfferedExtensionDecodes)
{
    for (const std::string name : kFixtures) {
        SCOPED_TRACE(name);
        auto picture = wl::FolderItem(kPictures + name).OpenAsPicture();
        if (IsMacPaint(name))
            ExpectMacPaint(picture);
        else
            ExpectRedBlue(picture);
    }
}

TEST_F(PictureTest, FormatIsDecidedByContentNotByName)
{
    struct Case {
        const char* fixture;
        const char* savedAs;
    };
    const Case cases[] = {
        {"sample.png", "photo.jpg"},   {"sample.jpg", "drawing.png"}, {"sample.bmp", "scan.dib"},
        {"sample.dib", "scan.bmp"},    {"sample.pict", "old.gif"},   {"sample.gif", "anim"},
        {"sample.tiff", "page.pict"}, {"sample.mac", "paint.pic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedAs);
        auto picture = wl::FolderItem(Write(c.savedAs, ReadAll(kPictures + c.fixture))).OpenAsPicture();
        if (IsMacPaint(c.fixture))
            ExpectMacPaint(picture);
        else
            ExpectRedBlue(picture);
    }
}

TEST_F(PictureTest, TruncatedPicturesGiveNil)
{
    for (const std::string name : kFixtures) {
        const std::string whole = ReadAll(kPictures + name);
        std::vector<std::size_t> cuts{whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4};
        // A MacBinary file ends in padding, which it may lose unharmed.
        if (name != "sample-macbinary.mac")
            cuts.push_back(whole.size() - 1);
        for (std::size_t keep : cuts) {
            SCOPED_TRACE(name + " cut to " + std::to_string(keep) + " of " + std::to_string(whole.size()) + " bytes");
            EXPECT_FALSE(wl::FolderItem(Write("cut-" + name, whole.substr(0, keep))).OpenAsPicture());
        }
    }
}

TEST_F(PictureTest, WhatIsNoPictureGivesNil)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.jpg", ""},
        {"text.png", "This is not a picture, only words.\n"},
        {"zeros.mac", std::string(64 * 1024, '\0')},
        {"ones.bmp", std::string(4096, '\xFF')},
        {"header-only.gif", "GIF89a"},
        {"magic-only.png", "\x89PNG\r\n\x1A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(wl::FolderItem(Write(c.name, c.bytes)).OpenAsPicture());
    }
    EXPECT_FALSE(wl::FolderItem(dir.filePath("missing.png").toStdString()).OpenAsPicture());
    EXPECT_FALSE(wl::FolderItem(dir.path().toStdString()).OpenAsPicture());
}

TEST_F(PictureTest, PipeNamedLikeAPictureGivesNilWithoutWaiting)
{
    const std::string path = dir.filePath("stream.jpg").toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(wl::FolderItem(path).OpenAsPicture());
}

namespace {

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBE32(std::string& d, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

void PutBE16(std::string& d, std::size_t at, std::uint16_t v)
{
    d[at] = static_cast<char>(v >> 8);
    d[at + 1] = static_cast<char>(v);
}

void PutLE16(std::string& d, std::size_t at, std::uint16_t v)
{
    d[at] = static_cast<char>(v);
    d[at + 1] = static_cast<char>(v >> 8);
}

void PutLE32(std::string& d, std::size_t at, std::uint32_t v)
{
    PutLE16(d, at, static_cast<std::uint16_t>(v));
    PutLE16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

// A small file declaring an enormous picture must be refused before the
// decoder tries to allocate it.
TEST_F(PictureTest, HugeDeclaredSizesGiveNil)
{
    std::string png = ReadAll(kPictures + "sample.png");
    PutBE32(png, 16, 100000);
    PutBE32(png, 20, 100000);
    PutBE32(png, 29, Crc32(png.substr(12, 17)));

    std::string jpeg = ReadAll(kPictures + "sample.jpg");
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    PutBE16(jpeg, sof + 5, 65500);
    PutBE16(jpeg, sof + 7, 65500);

    std::string gif = ReadAll(kPictures + "sample.gif");
    PutLE16(gif, 6, 65535);
    PutLE16(gif, 8, 65535);
    const std::size_t descriptor = gif.find(',');
    ASSERT_NE(descriptor, std::string::npos);
    PutLE16(gif, descriptor + 5, 65535);
    PutLE16(gif, descriptor + 7, 65535);

    std::string bmp = ReadAll(kPictures + "sample.dib");
    PutLE32(bmp, 18, 60000);
    PutLE32(bmp, 22, 60000);

    std::string pict = ReadAll(kPictures + "sample.pict");
    PutBE16(pict, 512 + 6, 32000);
    PutBE16(pict, 512 + 8, 32000);

    const std::pair<const char*, std::string> cases[] = {
        {"huge.png", png}, {"huge.jpg", jpeg}, {"huge.gif", gif}, {"huge.bmp", bmp}, {"huge.pict", pict},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(wl::FolderItem(Write(name, bytes)).OpenAsPicture());
    }
}

TEST_F(PictureTest, PngEncodingReadsBackTheSamePixels)
{
    auto picture = wl::FolderItem(kPictures + "sample.gif").OpenAsPicture();
    ASSERT_TRUE(picture);
    const std::string png = picture->Encode("public.png", -1);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    auto back = wl::Picture::FromData(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->_Image().convertToFormat(QImage::Format_ARGB32), picture->_Image().convertToFormat(QImage::Format_ARGB32));

    EXPECT_EQ(picture->Encode("public.jpeg", 90).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_THROW(picture->Encode("public.heic", -1), wl::UnsupportedFormatException);
}

TEST(GraphicsTest, DrawPictureScalesTheSourceRectangleIntoTheTarget)
{
    auto picture = wl::FolderItem(kPictures + "sample.png").OpenAsPicture();
    ASSERT_TRUE(picture);
    QImage surface(40, 40, QImage::Format_ARGB32);
    surface.fill(Qt::black);
    {
        QPainter painter(&surface);
        wl::Graphics g(painter, 40, 40);
        EXPECT_EQ(g.Width(), 40);
        EXPECT_EQ(g.Height(), 40);
        // The whole picture into the top half, its right half into the bottom-left quarter.
        g.DrawPicture(picture, 0, 0, 40, 20, 0, 0, 16, 12);
        g.DrawPicture(picture, 0, 20, 20, 20, 8, 0, 8, 12);
        g.DrawPicture(nullptr, 20, 20, 20, 20, 0, 0, 16, 12);
    }
    EXPECT_TRUE(Near(surface.pixelColor(4, 10), Qt::red));
    EXPECT_TRUE(Near(surface.pixelColor(36, 10), Qt::blue));
    EXPECT_TRUE(Near(surface.pixelColor(2, 30), Qt::blue));
    EXPECT_TRUE(Near(surface.pixelColor(18, 30), Qt::blue));
    EXPECT_EQ(surface.pixelColor(30, 30), QColor(Qt::black)) << "a nil picture draws nothing";
}

// ImageMagick and Qt's TIFF reader share libtiff's process-wide error
// handlers; once ImageMagick has installed its own, a TIFF error met by Qt
// aborts the process. Reading through ImageMagick must leave them alone.
TEST_F(PictureTest, DamagedTiffAfterImageMagickReadsGivesNilWithoutAborting)
{
    ASSERT_TRUE(wl::FolderItem(kPictures + "sample.pict").OpenAsPicture());
    ASSERT_TRUE(wl::FolderItem(kPictures + "sample.mac").OpenAsPicture());
    std::string tiff = ReadAll(kPictures + "sample.tif");
    // The compressed strip follows the 8-byte header.
    for (std::size_t i = 8; i < 20; ++i)
        tiff[i] = '\x5A';
    EXPECT_FALSE(wl::FolderItem(Write("damaged.tif", tiff)).OpenAsPicture());
    ExpectRedBlue(wl::FolderItem(kPictures + "sample.tiff").OpenAsPicture());
}
