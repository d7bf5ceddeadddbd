// Every kind of PNG the store may hold, and a picture of every other offered
// format, is drawn in its own colours, enlarged into a cell and shrunk into
// one. Simple symbols are often 1-bit or palette PNGs.

#include "platform/core/background_work.h"
#include "platform/ui/graphics.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ---- PNG data of any colour type and bit depth, one colour all over --------------------------

void PutBE32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data)
{
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBE32(png, wltest::Crc32(typed));
}

enum ColourType : int { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct PngKind {
    const char* name;
    ColourType colourType;
    int depth;
    bool interlaced;
};

// The sample values of one pixel, at the kind's depth, and the colour they mean.
std::vector<std::uint32_t> Samples(const PngKind& kind, QColor& means)
{
    const std::uint32_t max = (1u << kind.depth) - 1;
    switch (kind.colourType) {
    case Palette:
        means = QColor(220, 30, 30); // entry 1; entry 0 is black
        return {1};
    case Grey:
    case GreyAlpha: {
        // Two thirds of the way to white, or white at depth 1.
        const std::uint32_t level = kind.depth == 1 ? 1 : max * 2 / 3;
        const int grey = static_cast<int>(level * 255 / max);
        means = QColor(grey, grey, grey);
        return kind.colourType == Grey ? std::vector<std::uint32_t>{level} : std::vector<std::uint32_t>{level, max};
    }
    case Rgb:
    case Rgba: {
        means = QColor(30, 140, 220);
        auto scaled = [&](int v) { return static_cast<std::uint32_t>(v) * max / 255; };
        std::vector<std::uint32_t> rgb = {scaled(30), scaled(140), scaled(220)};
        if (kind.colourType == Rgba)
            rgb.push_back(max);
        return rgb;
    }
    }
    return {};
}

// Rows of `width` pixels of `samples`, each led by filter type 0.
std::string Rows(int width, int height, int depth, const std::vector<std::uint32_t>& samples)
{
    const std::size_t bitsPerRow = static_cast<std::size_t>(width) * samples.size() * depth;
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        std::string row((bitsPerRow + 7) / 8, '\0');
        std::size_t bit = 0;
        for (int x = 0; x < width; ++x)
            for (std::uint32_t sample : samples)
                for (int b = depth - 1; b >= 0; --b, ++bit)
                    if ((sample >> b) & 1u)
                        row[bit / 8] = static_cast<char>(row[bit / 8] | (0x80 >> (bit % 8)));
        rows += row;
    }
    return rows;
}

std::string SolidPng(const PngKind& kind, int width, int height, QColor& means)
{
    const std::vector<std::uint32_t> samples = Samples(kind, means);
    std::string raw;
    if (!kind.interlaced) {
        raw = Rows(width, height, kind.depth, samples);
    } else {
        // Adam7: seven passes over a sparser and sparser grid.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            const int w = (width - p[0] + p[2] - 1) / p[2], h = (height - p[1] + p[3] - 1) / p[3];
            if (w > 0 && h > 0)
                raw += Rows(w, h, kind.depth, samples);
        }
    }
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header, static_cast<std::uint32_t>(height));
    header += static_cast<char>(kind.depth);
    header += static_cast<char>(kind.colourType);
    header += std::string(2, '\0');
    header += static_cast<char>(kind.interlaced ? 1 : 0);
    PutChunk(png, "IHDR", header);
    if (kind.colourType == Palette)
        PutChunk(png, "PLTE", std::string("\0\0\0\xDC\x1E\x1E", 6));
    // qCompress gives a zlib stream behind four bytes of length.
    const QByteArray deflated = qCompress(QByteArray(raw.data(), static_cast<qsizetype>(raw.size()))).mid(4);
    PutChunk(png, "IDAT", deflated.toStdString());
    PutChunk(png, "IEND", "");
    return png;
}

// ---- Drawing ------------------------------------------------------------------------------------

// A control that paints a picture stretched over itself on a background no
// picture here has, as a cell does.
class Cell : public QWidget {
public:
    explicit Cell(wl::Ref<wl::Picture> shown) : picture(std::move(shown)) { resize(110, 110); }

    wl::Ref<wl::Picture> picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 255, 0));
        wl::Graphics(painter, width(), height())
            .DrawPicture(picture, 0, 0, width(), height(), 0, 0, picture->Width(), picture->Height());
    }
};

