#pragma once
// Files read whole, and pictures made for tests and benchmarks. Needs no test
// framework, so that the benchmarks build it too.

#include "platform/pictures/picture.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

namespace wltest {

// The file's bytes, or "" when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// A picture of one colour.
wl::Ref<wl::Picture> Solid(int width, int height, QColor colour);

// Photo-like: smooth light over the frame with fine grain, which compresses as
// poorly as a real photo does. `seed` varies the grain and the tint; with an
// alpha format the alpha varies over the frame too.
QImage Photo(int width, int height, int seed = 1, QImage::Format format = QImage::Format_RGB32);

// The image as PNG data, by the toolkit's own writer.
std::string PngOf(const QImage& image, int quality = -1);

// The CRC-32 that ends each PNG chunk, of the chunk's type and data.
std::uint32_t Crc32(const std::string& bytes);

// The PNG data with a tEXt chunk holding `text` after its header chunk: other
// bytes, the same pixels.
std::string WithTextChunk(const std::string& png, const std::string& text);

// The PNG data with the start of its pixel data overwritten: its structure is
// sound, its pixels cannot be decoded.
std::string WithUnreadablePixels(std::string png);

} // namespace wltest
