// Reading pictures of every offered format by their content, refusing what is
// no complete picture, encoding for the store, and drawing scaled.

#include "app/file_types_pics.h"
#include "platform/core/background_work.h"
#include "platform/files/files.h"
#include "platform/ui/graphics.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"
#include "support/seams.h"
#include "support/wait.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

const std::string kPictures = std::string(WORDLARK_FIXTURES_DIR) + "/pictures/";

using wltest::ReadAll;

std::uint32_t GetBE16(const std::string& d, std::size_t at)
{
    return static_cast<std::uint8_t>(d[at]) << 8 | static_cast<std::uint8_t>(d[at + 1]);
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
    EXPECT_TRUE(Near(picture->decodedImage().pixelColor(2, 6), Qt::red)) << picture->decodedImage().pixelColor(2, 6).name().toStdString();
    EXPECT_TRUE(Near(picture->decodedImage().pixelColor(13, 6), Qt::blue)) << picture->decodedImage().pixelColor(13, 6).name().toStdString();
}

// 576 x 720, black top-left quarter.
void ExpectMacPaint(const wl::Ref<wl::Picture>& picture)
{
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 576);
    EXPECT_EQ(picture->Height(), 720);
    EXPECT_TRUE(Near(picture->decodedImage().pixelColor(10, 10), Qt::black));
    EXPECT_TRUE(Near(picture->decodedImage().pixelColor(500, 10), Qt::white));
    EXPECT_TRUE(Near(picture->decodedImage().pixelColor(10, 700), Qt::white));
}

// Every fixture file: one per offered extension, and variants of some.
std::vector<std::string> AllFixtures()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kPictures))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The extensions the open-file dialog offers for pictures.
std::vector<std::string> OfferedExtensions()
{
    wordlark::FileTypesPics::_Initialize();
    std::vector<std::string> extensions;
    std::stringstream list(wl::Deref(wordlark::FileTypesPics::AllSupport()).Extensions());
    for (std::string extension; std::getline(list, extension, ';');)
        extensions.push_back(extension);
    wordlark::FileTypesPics::Release();
    return extensions;
}

bool IsMacPaint(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".mac"; }

} // namespace

// Adding an extension to the offered list without a reader for it fails here.
TEST_F(PictureTest, EveryOfferedExtensionDecodes)
{
    const std::vector<std::string> extensions = OfferedExtensions();
    ASSERT_FALSE(extensions.empty());
    for (const std::string& extension : extensions) {
        const std::string name = "sample" + extension;
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(kPictures + name)) << "no fixture for an offered extension";
        auto picture = wl::FolderItem(kPictures + name).OpenAsPicture();
        if (IsMacPaint(name))
            ExpectMacPaint(picture);
        else
            ExpectRedBlue(picture);
    }
}