// The picture as a cell shows it, once any decode on a worker is done.
QImage Drawn(const wl::Ref<wl::Picture>& picture, int width, int height)
{
    Cell cell(picture);
    cell.resize(width, height);
    cell.show();
    cell.grab();
    wl::FinishBackgroundWorkForTesting();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return cell.grab().toImage();
}

bool Near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 24 && std::abs(actual.green() - expected.green()) < 24 &&
           std::abs(actual.blue() - expected.blue()) < 24;
}

// How many of the region's pixels are not near `expected`.
int Stray(const QImage& shown, const QRect& region, QColor expected)
{
    int stray = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            stray += Near(shown.pixelColor(x, y), expected) ? 0 : 1;
    return stray;
}

struct Scale {
    const char* name;
    int pictureWidth, pictureHeight, cellWidth, cellHeight;
};

// Enlarged; shrunk at once; shrunk from data large enough to be decoded on a worker.
const Scale kScales[] = {
    {"enlarged", 20, 10, 110, 110},
    {"shrunk", 500, 200, 110, 110},
    {"shrunk from a large picture", 1500, 800, 90, 70},
};

} // namespace

TEST(PictureColoursTest, EveryKindOfPngDrawsInItsOwnColour)
{
    const PngKind kinds[] = {
        {"palette 1-bit", Palette, 1, false},   {"palette 2-bit", Palette, 2, false},
        {"palette 4-bit", Palette, 4, false},   {"palette 8-bit", Palette, 8, false},
        {"grey 1-bit", Grey, 1, false},         {"grey 2-bit", Grey, 2, false},
        {"grey 4-bit", Grey, 4, false},         {"grey 8-bit", Grey, 8, false},
        {"grey 16-bit", Grey, 16, false},       {"grey and alpha 8-bit", GreyAlpha, 8, false},
        {"grey and alpha 16-bit", GreyAlpha, 16, false}, {"RGB 8-bit", Rgb, 8, false},
        {"RGB 16-bit", Rgb, 16, false},         {"RGBA 8-bit", Rgba, 8, false},
        {"RGBA 16-bit", Rgba, 16, false},       {"palette 1-bit, interlaced", Palette, 1, true},
        {"grey 4-bit, interlaced", Grey, 4, true}, {"RGB 8-bit, interlaced", Rgb, 8, true},
    };
    for (const PngKind& kind : kinds)
        for (const Scale& scale : kScales) {
            SCOPED_TRACE(std::string(kind.name) + ", " + scale.name);
            QColor means;
            const auto picture = wl::Picture::FromData(SolidPng(kind, scale.pictureWidth, scale.pictureHeight, means));
            ASSERT_TRUE(picture);
            const QImage shown = Drawn(picture, scale.cellWidth, scale.cellHeight);
            EXPECT_EQ(Stray(shown, shown.rect(), means), 0) << "drawn: " << shown.pixelColor(5, 5).name().toStdString()
                                                            << ", expected " << means.name().toStdString();
        }
}

// Every fixture but MacPaint is red on its left, blue on its right.
TEST(PictureColoursTest, EveryOtherFormatDrawsInItsOwnColours)
{
    const std::string folder = std::string(WORDLARK_FIXTURES_DIR) + "/pictures/";
    int drawn = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".mac" || entry.path().extension() == ".png")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto picture = wl::Picture::FromData(data);
        ASSERT_TRUE(picture) << name;
        for (const auto& [cellWidth, cellHeight] : {std::pair{110, 110}, std::pair{8, 6}}) {
            SCOPED_TRACE(name + " in " + std::to_string(cellWidth) + " x " + std::to_string(cellHeight));
            const QImage shown = Drawn(picture, cellWidth, cellHeight);
            const int quarter = cellWidth / 4;
            EXPECT_EQ(Stray(shown, QRect(0, 1, quarter, cellHeight - 2), QColor(255, 0, 0)), 0);
            EXPECT_EQ(Stray(shown, QRect(cellWidth - quarter, 1, quarter, cellHeight - 2), QColor(0, 0, 255)), 0);
        }
        ++drawn;
    }
    EXPECT_GT(drawn, 10);
}
