#pragma once
// A photo-like picture of 4000 x 3000 for the benchmarks: smooth light over the
// frame with fine grain, which compresses as poorly as a real photo does.

#include <QImage>

#include <algorithm>
#include <random>

inline QImage Photo(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::mt19937 grain(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(grain() % 9) - 4;
            line[x] = qRgb(std::clamp(x * 255 / 4000 + noise, 0, 255), std::clamp(y * 255 / 3000 + noise, 0, 255),
                           std::clamp((x + y + seed * 500) % 256 + noise, 0, 255));
        }
    }
    return image;
}