TEST_F(PictureTest, EveryFixtureDecodesFromFileAndFromData)
{
    for (const std::string& name : AllFixtures()) {
        SCOPED_TRACE(name);
        const auto check = IsMacPaint(name) ? ExpectMacPaint : ExpectRedBlue;
        check(wl::FolderItem(kPictures + name).OpenAsPicture());
        check(wl::Picture::FromData(ReadAll(kPictures + name)));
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

// Every prefix of every fixture is an incomplete picture.
TEST_F(PictureTest, TruncatedPicturesGiveNil)
{
    for (const std::string& name : AllFixtures()) {
        const std::string whole = ReadAll(kPictures + name);
        std::size_t wholeData = whole.size();
        // A MacBinary file ends in padding, which it may lose unharmed.
        if (name == "sample-macbinary.mac")
            wholeData = 128 + (std::uint32_t{GetBE16(whole, 83)} << 16 | GetBE16(whole, 85));
        for (std::size_t keep = 0; keep < wholeData; ++keep) {
            SCOPED_TRACE(name + " cut to " + std::to_string(keep) + " of " + std::to_string(whole.size()) + " bytes");
            EXPECT_FALSE(wl::Picture::FromData(whole.substr(0, keep)));
        }
        for (std::size_t keep : {wholeData / 4, wholeData / 2, wholeData * 3 / 4, wholeData - 1}) {
            SCOPED_TRACE(name + " file cut to " + std::to_string(keep) + " bytes");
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
    PutBE32(png, 29, wltest::Crc32(png.substr(12, 17)));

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

namespace {

bool EndsWith(const std::string& name, const std::string& end)
{
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The fixture's bytes declaring a picture of width x height instead of its
// own, as a damaged or hostile file may; empty when its format has a fixed size.
std::string WithDeclaredSize(const std::string& name, std::string d, std::uint32_t width, std::uint32_t height)
{
    auto w16 = static_cast<std::uint16_t>(width), h16 = static_cast<std::uint16_t>(height);
    if (EndsWith(name, ".png")) {
        PutBE32(d, 16, width);
        PutBE32(d, 20, height);
        PutBE32(d, 29, wltest::Crc32(d.substr(12, 17)));
    } else if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg") || EndsWith(name, ".jfif") || EndsWith(name, ".jpe")) {
        for (std::size_t at = 2; at + 4 <= d.size(); at += 2 + GetBE16(d, at + 2)) {
            const auto marker = static_cast<std::uint8_t>(d[at + 1]);
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                PutBE16(d, at + 5, h16);
                PutBE16(d, at + 7, w16);
                break;
            }
        }
    } else if (EndsWith(name, ".gif")) {
        PutLE16(d, 6, w16);
        PutLE16(d, 8, h16);
        std::size_t at = 13 + ((d[10] & 0x80) ? 3u << ((d[10] & 7) + 1) : 0);
        while (d[at] == '!') // extensions before the first frame
            for (at += 2; d[at] != 0; at += 1 + static_cast<std::uint8_t>(d[at]))
                ;
        for (; d[at] == '\0'; ++at)
            ;
        PutLE16(d, at + 5, w16);
        PutLE16(d, at + 7, h16);
    } else if (EndsWith(name, ".tif") || EndsWith(name, ".tiff")) {
        EXPECT_EQ(d[0], 'I');
        const std::size_t directory = static_cast<std::uint8_t>(d[4]) | static_cast<std::uint8_t>(d[5]) << 8;
        const std::size_t entries = static_cast<std::uint8_t>(d[directory]);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t entry = directory + 2 + 12 * i;
            const auto tag = static_cast<std::uint8_t>(d[entry]) | static_cast<std::uint8_t>(d[entry + 1]) << 8;
            if (tag == 256 || tag == 257)
                PutLE32(d, entry + 8, tag == 256 ? width : height);
        }
    } else if (EndsWith(name, ".bmp") || EndsWith(name, ".dib")) {
        PutLE32(d, 18, width);
        PutLE32(d, 22, height);
    } else if (EndsWith(name, ".pict") || EndsWith(name, ".pct") || EndsWith(name, ".pic")) {
        // The frame's coordinates are signed 16-bit numbers.
        const std::size_t frame = EndsWith(name, ".pic") ? 2 : 512 + 2;
        PutBE16(d, frame + 4, static_cast<std::uint16_t>(GetBE16(d, frame) + std::min<std::uint32_t>(height, 32000)));
        PutBE16(d, frame + 6, static_cast<std::uint16_t>(GetBE16(d, frame + 2) + std::min<std::uint32_t>(width, 32000)));
    } else {
        return {};
    }
    return d;
}

} // namespace

// A file whose data cannot fill the picture it declares, or that declares far
// too many pixels, gives nil without the decoder allocating the picture.
TEST_F(PictureTest, DeclaredSizesTheDataCannotFillGiveNil)
{
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{4096, 4096}, {8000, 8000}, {50000, 50000}};
    for (const std::string& name : AllFixtures()) {
        for (const auto& [width, height] : sizes) {
            const std::string bytes = WithDeclaredSize(name, ReadAll(kPictures + name), width, height);
            if (bytes.empty())
                continue;
            SCOPED_TRACE(name + " declaring " + std::to_string(width) + " x " + std::to_string(height));
            EXPECT_FALSE(wl::Picture::FromData(bytes));
            EXPECT_FALSE(wl::FolderItem(Write("declared-" + name, bytes)).OpenAsPicture());
        }
    }
}

namespace {

// Photo-like: noise over red and blue halves, so that PNG cannot squeeze it.
QImage NoisyRedBlue(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(40));
            image.setPixel(x, y, x < width / 2 ? qRgb(215 + noise, noise, noise) : qRgb(noise, noise, 215 + noise));
        }
    return image;
}

} // namespace

