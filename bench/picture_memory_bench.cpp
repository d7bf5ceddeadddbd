// Memory of a board of large photos: 154 pictures of 4000 x 3000 pixels held
// as the board holds them (read from their PNG data), each painted into a
// 110 x 110 cell. Prints resident memory (VmRSS, and its peak VmHWM) after each
// step, and the times.
// Usage: picture_memory_bench [pictures] [distinct encodings]

#include "platform/ui/graphics.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kCell = 110;

std::string Status(const char* key)
{
    // Finds the line that starts with `key` and returns what follows its colon, spaces and tabs
    // skipped, so "VmRSS:\t  51200 kB" gives "51200 kB"; gives "?" when no line matches.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(line.find_first_not_of(" \t", std::string(key).size() + 1));
    return "?";
}

void Report(const char* step)
{
    std::printf("%-44s VmRSS %-12s VmHWM %s\n", step, Status("VmRSS").c_str(), Status("VmHWM").c_str());
    std::fflush(stdout);
}

double Since(std::chrono::steady_clock::time_point start)
{
    // Seconds as a fraction, from the steady clock, so a change of the wall clock does not skew
    // the times.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment; offscreen is only the
    // default.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    // A count that atoi cannot read gives 0, which is raised to 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 154;
    // Encoding a photo to PNG takes seconds; a few distinct ones, copied, stand for all.
    const int distinct = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, count) : 4;
    Report("start");

    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> encodings;
    for (int i = 0; i < distinct; ++i)
        encodings.push_back(wltest::PngOf(wltest::Photo(kWidth, kHeight, i + 1)));
    // The size printed is that of the first encoding only; the others come from other seeds and
    // may differ a little.
    std::printf("made %d PNG photos of %dx%d, %.1f MB each, in %.1f s\n", distinct, kWidth, kHeight,
                static_cast<double>(encodings[0].size()) / 1e6, Since(start));
    Report("after encoding");

    start = std::chrono::steady_clock::now();
    std::vector<wl::Ref<wl::Picture>> board;
    for (int i = 0; i < count; ++i) {
        // Each row of the store is a blob of its own.
        std::string blob = encodings[static_cast<std::size_t>(i % distinct)];
        // Bails out at the first picture that is not read, so the later steps always have `count`
        // pictures.
        board.push_back(wl::Picture::FromData(blob));
        if (!board.back()) {
            std::fprintf(stderr, "picture %d was not read\n", i);
            return 1;
        }
    }
    // The encodings are freed before the next report, so that it counts only what the board holds.
    encodings.clear();
    encodings.shrink_to_fit();
    std::printf("read %d pictures from their data in %.3f s\n", count, Since(start));
    Report("holding the pictures");

    // A surface of 1540 x 1210, room for 154 cells in 14 columns and 11 rows; with more pictures
    // the rows wrap to the top and paint over earlier cells.
    QImage surface(kCell * 14, kCell * 11, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::white);
    start = std::chrono::steady_clock::now();
    {
        // The painter lives in its own block so that it ends its painting before the time is read.
        QPainter painter(&surface);
        wl::Graphics g(painter, surface.width(), surface.height());
        for (int i = 0; i < count; ++i)
            g.DrawPicture(board[static_cast<std::size_t>(i)], i % 14 * kCell, i / 14 % 11 * kCell, kCell, kCell, 0, 0,
                          kWidth, kHeight);
    }
    const double firstPaint = Since(start);
    std::printf("first paint of %d cells: %.1f s (%.0f ms a cell)\n", count, firstPaint, firstPaint * 1000 / count);
    Report("after the first paint");

    // The same cells are painted again, which shows how much the first paint left for the board to
    // reuse.
    start = std::chrono::steady_clock::now();
    {
        QPainter painter(&surface);
        wl::Graphics g(painter, surface.width(), surface.height());
        for (int i = 0; i < count; ++i)
            g.DrawPicture(board[static_cast<std::size_t>(i)], i % 14 * kCell, i / 14 % 11 * kCell, kCell, kCell, 0, 0,
                          kWidth, kHeight);
    }
    std::printf("repaint of %d cells: %.1f ms\n", count, Since(start) * 1000);
    std::size_t decoded = 0;
    for (const auto& picture : board)
        decoded += picture->decodedBytes();
    // One full-size picture is 4000 x 3000 x 4 bytes, 48 MB, the yardstick for the decoded total.
    std::printf("decoded pixels held by the board: %.2f MB (one full-size picture is %.1f MB)\n",
                static_cast<double>(decoded) / 1e6, kWidth * kHeight * 4 / 1e6);
    Report("after the repaint");

    start = std::chrono::steady_clock::now();
    // Times encoding the first picture as PNG again, with nothing drawn on it since it was read.
    const std::string stored = board[0]->Encode("public.png", -1);
    std::printf("storing an unchanged picture again: %.3f ms, %zu bytes\n", Since(start) * 1000, stored.size());
    return 0;
}
