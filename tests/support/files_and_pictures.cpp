/*
 * Makes the files and pictures tests compare against. Photo draws deterministic gradients with
 * seeded grain, and PngOf encodes an image with the toolkit's writer. WithTextChunk and
 * WithUnreadablePixels edit PNG bytes in place; Crc32 supplies the checksum a new chunk needs.
 */
#include "support/files_and_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace wltest {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields an empty range, so the result is "".
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

wl::Ref<wl::Picture> Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return std::make_shared<wl::Picture>(image);
}

QImage Photo(int width, int height, int seed, QImage::Format format)
{
    // A 1x1 image tells whether the asked format has alpha; drawing is done in ARGB32 or RGB32,
    // and the result is converted afterwards.
    const bool alpha = QImage(1, 1, format).hasAlphaChannel();
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed seed gives the same grain on every run.
    std::mt19937 grain(static_cast<std::mt19937::result_type>(seed));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // grain() % 9 gives 0..8, so noise is -4..4.
            const int noise = static_cast<int>(grain() % 9) - 4;
            // E.g. at x 50 of width 100, red is 127 plus noise; clamping keeps the edges within
            // 0..255.
            line[x] = qRgba(std::clamp(x * 255 / width + noise, 0, 255), std::clamp(y * 255 / height + noise, 0, 255),
                            std::clamp((x + y + seed * 500) % 256 + noise, 0, 255), alpha ? (x * 7 + y) % 256 : 255);
        }
    }
    return image.format() == format ? image : image.convertToFormat(format);
}

std::string PngOf(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // -1 leaves the writer's default compression.
    writer.setQuality(quality);
    writer.write(image);
    return bytes.toStdString();
}

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string WithTextChunk(const std::string& png, const std::string& text)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Chunk type, keyword, a NUL separator, then the text.
    const std::string body = std::string("tEXt") + "Comment" + '\0' + text;
    // The length field counts only the data after the 4-byte type; the CRC covers the type and the
    // data.
    const std::string chunk = be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(Crc32(body));
    // The 8-byte PNG signature plus the IHDR chunk: 4 bytes of length, 4 of type, 13 of data and 4
    // of CRC.
    constexpr std::size_t kAfterHeader = 8 + 25;
    return png.substr(0, kAfterHeader) + chunk + png.substr(kAfterHeader);
}

std::string WithUnreadablePixels(std::string png)
{
    const std::size_t idat = png.find("IDAT");
    if (idat == std::string::npos)
        return png;
    // Up to 36 bytes after the chunk type are overwritten, stopping at the end of the data.
    for (std::size_t i = idat + 4; i < idat + 40 && i < png.size(); ++i)
        png[i] = '\x5A';
    return png;
}

} // namespace wltest