TEST_F(PictureTest, PngDataIsKeptAndDecodedOnlyAtTheSizeItIsDrawn)
{
    const QImage image = NoisyRedBlue(640, 480);
    const std::string png = wltest::PngOf(image, 0);
    ASSERT_NE(png, wltest::PngOf(image, -1)) << "the kept data must differ from a fresh encoding";

    auto picture = wl::Picture::FromData(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 640);
    EXPECT_EQ(picture->Height(), 480);
    EXPECT_EQ(picture->decodedBytes(), 0u);
    EXPECT_EQ(picture->Encode("public.png", -1), png);

    QImage surface(64, 48, QImage::Format_ARGB32);
    surface.fill(Qt::black);
    {
        QPainter painter(&surface);
        wl::Graphics g(painter, 64, 48);
        g.DrawPicture(picture, 0, 0, 64, 48, 0, 0, 640, 480);
        g.DrawPicture(picture, 0, 0, 64, 48, 0, 0, 640, 480);
    }
    EXPECT_TRUE(Near(surface.pixelColor(2, 24), Qt::red));
    EXPECT_TRUE(Near(surface.pixelColor(61, 24), Qt::blue));
    EXPECT_GT(picture->decodedBytes(), 0u);
    EXPECT_LE(picture->decodedBytes(), 64u * 48u * 4u);

    // The whole picture is there on demand, and not kept.
    EXPECT_EQ(picture->decodedImage().convertToFormat(QImage::Format_RGB32), image);
    EXPECT_LE(picture->decodedBytes(), 64u * 48u * 4u);
    EXPECT_EQ(picture->Encode("public.jpeg", 90).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(picture->Encode("public.png", -1), png);
}

TEST_F(PictureTest, PngFileIsKeptAsItsBytesAndOtherFormatsEncodeOnce)
{
    const std::string png = ReadAll(kPictures + "sample.png");
    auto picture = wl::FolderItem(kPictures + "sample.png").OpenAsPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Encode("public.png", -1), png);
    EXPECT_EQ(picture->decodedBytes(), 0u);

    // Once encoded to PNG, a decoded picture keeps the encoding in place of its pixels.
    auto gif = wl::FolderItem(kPictures + "sample.gif").OpenAsPicture();
    ASSERT_TRUE(gif);
    const std::string encoded = gif->Encode("public.png", -1);
    EXPECT_EQ(gif->decodedBytes(), 0u);
    EXPECT_EQ(gif->Encode("public.png", -1), encoded);
    ExpectRedBlue(gif);
}

