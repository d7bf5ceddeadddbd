#include "support/files_and_pictures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace wltest {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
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
    const bool alpha = QImage(1, 1, format).hasAlphaChannel();
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::mt19937 grain(static_cast<std::mt19937::result_type>(seed));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(grain() % 9) - 4;
            line[x] = qRgba(std::clamp(x * 255 / width + noise, 0, 255), std::clamp(y * 255 / height + noise, 0, 255),
                            std::clamp((x + y + seed * 500) % 256 + noise, 0, 255), alpha ? (x * 7 + y) % 256 : 255);
        }
    }
    return image.format() == format ? image : image.convertToFormat(format);
}

} // namespace wltest
