// The store's PNG encoder: what it writes decodes to exactly the source's
// pixels, whatever the picture's shape, alpha or size, with any options, and
// the same picture always gives the same bytes.

#include "platform/pictures/picture.h"
#include "platform/pictures/png_encoder.h"
#include "support/files_and_pictures.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds the image row by row, setting each pixel from pixel(x, y). The image is never filled
// first, so every value comes from the callback.
QImage Filled(int width, int height, QImage::Format format, const std::function<QRgb(int, int)>& pixel)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

// Smooth light with fine grain, as a photo has; large enough to be deflated in
// many slices on several threads.
QImage PhotoLike(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Always passes the same 7 to wltest::Photo. The tests that encode a picture more than once
    // therefore encode one unchanged QImage.
    return wltest::Photo(width, height, 7, format);
}

QImage Decode(const std::string& png)
{
    // fromRawData wraps the string's bytes without copying. This is enough because fromData
    // decodes them before it returns, while png is still alive. A null QImage means the decoder
    // rejected the bytes.
    return QImage::fromData(QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size())), "PNG");
}

int ColourType(const std::string& png)
{
    // Reads the colour type byte of IHDR. The offset is 8 signature bytes, 4 of chunk length, 4 of
    // chunk type, then width (4), height (4) and bit depth (1): 8 + 4 + 4 + 4 + 4 + 1 = 25. A
    // value of 2 is truecolour and 6 is truecolour with alpha. Output too short to hold the byte
    // gives -1, which no case expects.
    return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1;
}

// Exact comparison of non-premultiplied pixels, the colour of see-through ones included.
void ExpectSamePixels(const QImage& decoded, const QImage& source)
{
    // An ASSERT here returns from this helper only. The calling test goes on, already marked as
    // failed.
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), source.size());
    // Both sides are converted to non-premultiplied RGBA8888. This gives one byte order whatever
    // the source format, and it keeps the colour of pixels whose alpha is 0, which a premultiplied
    // form would set to zero.
    const QImage a = decoded.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = source.convertToFormat(QImage::Format_RGBA8888);
    // Compares width × 4 bytes of each row, the pixels and nothing past them, and names the first
    // row that differs.
    for (int y = 0; y < a.height(); ++y)
        ASSERT_EQ(std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4), 0)
            << "row " << y;
}

} // namespace

TEST(PngEncoderTest, EncodedPicturesDecodeToTheSourcePixels)
{
    // A pixel is see-through when (x + y) is a multiple of 3, and it still has a colour of its
    // own. For example, (1, 2) is qRgba(200, 7, 26, 0). The largest channel values are 32 × 7 =
    // 224 and 16 × 13 = 208, so none wrap past 255.
    const QImage transparentHoles = Filled(33, 17, QImage::Format_ARGB32, [](int x, int y) {
        return (x + y) % 3 == 0 ? qRgba(200, x * 7, y * 13, 0) : qRgba(x * 7, y * 13, 90, 255);
    });
    // colourType is the IHDR byte each case expects. Only sources with some pixel that is not
    // opaque expect 6. Opaque ARGB, palette and grey sources all expect 2, truecolour.
    const struct {
        const char* name;
        QImage image;
        int colourType;
    } cases[] = {
        {"one pixel", Filled(1, 1, QImage::Format_RGB32, [](int, int) { return qRgb(1, 2, 3); }), 2},
        {"one see-through pixel", Filled(1, 1, QImage::Format_ARGB32, [](int, int) { return qRgba(9, 8, 7, 6); }), 6},
        {"odd width", Filled(7, 5, QImage::Format_RGB32, [](int x, int y) { return qRgb(x * 30, y * 50, x ^ y); }), 2},
        {"odd width, half see-through",
         Filled(333, 2, QImage::Format_ARGB32, [](int x, int y) { return qRgba(x % 256, y, 255 - x % 256, x % 2 ? 128 : 255); }),
         6},
        {"wide and flat", PhotoLike(4001, 3), 2},
        {"fully transparent pixels keep their colour", transparentHoles, 6},
        {"alpha channel, every pixel opaque", PhotoLike(50, 40).convertToFormat(QImage::Format_ARGB32), 2},
        {"palette", PhotoLike(64, 64).convertToFormat(QImage::Format_Indexed8), 2},
        {"grey", PhotoLike(31, 9).convertToFormat(QImage::Format_Grayscale8), 2},
        {"photo", PhotoLike(2000, 1500), 2},
        {"photo with alpha", PhotoLike(1200, 900, QImage::Format_ARGB32), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = wl::EncodePng(c.image);
        // The colour type is checked first, then the pixels, so a case with the wrong type still
        // reports its pixels.
        EXPECT_EQ(ColourType(png), c.colourType);
        ExpectSamePixels(Decode(png), c.image);
    }
}

TEST(PngEncoderTest, EveryLevelAndFilterDecodesExactly)
{
    const QImage photo = PhotoLike(1500, 1000);
    const struct {
        const char* name;
        // The options are brace-initialised as a level, a second number and a filter. The
        // determinism test below fills that second number with thread counts.
        wl::PngOptions options;
    } cases[] = {
        {"level 0", {0, 0, wl::PngFilter::Adaptive}},
        {"level 1", {1, 0, wl::PngFilter::Adaptive}},
        {"level 9", {9, 0, wl::PngFilter::Adaptive}},
        {"paeth", {6, 0, wl::PngFilter::Paeth}},
        {"up", {-1, 0, wl::PngFilter::Up}},
        {"unfiltered", {-1, 0, wl::PngFilter::None}},
    };
    // Every level and every fixed filter must still give exactly the source's pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamePixels(Decode(wl::EncodePng(photo, c.options)), photo);
    }
}