// PNG data is checked by its structure only; pixel data that proves unreadable
// when drawn draws nothing. A file chosen by the user is decoded once and so
// refused at once.
TEST_F(PictureTest, PngWithUnreadablePixelsDrawsNothingAndItsFileGivesNil)
{
    const std::string png = wltest::WithUnreadablePixels(wltest::PngOf(NoisyRedBlue(64, 48), -1));

    auto picture = wl::Picture::FromData(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_TRUE(picture->decodedImage().isNull());
    QImage surface(20, 20, QImage::Format_ARGB32);
    surface.fill(Qt::black);
    {
        QPainter painter(&surface);
        wl::Graphics(painter, 20, 20).DrawPicture(picture, 0, 0, 20, 20, 0, 0, 64, 48);
    }
    EXPECT_EQ(surface.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_EQ(picture->Encode("public.png", -1), png);
    EXPECT_EQ(picture->Encode("public.jpeg", -1), "");

    EXPECT_FALSE(wl::FolderItem(Write("unreadable.png", png)).OpenAsPicture());
}

// A PNG with Exif data, whose orientation a decoder may apply, is as large as
// its decoding, and its data is still kept as it is.
TEST_F(PictureTest, PngWithExifDataIsAsLargeAsItsDecodingAndKeepsItsData)
{
    std::string png = wltest::PngOf(NoisyRedBlue(64, 48), -1);
    // Orientation 6: turned a quarter clockwise.
    const std::string exif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    std::string chunk(8, '\0');
    PutBE32(chunk, 0, static_cast<std::uint32_t>(exif.size()));
    chunk.replace(4, 4, "eXIf");
    chunk += exif + std::string(4, '\0');
    PutBE32(chunk, 8 + exif.size(), wltest::Crc32(chunk.substr(4, 4 + exif.size())));
    png.insert(8 + 25, chunk); // after the header chunk

    for (const auto& picture : {wl::Picture::FromData(png), wl::FolderItem(Write("turned.png", png)).OpenAsPicture()}) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), picture->decodedImage().width());
        EXPECT_EQ(picture->Height(), picture->decodedImage().height());
        EXPECT_EQ(picture->Encode("public.png", -1), png);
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
    EXPECT_EQ(back->decodedImage().convertToFormat(QImage::Format_ARGB32), picture->decodedImage().convertToFormat(QImage::Format_ARGB32));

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

TEST_F(PictureTest, AnEncodingPreparedAheadIsTheOneEncodeGives)
{
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    auto prepared = std::make_shared<wl::Picture>(image);
    auto plain = std::make_shared<wl::Picture>(image);
    prepared->PrepareEncoding();
    prepared->PrepareEncoding();
    EXPECT_EQ(prepared->Encode("public.png", -1), plain->Encode("public.png", -1));
    // Dropping a picture whose encoding is still running waits for nothing.
    auto dropped = std::make_shared<wl::Picture>(image);
    dropped->PrepareEncoding();
    dropped.reset();
}

// A photo chosen for a cell has its PNG encoding prepared on the pool; however
// that fares (called off by a later choice, never begun because the pool is
// stopped or busy, dropped), Encode gives the same bytes and never waits on
// the pool's queue.
class PreparedEncodingTest : public wltest::RuntimeTest {};

TEST_F(PreparedEncodingTest, EncodeGivesTheSameBytesHoweverThePreparationFared)
{
    // Several of the encoder's slices, so that a call-off lands between them.
    QImage image(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 253));
    const std::string expected = std::make_shared<wl::Picture>(image)->Encode("public.png", -1);
    ASSERT_FALSE(expected.empty());

    enum class Fate { Alone, CalledOffByALaterOne, PoolStopped, EveryWorkerBusy, PictureDropped };
    const std::pair<const char*, Fate> cases[] = {
        {"prepared alone", Fate::Alone},
        {"called off by another picture's", Fate::CalledOffByALaterOne},
        {"pool stopped", Fate::PoolStopped},
        {"every worker busy", Fate::EveryWorkerBusy},
        {"picture dropped while encoding", Fate::PictureDropped},
    };
    for (const auto& [name, fate] : cases) {
        SCOPED_TRACE(name);
        auto picture = std::make_shared<wl::Picture>(image);
        auto later = std::make_shared<wl::Picture>(image);
        auto release = std::make_shared<std::atomic<bool>>(false);
        if (fate == Fate::PoolStopped)
            wl::StopBackgroundWork();
        if (fate == Fate::EveryWorkerBusy) {
            wltest::OccupyEveryWorker(release);
        }
        picture->PrepareEncoding();
        if (fate == Fate::CalledOffByALaterOne) {
            later->PrepareEncoding();
            EXPECT_EQ(later->Encode("public.png", -1), expected);
        }
        if (fate == Fate::PictureDropped) {
            picture.reset();
            wl::FinishBackgroundWorkForTesting();
        } else {
            EXPECT_EQ(picture->Encode("public.png", -1), expected);
        }
        *release = true;
        wl::FinishBackgroundWorkForTesting();
        wl::RestartBackgroundWorkForTesting();
    }
}

namespace {

// A control that paints a picture stretched over itself on black, as a cell does.
class PictureSurface : public QWidget {
public:
    explicit PictureSurface(wl::Ref<wl::Picture> shown, QSize size = QSize(64, 48)) : picture(std::move(shown))
    {
        resize(size);
    }

    wl::Ref<wl::Picture> picture;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (picture)
            wl::Graphics(painter, width(), height())
                .DrawPicture(picture, 0, 0, width(), height(), 0, 0, picture->Width(), picture->Height());
    }
};

bool ShowsRedBlue(const QImage& shown)
{
    const int y = shown.height() / 2;
    return Near(shown.pixelColor(shown.width() / 16, y), Qt::red) &&
           Near(shown.pixelColor(shown.width() * 15 / 16, y), Qt::blue);
}

