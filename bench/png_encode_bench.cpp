// Encoding a photo-like 4000 x 3000 picture as the store's PNG: Qt's writer
// against the layer's own encoder, by level, filter and thread count.
//
//   build/bin/png_encode_bench [runs]

#include "platform/pictures/png_encoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include "bench/photo.h"

#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;


// Encodes through Qt's PNG writer into an in-memory byte array, so that the timing includes the
// writing but no file input or output.
std::string QtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes.toStdString();
}

// Times `runs` calls of encode and prints the median time together with the size of the last
// call's output. Callers always pass at least one run, so times is never empty; with 3 runs the
// sorted index 3 / 2 = 1 is the middle one.
void Measure(const char* name, int runs, const std::function<std::string()>& encode)
{
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        bytes = encode().size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-34s %7.0f ms  %6.2f MB\n", name, times[times.size() / 2], bytes / 1e6);
    std::fflush(stdout);
}

// The empty string after the switch is for a value outside the four named filters.
const char* FilterName(wl::PngFilter filter)
{
    switch (filter) {
    case wl::PngFilter::Adaptive: return "adaptive";
    case wl::PngFilter::Paeth: return "paeth";
    case wl::PngFilter::Up: return "up";
    case wl::PngFilter::None: return "none";
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // A count of zero, a negative count or one that is not a number becomes 1, and no argument
    // gives 3.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QImage photo = Photo(1);
    std::printf("a photo-like picture of 4000 x 3000 pixels as PNG, median of %d runs, %u cores:\n", runs,
                std::thread::hardware_concurrency());
    // Qt's writer gets a third as many runs, at least one: with the default 3 it runs once, so its
    // median is that single time.
    Measure("Qt's writer (one thread)", std::max(1, runs / 3), [&] { return QtPng(photo); });
    // A thread count of 0 is labelled "all threads".
    for (int threads : {0, 2, 1}) {
        for (int level : {0, 1, 3, 6}) {
            const std::string name = "ours, level " + std::to_string(level) + ", adaptive, " +
                                     (threads ? std::to_string(threads) + " threads" : std::string("all threads"));
            Measure(name.c_str(), runs, [&] { return wl::EncodePng(photo, {level, threads, wl::PngFilter::Adaptive}); });
        }
    }
    // The other filters are compared at level 6 only, with all threads and with two.
    for (wl::PngFilter filter : {wl::PngFilter::Paeth, wl::PngFilter::Up, wl::PngFilter::None}) {
        for (int threads : {0, 2}) {
            const std::string name = std::string("ours, level 6, ") + FilterName(filter) + ", " +
                                     (threads ? std::to_string(threads) + " threads" : std::string("all threads"));
            Measure(name.c_str(), runs, [&] { return wl::EncodePng(photo, {6, threads, filter}); });
        }
    }
    return 0;
}