TEST(PngEncoderTest, TheBytesDependOnThePictureAloneNotOnTheThreads)
{
    const QImage photo = PhotoLike(2000, 1500);
    // The default encoding is the reference. A second default call, and level 3 with 1, 2, 3 or 8
    // threads, must each give these same bytes.
    const std::string png = wl::EncodePng(photo);
    EXPECT_EQ(wl::EncodePng(photo), png);
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(wl::EncodePng(photo, {3, threads, wl::PngFilter::Adaptive}), png);
    }
}

TEST(PngEncoderTest, DamageToTheOutputIsCaughtByTheDecoder)
{
    const std::string png = wl::EncodePng(PhotoLike(300, 200));
    ASSERT_FALSE(Decode(png).isNull());
    // The IEND chunk is the last 12 bytes; the last IDAT's checksum the 4 before.
    const struct {
        const char* name;
        std::size_t at;
    } cases[] = {
        {"in the compressed pixels", png.size() / 2},
        {"in the last checksum of the pixel data", png.size() - 14},
        {"in the header's checksum", 8 + 8 + 13 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so only one byte differs from the good output.
        std::string damaged = png;
        // XOR with 0x10 flips one bit, which is enough to make the decoder return a null image.
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x10);
        EXPECT_TRUE(Decode(damaged).isNull());
    }
}

TEST(PngEncoderTest, PremultipliedPixelsComeBackAsTheyWere)
{
    // The photo is made premultiplied from non-premultiplied values. Un-premultiplying on the way
    // out and premultiplying again can then compare equal.
    const QImage premultiplied = PhotoLike(120, 80, QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage decoded = Decode(wl::EncodePng(premultiplied));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), premultiplied);
}

TEST(PngEncoderTest, ColourProfileAndDeepPixelsAreKept)
{
    QImage profiled = PhotoLike(40, 30);
    profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage decodedProfiled = Decode(wl::EncodePng(profiled));
    ExpectSamePixels(decodedProfiled, profiled);
    // The DisplayP3 colour space set on the source must come back from the decoder, not only the
    // pixel values.
    EXPECT_EQ(decodedProfiled.colorSpace(), profiled.colorSpace());

    QImage deep(20, 10, QImage::Format_RGBA64);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            deep.setPixelColor(x, y, QColor::fromRgba64(static_cast<quint16>(x * 3001), 257, static_cast<quint16>(y * 5003), 65535));
    const QImage decodedDeep = Decode(wl::EncodePng(deep));
    ASSERT_FALSE(decodedDeep.isNull());
    EXPECT_EQ(decodedDeep.convertToFormat(QImage::Format_RGBA64), deep);
}

TEST(PngEncoderTest, ThePictureStoresItsPixelsThroughThisEncoder)
{
    const QImage photo = PhotoLike(1000, 700);
    const wl::Picture picture(photo);
    // Encoding the picture as "public.png" with -1 must give exactly EncodePng's default bytes.
    // The picture's own decoded image must also still equal the source.
    const std::string png = picture.Encode("public.png", -1);
    EXPECT_EQ(png, wl::EncodePng(photo));
    ExpectSamePixels(Decode(png), photo);
    ExpectSamePixels(picture.decodedImage(), photo);
}