// Lets the workers finish and the controls they ask for be painted again.
void FinishDecoding()
{
    wl::FinishBackgroundWorkForTesting();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class PictureDrawingTest : public ::testing::Test {
protected:
    void TearDown() override { FinishDecoding(); }
};

} // namespace

// Pictures small or already decoded are drawn on the first paint; a large
// one's data is decoded on a worker, and the control, painted again when its
// copy is ready, draws it then.
TEST_F(PictureDrawingTest, OnlyALargePictureKeptAsDataIsDrawnAfterItsDecode)
{
    const QImage large = NoisyRedBlue(1200, 900);
    const struct {
        const char* name;
        wl::Ref<wl::Picture> picture;
        bool drawnAtOnce;
    } cases[] = {
        {"small, kept as data", wl::Picture::FromData(wltest::PngOf(NoisyRedBlue(640, 480), -1)), true},
        {"large, decoded", std::make_shared<wl::Picture>(large), true},
        {"large, kept as data", wl::Picture::FromData(wltest::PngOf(large, -1)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.picture);
        PictureSurface surface(c.picture);
        surface.show();
        EXPECT_EQ(ShowsRedBlue(surface.grab().toImage()), c.drawnAtOnce);
        const int paintsBefore = surface.paints;
        FinishDecoding();
        if (!c.drawnAtOnce) {
            EXPECT_GT(surface.paints, paintsBefore) << "the control is painted again once its copy is ready";
        }
        EXPECT_TRUE(ShowsRedBlue(surface.grab().toImage()));
    }
}

// The picture or its control may be gone by the time the worker is done.
TEST_F(PictureDrawingTest, APictureOrControlDroppedWhileDecodingIsHarmless)
{
    const std::string png = wltest::PngOf(NoisyRedBlue(1200, 900), -1);
    {
        PictureSurface surface(wl::Picture::FromData(png));
        surface.show();
        surface.grab();
        surface.picture.reset();
        FinishDecoding();
        EXPECT_FALSE(ShowsRedBlue(surface.grab().toImage()));
    }
    auto picture = wl::Picture::FromData(png);
    {
        PictureSurface surface(picture);
        surface.show();
        surface.grab();
    }
    FinishDecoding();
    PictureSurface later(picture);
    EXPECT_TRUE(ShowsRedBlue(later.grab().toImage())) << "the copy made for the closed control is kept";
}

// Data that proves unreadable on the worker draws nothing, and is not decoded
// again on every paint.
TEST_F(PictureDrawingTest, LargeDataThatCannotBeDecodedDrawsNothingAndIsTriedOnce)
{
    const std::string png = wltest::WithUnreadablePixels(wltest::PngOf(NoisyRedBlue(1200, 900), -1));
    auto picture = wl::Picture::FromData(png);
    ASSERT_TRUE(picture);
    PictureSurface surface(picture);
    surface.show();
    surface.grab();
    FinishDecoding();
    const int paintsAfterDecode = surface.paints;
    FinishDecoding();
    EXPECT_EQ(surface.paints, paintsAfterDecode) << "no decode is started again, so no paint asked for";
    EXPECT_EQ(surface.grab().toImage().pixelColor(32, 24), QColor(Qt::black));
}

namespace {

// PNG data left where it is kept, as the store leaves a large picture in its
// row; counts its reads.
class HeldElsewhere : public wl::StoredData {
public:
    explicit HeldElsewhere(std::string png) : m_png(std::move(png)) {}
    wl::StoredRead Read() const override
    {
        ++reads;
        return {wl::StoredRead::Outcome::Read, m_png};
    }
    mutable std::atomic<int> reads{0};

private:
    const std::string m_png;
};

// The whole picture drawn into a picture of `size` on black, as drawing with
// no later paint does.
QImage DrawnInto(const wl::Ref<wl::Picture>& picture, QSize size)
{
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    wl::Graphics(painter, size.width(), size.height())
        .DrawPicture(picture, 0, 0, size.width(), size.height(), 0, 0, picture->Width(), picture->Height());
    return drawn;
}

// The largest difference of a channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = a.size() == b.size() ? 0 : 255;
    for (int y = 0; y < a.height() && largest < 255; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

// A size no larger than a copy already made is drawn from that copy, shrunk
// smoothly, as the data decoded at that size would draw it, and on the first
// paint, with no decode; only a size larger than every kept copy decodes the
// data again.
TEST_F(PictureDrawingTest, ASmallerSizeIsDrawnFromAKeptCopyWithoutDecoding)
{
    const QImage photo = NoisyRedBlue(1200, 900);
    const std::string png = wltest::PngOf(photo, -1);
    // The same pixels in other bytes, whose copies no picture here shares.
    const std::string reference = wltest::PngOf(photo, 0);
    QTemporaryDir folder;
    const std::string file = folder.filePath("photo.png").toStdString();
    ASSERT_TRUE(photo.save(QString::fromStdString(file)));
    const struct {
        const char* name;
        std::function<wl::Ref<wl::Picture>()> make;
    } pictures[] = {
        {"kept as its data", [&] { return wl::Picture::FromData(png); }},
        {"left in the store",
         [&] { return std::make_shared<wl::Picture>(std::make_shared<HeldElsewhere>(png), 1200, 900); }},
        // Fitted to a preview smaller than any size drawn here.
        {"read from a file", [&] { return wl::ReadPictureFileLater(file, 40, 30, {}); }},
    };
    const struct {
        QSize size;
        bool decodes;
    } steps[] = {
        {{240, 180}, true},  {{120, 90}, false},  {{200, 150}, false},
        {{300, 225}, true},  {{240, 180}, false}, {{90, 120}, false},
    };
    for (const bool control : {true, false}) {
        for (const auto& p : pictures) {
            SCOPED_TRACE(std::string(p.name) + (control ? ", on a control" : ", into a picture"));
            const wl::Ref<wl::Picture> picture = p.make();
            ASSERT_TRUE(picture && picture->WaitUntilRead());
            // Painted only when grabbed, so that no paint asks for a size between the steps.
            PictureSurface surface(picture);
            for (const auto& step : steps) {
                SCOPED_TRACE(std::to_string(step.size.width()) + " x " + std::to_string(step.size.height()));
                const QImage expected = DrawnInto(wl::Picture::FromData(reference), step.size);
                FinishDecoding();
                const std::uint64_t before = wl::PictureDecodesSoFar();
                QImage drawn;
                if (control) {
                    surface.resize(step.size);
                    drawn = surface.grab().toImage();
                    if (step.decodes) {
                        EXPECT_TRUE(wltest::WaitUntil([&] {
                            FinishDecoding();
                            drawn = surface.grab().toImage();
                            return LargestDifference(drawn, expected) <= 16;
                        }));
                    }
                } else {
                    drawn = DrawnInto(picture, step.size);
                }
                FinishDecoding();
                EXPECT_EQ(wl::PictureDecodesSoFar() - before, step.decodes ? 1u : 0u);
                EXPECT_LE(LargestDifference(drawn.convertToFormat(QImage::Format_RGB32), expected), 16);
            }
            EXPECT_LE(picture->decodedBytes(), 2u * 300 * 225 * 4) << "two copies are kept at most";
        }
    }
}

// Drawing into a picture while a control's paint has its decode waiting for
// a worker does that decode rather than wait on the pool's queue or run
// another beside it.
TEST_F(PictureDrawingTest, DrawingAPictureWhoseDecodeIsQueuedDecodesItOnce)
{
    // Data of its own: copies of data drawn by other tests may be shared.
    auto picture = wl::Picture::FromData(wltest::PngOf(NoisyRedBlue(1280, 960), -1));
    PictureSurface surface(picture, QSize(120, 90));
    const auto released = std::make_shared<std::atomic<bool>>(false);
    wltest::OccupyEveryWorker(released, std::chrono::seconds(10));
    const std::uint64_t before = wl::PictureDecodesSoFar();
    surface.grab();
    EXPECT_TRUE(ShowsRedBlue(DrawnInto(picture, QSize(120, 90))));
    EXPECT_FALSE(*released) << "the drawing waited until the workers were let go";
    *released = true;
    FinishDecoding();
    EXPECT_EQ(wl::PictureDecodesSoFar() - before, 1u);
    EXPECT_TRUE(ShowsRedBlue(surface.grab().toImage()));
}

// A picture once saved lets go of its data and reads it where it was saved,
// as a picture opened from the store does; its drawn copies stay.
TEST_F(PictureDrawingTest, ASavedPictureLeavesItsDataWhereItWasSaved)
{
    const std::string png = wltest::PngOf(NoisyRedBlue(1200, 900), 0);
    auto held = std::make_shared<const std::string>(png);
    const std::weak_ptr<const std::string> data = held;
    auto picture = std::make_shared<wl::Picture>(std::move(held), 1200, 900);
    ASSERT_TRUE(ShowsRedBlue(DrawnInto(picture, QSize(240, 180))));
    const std::size_t drawn = picture->decodedBytes();
    const auto stored = std::make_shared<HeldElsewhere>(png);

    picture->_SavedIn(stored);
    EXPECT_TRUE(data.expired()) << "the data is held only where it was saved";
    EXPECT_EQ(picture->decodedBytes(), drawn);
    const std::uint64_t before = wl::PictureDecodesSoFar();
    EXPECT_TRUE(ShowsRedBlue(DrawnInto(picture, QSize(120, 90))));
    EXPECT_EQ(wl::PictureDecodesSoFar() - before, 0u);
    EXPECT_EQ(stored->reads, 0) << "a size within a kept copy reads nothing";
    EXPECT_TRUE(ShowsRedBlue(DrawnInto(picture, QSize(300, 225))));
    EXPECT_EQ(stored->reads, 1);
    EXPECT_EQ(picture->Encode("public.png", -1), png);
    EXPECT_EQ(stored->reads, 2);
}

namespace {

// Photos read from a file, as the picture setup reads the one the user chose.
class PictureFromFileTest : public wltest::RuntimeTest {
protected:
    void TearDown() override
    {
        FinishDecoding();
        RuntimeTest::TearDown();
    }
};

} // namespace

// A photo read from a file is drawn at whatever size it is asked for: within
// the copy its first decode made for the preview, larger (as the cell of a
// large window shows it) before and after its PNG encoding is made, and on a
// device whose pixels are finer than those of the screen it was fitted to.
TEST_F(PictureFromFileTest, APhotoReadFromAFileIsDrawnAtEverySize)
{
    const QImage photo = NoisyRedBlue(1600, 1200);
    enum class Surface { Control, PictureOfTwiceThePixelRatio };
    const struct {
        const char* name;
        QSize size;
        Surface surface;
        bool encodedFirst;
    } cases[] = {
        {"within its preview copy", {64, 48}, Surface::Control, false},
        {"larger, before it is encoded", {264, 264}, Surface::Control, false},
        {"larger, after it is encoded", {264, 264}, Surface::Control, true},
        {"on a device of another pixel ratio", {100, 75}, Surface::PictureOfTwiceThePixelRatio, false},
    };
    for (const char* format : {"JPEG", "PNG"}) {
        const std::string path = TempPath(std::string("photo.") + format);
        ASSERT_TRUE(photo.save(QString::fromStdString(path), format));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(format) + ", " + c.name);
            // Fitted to a preview of 100 x 75 on the screen.
            auto picture = wl::ReadPictureFileLater(path, 100, 75, {});
            ASSERT_TRUE(picture);
            if (c.encodedFirst) {
                EXPECT_FALSE(picture->Encode("public.png", -1).empty());
            }
            if (c.surface == Surface::Control) {
                PictureSurface surface(picture, c.size);
                surface.show();
                EXPECT_TRUE(wltest::WaitUntil([&] {
                    FinishDecoding();
                    return ShowsRedBlue(surface.grab().toImage());
                }));
                // In the end from a copy made at that size, not the preview's stretched.
                const auto atSize = static_cast<std::size_t>(c.size.width() * c.size.height() * 4);
                EXPECT_TRUE(wltest::WaitUntil([&] {
                    FinishDecoding();
                    surface.grab();
                    return picture->decodedBytes() >= atSize;
                }));
            } else {
                QImage drawn(c.size * 2, QImage::Format_ARGB32);
                drawn.setDevicePixelRatio(2);
                drawn.fill(Qt::black);
                {
                    QPainter painter(&drawn);
                    wl::Graphics(painter, c.size.width(), c.size.height())
                        .DrawPicture(picture, 0, 0, c.size.width(), c.size.height(), 0, 0, picture->Width(),
                                     picture->Height());
                }
                EXPECT_TRUE(ShowsRedBlue(drawn));
            }
        }
    }
}
